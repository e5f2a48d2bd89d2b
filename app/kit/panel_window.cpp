/*
 * Makes the widget a floating panel when it is constructed, paints the rounded panel on every
 * paint and rebuilds its clip after each resize; the scroll-bar rules are appended to each list's
 * own style sheet.
 */
#include "kit/panel_window.hpp"

#include "kit/hud.hpp"

namespace mvapp {

PanelWindow::PanelWindow(const QRect& frame, Qt::WindowFlags extraFlags) {
    hud::makeFloatingPanel(*this, extraFlags);
    setGeometry(frame);
}

void PanelWindow::paintEvent(QPaintEvent*) {
    hud::paintPanel(*this);
}

void PanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hud::updatePanelShape(*this);
}

QString panelScrollBarStyle() {
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 2px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

}  // namespace mvapp
