/*
 * Paints a checkable QAbstractButton as a track with a knob, sliding the knob to the right end
 * while checked.
 */
#include "editor/toggle_switch.hpp"

#include <QPainter>

#include "kit/editor_style.hpp"

namespace mvapp {
namespace {
constexpr int kWidth = 38;
constexpr int kHeight = 22;
constexpr int kInset = 2;  // between the track and the knob
}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    return QSize(kWidth + 4, kHeight + 4);  // room for the focus ring
}

bool ToggleSwitch::hitButton(const QPoint& pos) const {
    // The whole widget, including the margin around the track, accepts presses.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF((width() - kWidth) / 2.0, (height() - kHeight) / 2.0),
                       QSizeF(kWidth, kHeight));
    const qreal radius = kHeight / 2.0;
    QColor fill = isChecked() ? style::accent() : QColor(255, 255, 255, 46);
    // Disabled halves the fill's alpha; a held press then darkens whichever colour results.
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.5f);
    if (isDown()) fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    if (style::showsFocusRing(this)) {
        QColor ring = style::accent();
        ring.setAlphaF(0.6f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The ring is drawn 1.5 px outside the track, with a radius enlarged by the same amount.
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
        p.setPen(Qt::NoPen);
    }
    const qreal knob = kHeight - 2 * kInset;
    // The knob is 22 - 2 * 2 = 18 px. When checked it sits 2 px inside the right end, otherwise 2
    // px inside the left.
    const qreal x = isChecked() ? track.right() - kInset - knob : track.left() + kInset;
    const QRectF knobRect(x, track.top() + kInset, knob, knob);
    p.setBrush(QColor(0, 0, 0, 50));
    // A faint dark copy 0.75 px lower, drawn first, shows as a shadow under the knob.
    p.drawEllipse(knobRect.translated(0, 0.75));
    p.setBrush(isEnabled() ? QColor(255, 255, 255) : QColor(200, 200, 200));
    p.drawEllipse(knobRect);
}

}  // namespace mvapp
