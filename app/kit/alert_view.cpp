/*
 * Draws and drives the alert banner layer. AlertView covers its host and owns one AlertBanner.
 * setEvent feeds the banner its text and kind. showBanner and hideBanner run a single
 * QVariantAnimation whose value, progress_, slides and fades the banner through place(). The
 * host's resize and child events reach the layer through an event filter, so the layer keeps the
 * host's size and stays on top. Each showing gets a sequence number, so a late hide timer from an
 * earlier showing skips the exit but still leads to onClose. The layer paints the banner's shadow
 * itself, beneath the banner child.
 */
#include "kit/alert_view.hpp"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "kit/editor_style.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

// Banner geometry in pixels: padding, gaps, symbol and close-button sizes, the width bounds every
// banner is clamped to, and the line count past which message text is cut.
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kGap = 12;
constexpr int kSymbol = 20;
constexpr int kCloseButton = 16;
constexpr int kCloseGlyph = 10;
constexpr int kMinWidth = 300;
constexpr int kMaxWidth = 600;
constexpr int kMargin = 16;  // from the top and trailing edges
constexpr int kMaxLines = 5;
constexpr qreal kRadius = 8;
// Room around the banner for its shadow (blur 5, 2 down).
constexpr QMargins kShadow(6, 4, 6, 8);
// Symbol, text, flexible space and close button, 12 apart, inside the padding.
constexpr int kOverhead = 2 * kPadH + kSymbol + 3 * kGap + kCloseButton;

// Zero, negative or NaN seconds become no delay. Anything over a year is capped so the rounding to
// milliseconds stays in range. For example, 2.5 s gives 2500 ms.
Millis secondsToMillis(double seconds) {
    if (!(seconds > 0)) return Millis(0);  // also NaN
    constexpr double kLongest = 365.0 * 86400.0;
    return Millis(std::llround(std::min(seconds, kLongest) * 1000.0));
}

// Spoken names of each kind, used as the symbol label's accessible name.
const char* typeName(AlertEvent::AlertType type) {
    switch (type) {
        case AlertEvent::AlertType::success:
            return "Success";
        case AlertEvent::AlertType::error:
            return "Error";
        case AlertEvent::AlertType::warning:
            return "Warning";
        case AlertEvent::AlertType::info:
            break;
    }
    return "Info";
}

// The first `maxLines` lines of `text` wrapped to `width` in `font`.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    // QTextLayout forces a break at QChar::LineSeparator, so each hard newline is turned into one
    // first.
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Lines are taken only up to maxLines. Text past that limit is dropped with no ellipsis.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        QString part = flowing.mid(line.textStart(), line.textLength());
        // Each line's trailing separator and the space it broke at are stripped, so the lines
        // joined with '\n' below carry neither.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace())) {
            part.chop(1);
        }
        lines.append(part);
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// The banner itself: symbol, message, flexible space and close button on a tinted rounded
// rectangle. Its size follows the message and the host's width.
class AlertBanner : public QWidget {
  public:
    // The label is plain text without wrapping because layoutFor wraps it itself. The close button
    // calls onClose directly, bypassing the timed hide.
    AlertBanner(QWidget* parent, std::function<void()> onClose) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        symbol_ = new QLabel(this);
        message_ = new QLabel(this);
        message_->setTextFormat(Qt::PlainText);
        message_->setWordWrap(false);
        message_->setFont(style::font(style::text::body));
        QPalette palette = message_->palette();
        palette.setColor(QPalette::WindowText, style::primaryLabel());
        message_->setPalette(palette);
        close_ = new QToolButton(this);
        close_->setAutoRaise(true);
        close_->setCursor(Qt::PointingHandCursor);
        close_->setAccessibleName(QStringLiteral("Close"));
        close_->setIcon(symbolIcon(QStringLiteral("xmark"), style::secondaryLabel(), kCloseGlyph));
        close_->setIconSize(QSize(kCloseGlyph, kCloseGlyph));
        close_->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; }"));
        QObject::connect(close_, &QToolButton::clicked, this, [onClose = std::move(onClose)] {
            if (onClose) onClose();
        });
    }

    // The symbol is rendered at the widget's device pixel ratio. The message label's text is only
    // set at the next layoutFor.
    void setEvent(const AlertEvent& event) {
        color_ = AlertView::typeColor(event.type);
        text_ = QString::fromStdString(event.message);
        symbol_->setPixmap(symbolPixmap(QString::fromLatin1(alertSymbolName(event.type)), color_,
                                        kSymbol, devicePixelRatioF()));
        symbol_->setAccessibleName(QString::fromLatin1(typeName(event.type)));
        message_->setAccessibleName(text_);
        update();
    }

    // Lays the banner out for a host `hostWidth` wide and returns its size.
    QSize layoutFor(int hostWidth) {
        const QFontMetrics metrics(message_->font());
        int natural = 0;
        for (const QString& line : text_.split(QLatin1Char('\n'))) {
            natural = std::max(natural, metrics.horizontalAdvance(line));
        }
        // The width is the widest hard line plus the overhead, clamped. The overhead is 32 + 20 +
        // 36 + 16 = 104. A 150 px message gives 254, raised to 300, leaving 196 px for text. Over
        // an 800 px host, a 700 px message gives 804, capped at maximumBannerWidth(800) = 400.
        const int width =
            std::clamp(kOverhead + natural, kMinWidth, AlertView::maximumBannerWidth(hostWidth));
        const int textWidth = width - kOverhead;
        const QStringList lines = wrappedLines(text_, message_->font(), textWidth, kMaxLines);
        message_->setText(lines.join(QLatin1Char('\n')));
        // The height fits the wrapped lines but never less than the symbol or close button. With a
        // 17 px line spacing, one line gives content max(20, 17, 16) = 20 and height 2 × 12 + 20 =
        // 44.
        const int textHeight = static_cast<int>(lines.size()) * metrics.lineSpacing();
        const int content = std::max({kSymbol, textHeight, kCloseButton});
        const int height = 2 * kPadV + content;
        // The symbol, message and close button are each centred vertically within the content
        // height.
        symbol_->setGeometry(kPadH, kPadV + (content - kSymbol) / 2, kSymbol, kSymbol);
        message_->setGeometry(kPadH + kSymbol + kGap, kPadV + (content - textHeight) / 2, textWidth,
                              textHeight);
        close_->setGeometry(width - kPadH - kCloseButton, kPadV + (content - kCloseButton) / 2,
                            kCloseButton, kCloseButton);
        return QSize(width, height);
    }

    QColor color() const { return color_; }
    QLabel* symbol() const { return symbol_; }
    QLabel* message() const { return message_; }
    QToolButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rectangle is inset by half a pixel so the 1 px border falls on whole pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        // The window's own colour under the tint keeps the text readable over busy content.
        p.fillPath(shape, palette().color(QPalette::Window));
        QColor tint = color_;
        tint.setAlphaF(0.1f);
        p.fillPath(shape, tint);
        QColor border = color_;
        border.setAlphaF(0.3f);
        p.setPen(QPen(border, 1));
        p.drawPath(shape);
    }

  private:
    QLabel* symbol_ = nullptr;
    QLabel* message_ = nullptr;
    QToolButton* close_ = nullptr;
    QColor color_;
    QString text_;
};

