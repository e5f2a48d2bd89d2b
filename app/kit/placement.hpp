// Where the floating windows go: inside the available area of the screen (the screen minus
// panels and docks), so that no part of them is cut off at an edge.
#pragma once

#include <QPoint>
#include <QRect>

namespace mvapp {

// `frame` moved the least distance that puts it inside `area`; a frame larger than the area is
// aligned with the area's top-left corner. An empty area leaves the frame as it is.
QRect keepWithin(const QRect& frame, const QRect& area);

// The documentation popover of `size` beside a row of the overlay: 20 to the right of the row,
// centred on it; to the left of the overlay when there is no room on the right; shifted up or
// down (and, when neither side has room, across) to stay inside `area`.
QRect popoverBesideRow(const QRect& rowOnScreen, const QRect& overlayFrame, const QSize& size,
                       const QRect& area);

// The available area of the screen that holds `point` (the primary screen when none does); an
// empty rectangle without any screen.
QRect availableAreaAt(const QPoint& point);

}  // namespace mvapp
