/*
 * Draws and shapes the overlays' floating panel. makeFloatingPanel sets the window flags and
 * transparency, and paintPanel fills the rounded rectangle on each paint. updatePanelShape runs at
 * set-up and after resizes, and clips the window to that shape only where no compositor draws
 * transparency. The two focus helpers either show the panel with the keyboard or put off its focus
 * by one event-loop turn.
 */
#include "kit/hud.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include "kit/compositor.hpp"

namespace mvapp::hud {

namespace {

// True when transparent pixels show what lies behind the window. On X11 that takes a
// compositing manager, which owns the selection _NET_WM_CM_S0 while it runs.
bool transparencyDrawn() {
    // Outside X11, transparency is taken as drawn; so is an X11 session whose display cannot be
    // reached.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display()) return true;
    return compositorRunning(x11->display());
}

}  // namespace

QColor panelColor() {
    return QColor(24, 25, 30, 242);
}
QColor edgeColor() {
    return QColor(255, 255, 255, 34);
}

void paintPanel(QWidget& widget) {
    QPainter p(&widget);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel edge line falls wholly inside the widget rather than
    // being cut at its border.
    const QRectF r = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.fillPath(path, panelColor());
    p.setPen(QPen(edgeColor(), 1));
    p.drawPath(path);
}

void makeFloatingPanel(QWidget& widget, Qt::WindowFlags extraFlags) {
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          extraFlags);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_NoSystemBackground);
    updatePanelShape(widget);
}

void updatePanelShape(QWidget& widget) {
    if (transparencyDrawn()) {
        widget.clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()), kCornerRadius, kCornerRadius);
    widget.setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void presentWithKeyboard(QWidget& widget) {
    widget.show();
    widget.raise();
    widget.activateWindow();
    widget.setFocus(Qt::OtherFocusReason);
}

void focusOnNextTurn(QWidget& widget) {
    QPointer<QWidget> self(&widget);
    QTimer::singleShot(0, &widget, [self] {
        if (self) self->setFocus(Qt::OtherFocusReason);
    });
}

}  // namespace mvapp::hud
