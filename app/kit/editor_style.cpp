#include "kit/editor_style.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace mvapp::style {
namespace {

// Qt gives a window the application's palette, whoever owns it; this hands the owner's palette on
// to each window in the owner's tree as it is shown (the drop-down list of a combo box is given
// the menus' palette again whenever the combo box's palette changes: once is not enough).
// It watches the owner's own widgets only, not the whole application: a widget tells it of each
// child it gets (as the child is polished, or when one already polished is put in), and so of
// every window made in the tree, by this code or by Qt (context menus, drop-down lists, tooltips).
// An application-wide filter would also read every event other threads post, which Qt hands over
// under locks ThreadSanitizer cannot see.
class OwnedWindowsPalette : public QObject {
  public:
    explicit OwnedWindowsPalette(QWidget* owner) : QObject(owner), owner_(owner) { watch(owner); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildPolished:  // its child is a widget, as are all the watched
                watch(static_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()));
                break;
            case QEvent::Show:
                if (auto* shown = static_cast<QWidget*>(watched);
                    shown != owner_ && shown->isWindow())
                    hand(shown);
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // Installing again on a widget already watched changes nothing.
    void watch(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* widget : root->findChildren<QWidget*>()) widget->installEventFilter(this);
    }

    void hand(QWidget* window) const {
        window->setPalette(owner_->palette());
        // A combo box's list draws its entries in the menus' palette unless it has one of its own.
        auto* combo = qobject_cast<QComboBox*>(window->parentWidget());
        if (combo && combo->view()->window() == window)
            combo->view()->setPalette(owner_->palette());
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
