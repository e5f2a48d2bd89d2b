// The set of platform services of one process, picked once at start.
#pragma once

#include <memory>
#include <optional>

#include "keys.hpp"
#include "pasteboard.hpp"
#include "trust.hpp"
#include "workspace.hpp"

namespace platform {

struct Platform {
    std::shared_ptr<Trust> trust;
    std::shared_ptr<KeyTap> keyTap;
    std::shared_ptr<KeySender> keySender;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<Workspace> workspace;
    // The PRIMARY selection (the last selected text), which some applications paste instead of
    // the clipboard (see pastesPrimary); same interface as `pasteboard`.
    std::shared_ptr<Pasteboard> primary;
};

// True when the display ($DISPLAY) can be reached: without one no platform set can be made.
bool displayReachable();

// The X11 set on $DISPLAY; nullopt when no display can be reached. A display without the RECORD
// or XTEST extension still gives the set: its trust says no and its key tap cannot start.
std::optional<Platform> makePlatform();

// The process-wide set: installed once by the program (or a test), used by the core's watcher
// and by the core's writes to the clipboard.
void install(Platform platform);
// A copy of the installed set, taken under its lock: the caller shares the ownership of every
// service in it. Until a set is installed every service in it is null (no clipboard).
Platform current();

}  // namespace platform
