/*
 * Opens its own connection to the named X display and creates a 200x100 white top-level window on
 * it. The constructor sets the class hint, this process's _NET_WM_PID, the given _NET_WM_ICON, an
 * input hint and a title, then maps the window raised. managed() reads WM_STATE on that window
 * over the same connection. The destructor closes that connection, which also takes the window
 * with it. If the display cannot be opened, display_ stays null, window_ stays 0, the constructor
 * returns early and managed() is false.
 */
#include "own_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <vector>

namespace mvtest {

namespace {

// Each entry is width, height, then width*height ARGB pixels, giving 2 + 256 + 2 + 2304 = 2564
// longs in all.
std::vector<long> twoEntryIcon() {
    std::vector<long> icon = {16, 16};
    icon.insert(icon.end(), 16 * 16, 0xFF0000FFL);
    icon.insert(icon.end(), {48, 48});
    icon.insert(icon.end(), 48 * 48, 0x8000FF00L);
    return icon;
}

}  // namespace

OwnWindow::OwnWindow(const std::string& name) : OwnWindow(name, twoEntryIcon()) {}

OwnWindow::OwnWindow(const std::string& name, const std::vector<long>& icon) {
    Display* display = XOpenDisplay(name.c_str());
    display_ = display;
    if (!display) return;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0xFFFFFF);
    window_ = window;
    XClassHint hint{const_cast<char*>("own"), const_cast<char*>("OwnWindow")};
    XSetClassHint(display, window, &hint);
    // A long because Xlib reads format-32 property data from an array of C longs.
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    // Format-32 data goes to Xlib as C longs.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
    // Input set to True lets the window manager hand the window keyboard focus.
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window, &hints);
    XStoreName(display, window, "own window");
    XMapRaised(display, window);
    // Waits until the server has handled every request, so the window exists and is mapped when
    // the constructor returns.
    XSync(display, False);
}

bool OwnWindow::managed() const {
    auto* display = static_cast<Display*>(display_);
    if (!display) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for up to two 32-bit items from offset 0 without deleting; the type stays None when the
    // window has no WM_STATE.
    XGetWindowProperty(display, window_, XInternAtom(display, "WM_STATE", False), 0, 2, False,
                       AnyPropertyType, &type, &format, &items, &after, &data);
    if (data) XFree(data);
    return type != None;
}

OwnWindow::~OwnWindow() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace mvtest
