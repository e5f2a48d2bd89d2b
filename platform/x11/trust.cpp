// The permission to watch and send keys: a reachable display with RECORD and XTEST.
#include <cstdio>
#include <cstdlib>

#include "display.hpp"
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
        std::printf(
            "Keyboard monitoring needs an X11 display with the RECORD and XTEST extensions "
            "(DISPLAY=%s): start the application in an X11 session\n",
            name && *name ? name : "<not set>");
        std::fflush(stdout);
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
