/*
 * Places windows on a screen. keepWithin slides a frame into an area without resizing it.
 * popoverBesideRow puts a popover to the right of a row, or else to the left of the overlay.
 * availableAreaAt gives the usable area of the screen under a point.
 */
#include "kit/placement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace mvapp {

QRect keepWithin(const QRect& frame, const QRect& area) {
    // An empty area, as when no screen is found, leaves the frame where it was.
    if (area.isEmpty()) return frame;
    QRect out = frame;
    // Right and bottom first, so a frame larger than the area ends at its top-left corner.
    if (out.right() > area.right()) out.moveRight(area.right());
    if (out.bottom() > area.bottom()) out.moveBottom(area.bottom());
    if (out.left() < area.left()) out.moveLeft(area.left());
    if (out.top() < area.top()) out.moveTop(area.top());
    return out;
}

QRect popoverBesideRow(const QRect& rowOnScreen, const QRect& overlayFrame, const QSize& size,
                       const QRect& area) {
    constexpr int kGap = 20;
    const int middle = rowOnScreen.y() + rowOnScreen.height() / 2;
    QRect frame(QPoint(rowOnScreen.x() + rowOnScreen.width() + kGap, middle - size.height() / 2),
                size);
    if (!area.isEmpty() && frame.right() > area.right()) {
        const QRect left(QPoint(overlayFrame.x() - kGap - size.width(), frame.y()), size);
        // The left side is used only if it fits; otherwise keepWithin pulls the right-hand frame
        // back inside the area.
        if (left.left() >= area.left()) frame = left;
    }
    return keepWithin(frame, area);
}

QRect availableAreaAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace mvapp
