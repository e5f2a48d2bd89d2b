#include "kit/sheet_dialog.hpp"

#include <QEvent>
#include <QLayout>
#include <QPainter>

namespace mvapp {

SheetDialog::SheetDialog(int width, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr, Qt::Sheet | Qt::FramelessWindowHint) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
}

bool SheetDialog::event(QEvent* event) {
    // The layout has been activated by now: a shown or hidden text changed what it needs.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void SheetDialog::showEvent(QShowEvent* event) {
    if (QLayout* column = layout()) column->activate();
    fitHeight();
    if (const QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y());
    }
    QDialog::showEvent(event);
}

void SheetDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // No frame of the window manager's: an edge of its own against the window behind it.
    QPainter p(this);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SheetDialog::fitHeight() {
    const QLayout* column = layout();
    if (!column) return;
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width())
                                                   : column->totalSizeHint().height();
    setFixedHeight(height);
}

}  // namespace mvapp
