// The X11 implementation of the platform set.
#pragma once

#include <optional>

#include "platform.hpp"

namespace platform::x11 {

// True when the display ($DISPLAY) can be reached.
bool displayReachable();

// The X11 set on $DISPLAY, or nullopt when the display cannot be reached. Without the RECORD or
// XTEST extension the set is made all the same: its trust says no and its key tap does not start.
// Each object opens its own connection(s); destroy them before the X server goes away (a lost
// server never ends the process, but the objects stop working).
std::optional<Platform> makePlatform();

}  // namespace platform::x11
