/*
 * Reports a running compositor when the X server shows an owner for the default screen's
 * _NET_WM_CM_S<n> selection, n being that screen's number.
 */
#include "kit/compositor.hpp"

#include <X11/Xlib.h>

#include <string>

namespace mvapp::hud {

bool compositorRunning(_XDisplay* display) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

}  // namespace mvapp::hud
