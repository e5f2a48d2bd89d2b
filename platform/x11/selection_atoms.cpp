#include "selection_atoms.hpp"

#include "display.hpp"
#include "platform/pasteboard.hpp"

namespace platform::x11 {

SelectionAtoms::SelectionAtoms(Display* d, const char* selectionName)
    : selection(internAtom(d, selectionName)),
      targets(internAtom(d, "TARGETS")),
      timestamp(internAtom(d, "TIMESTAMP")),
      multiple(internAtom(d, "MULTIPLE")),
      incr(internAtom(d, "INCR")),
      utf8String(internAtom(d, "UTF8_STRING")),
      text(internAtom(d, "TEXT")),
      textPlainUtf8(internAtom(d, "text/plain;charset=utf-8")),
      textPlain(internAtom(d, "text/plain")),
      saveTargets(internAtom(d, "SAVE_TARGETS")),
      deleteAtom(internAtom(d, "DELETE")),
      insertSelection(internAtom(d, "INSERT_SELECTION")),
      insertProperty(internAtom(d, "INSERT_PROPERTY")),
      timestampProperty(internAtom(d, "_MV_TIMESTAMP")),
      passwordHint(internAtom(d, kPasswordManagerHint)) {}

Window makeHiddenWindow(Display* d) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
}

}  // namespace platform::x11
