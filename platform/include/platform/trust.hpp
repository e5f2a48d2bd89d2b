// The permission to watch and send keys (on X11: a reachable display with RECORD and XTEST).
#pragma once

namespace platform {

class Trust {
public:
    virtual ~Trust() = default;
    virtual bool isTrusted() = 0;
    // Tests again and, when not trusted, asks the user (here: prints how to grant it).
    virtual bool isTrustedWithPrompt() = 0;
    // Opens the settings pane for the permission; false when it cannot be made.
    virtual bool openSettings() = 0;
};

}  // namespace platform
