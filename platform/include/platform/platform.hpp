// The set of platform services of one process, picked once at start.
#pragma once

#include <memory>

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

// Options for makePlatform.
struct Options {
    bool preferFake = false;  // the in-memory twin even when a display is reachable (tests)
};

// X11 when a display is reachable, otherwise the in-memory twin.
Platform makePlatform(const Options& options = {});

// The process-wide set: installed once by the program (or a test), used by the core's watcher.
void install(Platform platform);
// A copy of the installed set, taken under its lock: the caller shares the ownership of every
// service in it. Makes the default set on first use when none was installed.
Platform current();

}  // namespace platform
