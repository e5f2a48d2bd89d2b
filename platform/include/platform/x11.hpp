// The X11 implementation of the platform set.
#pragma once

#include <optional>

#include "platform.hpp"

namespace platform::x11 {

// True when the display ($DISPLAY) can be reached and has the RECORD and XTEST extensions.
bool available();

// The X11 set on $DISPLAY, or nullopt when it is not available. Each object opens its own
// connection(s); destroy them before the X server goes away (a lost server never ends the
// process, but the objects stop working).
std::optional<Platform> makePlatform();

}  // namespace platform::x11
