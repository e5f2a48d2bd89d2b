/*
 * Maps a Qt key event to an overlay key; Return and the keypad's Enter both map to Return, and any
 * unlisted key maps to Other.
 */
#include "kit/overlay_keys.hpp"

#include <QKeyEvent>

namespace mvapp {

OverlayKey overlayKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Escape:
            return OverlayKey::Escape;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return OverlayKey::Return;
        case Qt::Key_Down:
            return OverlayKey::Down;
        case Qt::Key_Up:
            return OverlayKey::Up;
        default:
            return OverlayKey::Other;
    }
}

}  // namespace mvapp
