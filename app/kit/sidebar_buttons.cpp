#include "kit/sidebar_buttons.hpp"

#include <QAccessible>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "kit/accessible_controls.hpp"
#include "kit/editor_style.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

// MenuButton: 8 left and right and 2 above and below around the label; inside the label
// 12 and 8; the symbol centred in an 18-wide frame, 10 before the title.
constexpr QMargins kMenuOuter(8, 2, 8, 2);
constexpr QMargins kMenuInner(12, 8, 12, 8);
constexpr int kMenuSymbolFrame = 18;
constexpr int kMenuSymbol = 15;
constexpr int kMenuGap = 10;

// TabButton: 20 left and right and 10 above and below; title, 4, bar of 2.
constexpr int kTabPadH = 20;
constexpr int kTabPadV = 10;
constexpr int kTabGap = 4;
constexpr int kTabBar = 2;

}  // namespace

SelectableButton::SelectableButton(Announce announce, QWidget* parent)
    : QAbstractButton(parent), announce_(announce) {}

void SelectableButton::setUpTitle(const QString& title) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
}

void SelectableButton::setSelected(bool selected) {
    if (isChecked() == selected) return;
    setChecked(selected);
    if (announce_ != Announce::tabSelection) return;
    // Assistive technology reads a page tab's check as its selection.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

MenuButton::MenuButton(const QString& title, const QString& icon, QWidget* parent)
    : SelectableButton(Announce::tabSelection, parent), icon_(icon) {
    installAccessibleControls();
    setUpTitle(title);
    setFont(style::font(style::text::body));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int content = std::max(kMenuSymbolFrame, metrics.height());
    const int width = kMenuSymbolFrame + kMenuGap + metrics.horizontalAdvance(text());
    return QSize(width, content).grownBy(kMenuInner).grownBy(kMenuOuter);
}

QRect MenuButton::labelRect() const {
    return rect().marginsRemoved(kMenuOuter);
}

bool MenuButton::hitButton(const QPoint& pos) const {
    // The whole label takes clicks, its transparent parts included.
    return labelRect().contains(pos);
}

void MenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect label = labelRect();
    const bool selected = isChecked();
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(label), 8, 8);
        p.fillPath(shape, style::selectedFill());
    }
    if (style::showsFocusRing(this)) {
        QColor ring = style::accent();
        ring.setAlphaF(0.6f);
        p.setPen(QPen(ring, 1.5));
        p.drawRoundedRect(QRectF(label).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    const QRect content = label.marginsRemoved(kMenuInner);
    const QColor symbolColor = selected ? QColor(Qt::white) : style::secondaryLabel();
    const QRect frame(content.left(), content.top(), kMenuSymbolFrame, content.height());
    const QPixmap symbol = symbolPixmap(icon_, symbolColor, kMenuSymbol, devicePixelRatioF());
    p.drawPixmap(frame.left() + (frame.width() - kMenuSymbol) / 2,
                 frame.top() + (frame.height() - kMenuSymbol) / 2, symbol);
    p.setFont(font());
    p.setPen(selected ? QColor(Qt::white) : style::primaryLabel());
    const QRect textRect = content.adjusted(kMenuSymbolFrame + kMenuGap, 0, 0, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

TabButton::TabButton(const QString& title, QWidget* parent)
    : SelectableButton(Announce::tabSelection, parent) {
    installAccessibleControls();
    setUpTitle(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont TabButton::titleFont() const {
    return style::font(14, isChecked() ? QFont::DemiBold : QFont::Normal);
}

QSize TabButton::sizeHint() const {
    // Wide enough for the bolder selected title, so selecting never changes the size.
    const QFontMetrics metrics(style::font(14, QFont::DemiBold));
    return QSize(2 * kTabPadH + metrics.horizontalAdvance(text()),
                 2 * kTabPadV + metrics.height() + kTabGap + kTabBar);
}

void TabButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool selected = isChecked();
    p.setFont(titleFont());
    const QFontMetrics metrics(p.font());
    const QRect title(kTabPadH, kTabPadV, width() - 2 * kTabPadH, metrics.height());
    p.setPen(selected ? style::accent() : style::secondaryLabel());
    p.drawText(title, Qt::AlignCenter, text());
    if (selected) {
        p.fillRect(QRect(kTabPadH, title.bottom() + 1 + kTabGap, title.width(), kTabBar),
                   style::accent());
    }
    if (style::showsFocusRing(this)) {
        QColor ring = style::accent();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

IconButton::IconButton(const QString& symbol, const QString& help, int size, QWidget* parent)
    : QToolButton(parent), size_(size) {
    setAutoRaise(true);
    setToolTip(help);
    setAccessibleName(help);
    setIconSize(QSize(size, size));
    setCursor(Qt::PointingHandCursor);
    setSymbol(symbol, style::primaryLabel());
}

void IconButton::setSymbol(const QString& symbol, const QColor& color) {
    QIcon icon;
    QColor dimmed = color;
    dimmed.setAlphaF(color.alphaF() * 0.3f);
    for (const qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(symbolPixmap(symbol, color, size_, ratio), QIcon::Normal);
        icon.addPixmap(symbolPixmap(symbol, dimmed, size_, ratio), QIcon::Disabled);
    }
    setIcon(icon);
}

MenuToolButton::MenuToolButton(QWidget* parent) : QToolButton(parent), menu_(new QMenu(this)) {
    installAccessibleControls();
    setPopupMode(QToolButton::InstantPopup);
    setMenu(menu_);
    // A click on an entry closes the menu before the entry runs; an entry triggered from outside
    // (over the accessibility interface) must close it too.
    connect(menu_, &QMenu::triggered, menu_, [this] {
        if (menu_->isVisible()) menu_->hide();
    });
    // The pointer left the button for the menu and never came back as far as the button knows:
    // once the menu has gone, it is highlighted only if the pointer is really over it.
    connect(menu_, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, &MenuToolButton::showHoverOfPointer); });
}

void MenuToolButton::openMenuLater() {
    QTimer::singleShot(0, this, [this] {
        if (isEnabled() && !menu_->isVisible()) showMenu();
    });
}

void MenuToolButton::showHoverOfPointer() {
    const bool over = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (testAttribute(Qt::WA_UnderMouse) == over) return;
    setAttribute(Qt::WA_UnderMouse, over);
    update();
}

}  // namespace mvapp
