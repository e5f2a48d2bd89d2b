// The frontmost application and the mouse, from the window manager's EWMH properties.
//
// Threads: any; one connection per workspace, shared with the applications it returned and
// guarded by a mutex that is never held across a sleep.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"
#include "display.hpp"
#include "ewmh.hpp"
#include "objects.hpp"

namespace platform::x11 {

namespace {

// _NET_WM_ICON is read up to this length (as the server holds it): a larger value is refused.
constexpr size_t kMaxIconBytes = 4u << 20;

// The state shared by a workspace and every application it returned: one display connection, its
// mutex, and the EWMH atoms interned once when the connection is built.
struct Connection {
    std::mutex mutex;
    DisplayPtr display;
    Atom activeWindow, wmPid, netWmName, utf8String, netWmIcon;

    explicit Connection(DisplayPtr d) : display(std::move(d)) {
        Display* x = display.get();
        activeWindow = internAtom(x, "_NET_ACTIVE_WINDOW");
        wmPid = internAtom(x, "_NET_WM_PID");
        netWmName = internAtom(x, "_NET_WM_NAME");
        utf8String = internAtom(x, "UTF8_STRING");
        netWmIcon = internAtom(x, "_NET_WM_ICON");
    }
};

// True when `window` still exists (a vanished window gives an error, counted, not fatal).
bool windowExists(Display* display, Window window) {
    // Errors are caught by the trap instead of ending the program, so a destroyed window only
    // yields false.
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    const Status ok = XGetWindowAttributes(display, window, &attributes);
    // The window counts as existing only when the call succeeded and no error was trapped.
    return !trap.failed() && ok;
}

class X11Application : public Application {
  public:
    // The only construction shown, in frontmostApplication, already holds the connection's mutex,
    // so the constructor reads properties without locking.
    X11Application(std::shared_ptr<Connection> connection, Window window)
        : connection_(std::move(connection)), window_(window) {
        Display* d = connection_->display.get();
        // Zero-initialised so that the XFree checks below see null pointers when XGetClassHint
        // fills nothing in.
        XClassHint hint{};
        {
            ErrorTrap trap(d);
            if (XGetClassHint(d, window_, &hint) && !trap.failed()) {
                if (hint.res_name) instance_ = hint.res_name;
                if (hint.res_class) class_ = hint.res_class;
            }
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        // The name falls back in order: the WM_CLASS class, then _NET_WM_NAME as UTF8_STRING, then
        // WM_NAME of any type, each read up to 4096 bytes.
        name_ = class_;
        if (name_.empty()) {
            if (auto p =
                    readProperty(d, window_, connection_->netWmName, connection_->utf8String, 4096))
                name_ = p->bytes;
        }
        if (name_.empty()) {
            if (auto p = readProperty(d, window_, XA_WM_NAME, AnyPropertyType, 4096))
                name_ = p->bytes;
        }
        // Shown in lines and kept with copied texts: UTF-8, whatever bytes the window holds.
        name_ = mv::utf8::repaired(name_);
        // With res_name "navigator" and res_class "Firefox", the identifier is "navigator" and the
        // name is "Firefox".
        identifier_ = instance_.empty() ? class_ : instance_;
        // Only a 32-bit CARDINAL value with at least one item is taken; otherwise pid_ stays 0.
        if (auto p = readProperty(d, window_, connection_->wmPid, XA_CARDINAL, 16);
            p && p->format == 32 && !p->longs.empty())
            pid_ = p->longs[0];
        chord_ = pasteChordFor(instance_, class_);
    }

    std::string name() const override { return name_; }
    std::string identifier() const override { return identifier_; }
    // A pid of 0 means the window gave none, and such a window is never counted as this process.
    bool isSelf() const override { return pid_ != 0 && pid_ == static_cast<long>(getpid()); }

    bool exists() const override {
        std::lock_guard lock(connection_->mutex);
        return windowExists(connection_->display.get(), window_);
    }

    std::optional<Icon> icon() const override {
        std::lock_guard lock(connection_->mutex);
        auto p = readProperty(connection_->display.get(), window_, connection_->netWmIcon,
                              XA_CARDINAL, kMaxIconBytes);
        // A missing icon, or one not stored in 32-bit items, gives nullopt before nearestIcon is
        // reached.
        if (!p || p->format != 32) return std::nullopt;
        return nearestIcon(p->longs);
    }

    bool activate() override {
        std::lock_guard lock(connection_->mutex);
        Display* d = connection_->display.get();
        // The window is checked first, so a vanished window returns false without a message being
        // sent.
        if (!windowExists(d, window_)) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = connection_->activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey
        // The second item is the request timestamp and the third the requestor's active window,
        // here none.
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        ErrorTrap trap(d);
        // The message goes to the root window with the substructure masks, where an EWMH window
        // manager receives it.
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // True only means the request was sent without a trapped error; waitForFocus tells whether
        // focus actually arrived.
        return !trap.failed();
    }

    // Polls every 2 ms until the window or one of its descendants has the focus; the mutex is
    // released before each sleep.
    bool waitForFocus(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard lock(connection_->mutex);
                Display* d = connection_->display.get();
                // A broken connection ends the wait at once instead of polling until the deadline.
                if (isBroken(d)) return false;
                if (hasFocus(d)) return true;
            }
            // The deadline is checked after a poll, so even a zero timeout checks the focus once.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    PasteChord pasteChord() const override { return chord_; }

  private:
    // The focus may sit on a child of the top-level window: walk up from it.
    bool hasFocus(Display* d) const {
        ErrorTrap trap(d);
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        const Window root = DefaultRootWindow(d);
        // The walk is capped at 64 levels; None and PointerRoot name no particular window, so they
        // end it with false.
        for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth) {
            if (focus == window_) return true;
            // Reaching the root means the focus lies outside this window.
            if (focus == root) return false;
            Window rootReturn = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            // When the tree query fails, for example because the window has gone, the answer is
            // false.
            if (!XQueryTree(d, focus, &rootReturn, &parent, &children, &count)) return false;
            if (children) XFree(children);
            focus = parent;
        }
        (void)trap.failed();
        return false;
    }