AlertView::AlertView(QWidget* host, Scheduler& scheduler, std::function<void()> onClose)
    : QWidget(host), host_(host), scheduler_(scheduler), onClose_(std::move(onClose)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    banner_ = new AlertBanner(this, [this] {
        if (onClose_) onClose_();
    });
    banner_->hide();
    banner_->setGraphicsEffect(new QGraphicsOpacityEffect(banner_));
    animation_ = new QVariantAnimation(this);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    // After the exit animation the banner is hidden. place() then runs again so the mask and mouse
    // pass-through reflect that.
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (!shown_) banner_->hide();
        place();
    });
    if (host_) {
        host_->installEventFilter(this);
        setGeometry(host_->rect());
    }
    hide();
}

AlertView::~AlertView() = default;

bool AlertView::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

QWidget* AlertView::banner() const {
    return banner_;
}
QLabel* AlertView::symbolLabel() const {
    return banner_->symbol();
}
QLabel* AlertView::messageLabel() const {
    return banner_->message();
}
QAbstractButton* AlertView::closeButton() const {
    return banner_->closeButton();
}

QColor AlertView::typeColor(AlertEvent::AlertType type) {
    switch (type) {
        case AlertEvent::AlertType::success:
            return style::systemGreen();
        case AlertEvent::AlertType::error:
            return style::systemRed();
        case AlertEvent::AlertType::warning:
            return style::systemOrange();
        case AlertEvent::AlertType::info:
            break;
    }
    return style::systemBlue();
}

int AlertView::maximumBannerWidth(int hostWidth) {
    return std::max(kMinWidth, std::min(kMaxWidth, hostWidth / 2));
}

void AlertView::setEvent(const std::optional<AlertEvent>& event) {
    if (!event) {
        // The host forgot its event: the banner goes at once, without the exit animation.
        event_.reset();
        pendingShow_ = false;
        shown_ = false;
        animation_->stop();
        progress_ = 0;
        banner_->hide();
        hide();
        return;
    }
    // place() runs before the early return, so a replacing, longer message is re-measured at once.
    const bool arriving = !event_.has_value();
    event_ = event;
    banner_->setEvent(*event_);
    place();
    if (!arriving) return;  // replaced in place, on the first event's schedule
    // The layer covers the host before showing; without a host it keeps its own rect.
    setGeometry(host_ ? host_->rect() : rect());
    show();
    raise();
    // isVisible stays false while the host is off screen, even after show(). The slide then waits
    // for showEvent so that it is seen.
    if (isVisible()) {
        showBanner();
    } else {
        pendingShow_ = true;  // starts when the host comes on screen
    }
}

