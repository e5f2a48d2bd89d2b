/*
 * A repeating timer, running only between show and hide, advances a step counter that paintEvent
 * turns into the position of the brightest spoke.
 */
#include "kit/spinner.hpp"

#include <QPainter>

#include "kit/editor_style.hpp"

namespace mvapp {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Loading"));
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Steps 0 to 11, one per 80 ms, so a full turn takes 960 ms.
        step_ = (step_ + 1) % 12;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double r = width() / 2.0;
    for (int i = 0; i < 12; ++i) {
        QColor c = style::secondaryLabel();
        // Spoke step_ gets alpha 0.15 and spoke step_-1 the full 1.0; spokes further back fade
        // evenly.
        c.setAlphaF(0.15 + 0.85 * ((i + 12 - step_) % 12) / 11.0);
        p.setPen(QPen(c, r * 0.18, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.85));
        p.restore();
    }
}

}  // namespace mvapp
