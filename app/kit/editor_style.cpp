#include "kit/editor_style.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace mvapp::style {
namespace {

// Qt gives a window the application's palette, whoever owns it; this hands the owner's palette on
// to each window in the owner's tree as it is shown (the drop-down list of a combo box is given
// the menus' palette again whenever the combo box's palette changes: once is not enough).
class OwnedWindowsPalette : public QObject {
  public:
    explicit OwnedWindowsPalette(QWidget* owner) : QObject(owner), owner_(owner) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* shown = static_cast<QWidget*>(watched);
        if (shown == owner_ || !shown->isWindow() || !ownedByOwner(shown)) return false;
        shown->setPalette(owner_->palette());
        // A combo box's list draws its entries in the menus' palette unless it has one of its own.
        auto* combo = qobject_cast<QComboBox*>(shown->parentWidget());
        if (combo && combo->view()->window() == shown) combo->view()->setPalette(owner_->palette());
        return false;
    }

  private:
    bool ownedByOwner(const QWidget* widget) const {
        for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (up == owner_) return true;
        return false;
    }

    QWidget* owner_;
};

}  // namespace

QColor systemGreen() {
    return QColor(48, 209, 88);
}
QColor systemRed() {
    return QColor(255, 69, 58);
}
QColor systemOrange() {
    return QColor(255, 159, 10);
}
QColor systemBlue() {
    return QColor(10, 132, 255);
}
QColor systemGray() {
    return QColor(152, 152, 157);
}
QColor accent() {
    return systemBlue();
}
QColor primaryLabel() {
    return QColor(255, 255, 255, 217);
}
QColor secondaryLabel() {
    return QColor(235, 235, 245, 140);
}
QColor windowBackground() {
    return QColor(38, 38, 40);
}
QColor separator() {
    return QColor(255, 255, 255, 28);
}
QColor selectedFill() {
    return QColor::fromRgbF(0.18f, 0.18f, 0.18f);
}

QPalette darkPalette() {
    QPalette p;
    const QColor text(236, 236, 236);
    const QColor dim(150, 150, 155);
    p.setColor(QPalette::Window, windowBackground());
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(44, 44, 46));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::ToolTipBase, QColor(50, 50, 52));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(66, 66, 70));
    p.setColor(QPalette::Mid, QColor(50, 50, 54));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(110, 110, 115));
    }
    return p;
}

void applyDarkTheme(QWidget* window) {
    window->setPalette(darkPalette());
    new OwnedWindowsPalette(window);  // goes with the window
}

bool showsFocusRing(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

}  // namespace mvapp::style