void AlertView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pendingShow_ && event_) {
        pendingShow_ = false;
        showBanner();
    }
}

void AlertView::showBanner() {
    const uint64_t showing = ++showing_;
    shown_ = true;
    banner_->show();
    animation_->stop();
    // Starting from the current progress_ lets a new showing interrupt an exit midway without a
    // jump.
    animation_->setStartValue(progress_);
    animation_->setEndValue(1.0);
    animation_->setDuration(600);
    // OutBack with overshoot 0.9 carries progress briefly past 1. place() clamps the opacity but
    // not the offset, so the banner nudges left of its rest and settles back.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.9);
    animation_->setEasingCurve(spring);
    animation_->start();
    QPointer<AlertView> self(this);
    // The delay counts from the start of the slide-in. For example, a 3 s duration hides the
    // banner 3000 ms after showBanner.
    scheduler_.after(secondsToMillis(event_->duration), [self, showing] {
        if (self) self->hideBanner(showing);
    });
}

void AlertView::hideBanner(uint64_t showing) {
    // A stale number, a cleared event or a banner already hidden skips the exit animation, but
    // onClose is still scheduled below.
    if (showing == showing_ && event_ && shown_) {
        shown_ = false;
        animation_->stop();
        animation_->setStartValue(progress_);
        animation_->setEndValue(0.0);
        animation_->setDuration(500);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        animation_->start();
    }
    QPointer<AlertView> self(this);
    // onClose comes 300 ms after the exit starts, while the 500 ms exit is still running. The
    // QPointer stops the call once the view is gone.
    scheduler_.after(Millis(300), [self] {
        if (self && self->onClose_) self->onClose_();
    });
}

void AlertView::setProgress(double progress) {
    progress_ = progress;
    place();
}

QRect AlertView::bannerRect() const {
    const QSize size = banner_->size();
    // The banner rests 16 px from the top and trailing edges. An 800 px wide layer with a 400 px
    // banner puts it at x = 384.
    return QRect(QPoint(width() - kMargin - size.width(), kMargin), size);
}

void AlertView::place() {
    if (!event_) return;
    // The banner is re-measured on every step, since the layer's width bounds the banner's width.
    banner_->resize(banner_->layoutFor(width()));
    const QRect rest = bannerRect();
    // At progress 0 the offset is the banner's width plus the margin, placing it just off the
    // edge. A 400 px banner at progress 0.5 sits (1 − 0.5) × 416 = 208 px right of its rest.
    const int offset = static_cast<int>(std::lround((1.0 - progress_) * (rest.width() + kMargin)));
    const QRect now = rest.translated(offset, 0);
    banner_->setGeometry(now);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(banner_->graphicsEffect())) {
        const double opacity = std::clamp(progress_, 0.0, 1.0);
        effect->setOpacity(opacity);
        // Drawn directly once in place, so the text stays sharp.
        effect->setEnabled(opacity < 1.0);
    }
    // Clicks reach the banner only; everywhere else they fall through to the host.
    const QRegion region =
        banner_->isVisible() ? QRegion(now.marginsAdded(kShadow)) & rect() : QRegion();
    // With no region the whole layer ignores the mouse. Otherwise the mask confines both painting
    // and input to the banner plus its shadow margins, clipped to the layer.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
    update();
}

bool AlertView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_) {
        switch (event->type()) {
            // Following a resize keeps the banner at the new trailing edge and within the new
            // width bound.
            case QEvent::Resize:
                setGeometry(host_->rect());
                place();
                break;
            // A child newly added to or polished in the host would stack above the layer, so the
            // layer raises itself again.
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
                if (isVisible()) raise();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlertView::paintEvent(QPaintEvent*) {
    // The shadow is painted here because a widget cannot paint outside its own rectangle. It
    // follows the banner's current geometry and fade.
    if (!event_ || !banner_->isVisible()) return;
    // A soft shadow: black at 0.1, blurred about 5, 2 down, faded with the banner.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double opacity = std::clamp(progress_, 0.0, 1.0);
    const QRectF base = QRectF(banner_->geometry()).translated(0, 2);
    constexpr int kSteps = 5;
    // Five rounded rectangles, each 1 px larger than the next, stack their alpha so the shadow is
    // darkest nearest the banner. At full opacity each adds lround(255 × 0.1 / 5) = 5 of 255.
    for (int i = kSteps; i >= 1; --i) {
        const qreal grow = i;
        p.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.1 * opacity / kSteps))));
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), kRadius + grow, kRadius + grow);
    }
}

}  // namespace mvapp
