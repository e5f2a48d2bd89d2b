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

// Shows a panel that takes the keyboard: in front, active, with the focus on the window itself.
void presentWithKeyboard(QWidget& widget);
// Gives the window itself the focus on the next turn of the event loop (after its set-up). A Qt
// zero timer rather than a Scheduler call: it only orders the focus after the window's own show
// and activation events, and the panels that call it have no scheduler.
void focusOnNextTurn(QWidget& widget);

}  // namespace mvapp::hud
