// The permission to watch and send keys: a reachable display with RECORD and XTEST.
#include <cstdlib>
#include <string>

#include "base/diag.hpp"
#include "display.hpp"
#include "objects.hpp"

namespace platform::x11 {

namespace {

class X11Trust : public Trust {
  public:
    // Opens a new connection on every call, so the answer reflects the display as it is at that
    // moment.
    bool isTrusted() override {
        auto display = openDisplay();
        return display && hasRecordAndXTest(display.get());
    }

    bool isTrustedWithPrompt() override {
        auto display = openDisplay();
        if (display && hasRecordAndXTest(display.get())) return true;
        const char* name = std::getenv("DISPLAY");
        // An unset or empty DISPLAY is shown as "<not set>" in either message.
        const std::string shown = name && *name ? name : "<not set>";
        // A reachable display that lacks an extension gets advice about the X server; an
        // unreachable one gets advice to run in an X11 session.
        if (display) {
            mv::print_line(
                "Keyboard monitoring needs the RECORD and XTEST extensions, which the X11 "
                "display (DISPLAY=" +
                shown + ") does not offer: enable them in the X server");
        } else {
            mv::print_line(
                "Keyboard monitoring needs an X11 display with the RECORD and XTEST "
                "extensions (DISPLAY=" +
                shown + "): start the application in an X11 session");
        }
        return false;
    }

    // Always false: no settings screen is opened on X11.
    bool openSettings() override { return false; }
};

}  // namespace

std::shared_ptr<Trust> makeTrust() {
    return std::make_shared<X11Trust>();
}

}  // namespace platform::x11
