// The permission to watch and send keys: a reachable display with RECORD and XTEST.
#include <cstdlib>
#include <string>

#include "display.hpp"
#include "lib/diag.hpp"
#include "objects.hpp"

namespace platform::x11 {

namespace {

class X11Trust : public Trust {
  public:
    bool isTrusted() override {
        auto display = openDisplay();
        return display && hasRecordAndXTest(display.get());
    }

    bool isTrustedWithPrompt() override {
        if (isTrusted()) return true;
        const char* name = std::getenv("DISPLAY");
        mv::print_line(
            std::string("Keyboard monitoring needs an X11 display with the RECORD and XTEST "
                        "extensions (DISPLAY=") +
            (name && *name ? name : "<not set>") + "): start the application in an X11 session");
        return false;
    }

    bool openSettings() override { return false; }
};

}  // namespace

std::shared_ptr<Trust> makeTrust() {
    return std::make_shared<X11Trust>();
}

bool available() {
    auto display = openDisplay();
    return display && hasRecordAndXTest(display.get());
}

}  // namespace platform::x11
