// The look shared by the overlay and its popover: a dark, translucent panel with rounded corners.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

namespace mvapp::hud {

inline constexpr int kCornerRadius = 12;

// Panel fill and its hairline edge.
QColor panelColor();
QColor edgeColor();

// Fills `widget` with the panel: a rounded rectangle over a transparent window.
void paintPanel(QWidget& widget);

// Prepares a top-level window for the panel: frameless, above other windows, transparent
// background. Where no compositing manager draws transparency, the window is clipped to the
// rounded shape instead, so its corners never show black.
void makeFloatingPanel(QWidget& widget, Qt::WindowFlags extraFlags = {});
// Reapplies the clip after a resize (no-op when transparency is drawn).
void updatePanelShape(QWidget& widget);

}  // namespace mvapp::hud