    std::shared_ptr<Connection> connection_;
    Window window_;
    std::string instance_, class_, name_, identifier_;
    long pid_ = 0;
    PasteChord chord_ = PasteChord::CtrlV;
};

class X11Workspace : public Workspace {
  public:
    explicit X11Workspace(DisplayPtr display)
        : connection_(std::make_shared<Connection>(std::move(display))) {}

    // Reads the root's _NET_ACTIVE_WINDOW; a missing, malformed or zero value means no application
    // is active.
    std::shared_ptr<Application> frontmostApplication() override {
        std::lock_guard lock(connection_->mutex);
        Display* d = connection_->display.get();
        auto p = readProperty(d, DefaultRootWindow(d), connection_->activeWindow, XA_WINDOW, 16);
        if (!p || p->format != 32 || p->longs.empty() || p->longs[0] == 0) return nullptr;
        const auto window = static_cast<Window>(p->longs[0]);
        // The property can still name a window that no longer exists, so its existence is checked
        // before an application is built around it.
        if (!windowExists(d, window)) return nullptr;
        return std::make_shared<X11Application>(connection_, window);
    }

    Point mouseLocation() override {
        std::lock_guard lock(connection_->mutex);
        Display* d = connection_->display.get();
        // A broken connection returns the default Point without touching the server.
        if (isBroken(d)) return {};
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask);
        // Coordinates are relative to the root window, that is, the whole screen.
        return {static_cast<double>(rootX), static_cast<double>(rootY)};
    }

  private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace

std::shared_ptr<Workspace> makeWorkspace() {
    auto display = openDisplay();
    // Without a reachable display there is no workspace, and callers receive nullptr.
    if (!display) return nullptr;
    return std::make_shared<X11Workspace>(std::move(display));
}

}  // namespace platform::x11
