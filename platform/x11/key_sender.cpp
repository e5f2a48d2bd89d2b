// Synthetic keys on the XTEST extension, into whatever window has the input focus.
//
// Threads: any, one call at a time (a mutex guards the connection).
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "display.hpp"
#include "objects.hpp"

namespace platform::x11 {

namespace {

KeySym keysymOf(Key key) {
    switch (key) {
        case Key::Backspace:
            return XK_BackSpace;
        case Key::Control:
            return XK_Control_L;
        case Key::Shift:
            return XK_Shift_L;
        case Key::V:
            return XK_v;
        case Key::Insert:
            return XK_Insert;
    }
    return NoSymbol;
}

// Lock keys toggle on press: pressing them again after the sequence would change their state.
bool isLockKey(KeySym keysym) {
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock ||
           keysym == XK_Scroll_Lock;
}

class X11KeySender : public KeySender {
  public:
    explicit X11KeySender(DisplayPtr display) : display_(std::move(display)) {}

    void beginSequence() override {
        std::lock_guard lock(mutex_);
        Display* d = display_.get();
        if (isBroken(d)) return;
        released_.clear();
        char keys[32] = {};
        XQueryKeymap(d, keys);
        XModifierKeymap* map = XGetModifierMapping(d);
        if (!map) return;
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[i];
            if (code == 0 || !(keys[code / 8] & (1 << (code % 8)))) continue;
            if (isLockKey(XkbKeycodeToKeysym(d, code, 0, 0))) continue;
            if (std::find(released_.begin(), released_.end(), code) != released_.end()) continue;
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            released_.push_back(code);
        }
        XFreeModifiermap(map);
        if (!released_.empty()) XSync(d, False);
    }

    void endSequence() override {
        std::lock_guard lock(mutex_);
        Display* d = display_.get();
        if (isBroken(d) || released_.empty()) return;
        for (KeyCode code : released_) XTestFakeKeyEvent(d, code, True, CurrentTime);
        released_.clear();
        XSync(d, False);
    }

    void send(KeyStroke stroke) override {
        std::lock_guard lock(mutex_);
        Display* d = display_.get();
        if (isBroken(d)) return;
        const KeyCode code = XKeysymToKeycode(d, keysymOf(stroke.key));
        if (code == 0) return;  // no such key on this keyboard: skipped
        XTestFakeKeyEvent(d, code, stroke.down ? True : False, CurrentTime);
        XSync(d, False);
    }

    void send(const std::vector<KeyStroke>& strokes) override {
        std::lock_guard lock(mutex_);
        Display* d = display_.get();
        if (isBroken(d)) return;
        for (const auto& stroke : strokes) {
            const KeyCode code = XKeysymToKeycode(d, keysymOf(stroke.key));
            if (code == 0) continue;  // no such key on this keyboard: skipped
            XTestFakeKeyEvent(d, code, stroke.down ? True : False, CurrentTime);
        }
        // The server handles them in order, before any later key of this sender: waiting for
        // it here would only hold the caller up.
        XFlush(d);
    }

  private:
    std::mutex mutex_;
    DisplayPtr display_;
    std::vector<KeyCode> released_;  // modifiers released by beginSequence
};

}  // namespace

std::shared_ptr<KeySender> makeKeySender() {
    auto display = openDisplay();
    if (!display) return nullptr;
    return std::make_shared<X11KeySender>(std::move(display));
}

}  // namespace platform::x11
