// What the reader and the owner of one selection share: the atoms they name, and the hidden
// window each of them works through.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

struct SelectionAtoms {
    Atom selection, targets, timestamp, multiple, incr, utf8String, text, textPlainUtf8, textPlain,
        saveTargets, deleteAtom, insertSelection, insertProperty, timestampProperty, passwordHint;

    // `selectionName`: "CLIPBOARD" or "PRIMARY".
    SelectionAtoms(Display* display, const char* selectionName);
};

// An unmapped 1 x 1 window that hears of changes to its own properties.
Window makeHiddenWindow(Display* display);

}  // namespace platform::x11
