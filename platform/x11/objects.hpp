// Constructors of the X11 objects (each null when its connection cannot be opened).
#pragma once

#include <memory>

#include "platform/platform.hpp"

namespace platform::x11 {

std::shared_ptr<Trust> makeTrust();
std::shared_ptr<KeyTap> makeKeyTap();
std::shared_ptr<KeySender> makeKeySender();
// `selection` names the X selection: "CLIPBOARD" or "PRIMARY".
std::shared_ptr<Pasteboard> makePasteboard(const char* selection);
std::shared_ptr<Workspace> makeWorkspace();

}  // namespace platform::x11
