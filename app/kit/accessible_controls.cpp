#include "kit/accessible_controls.hpp"

#include <QAccessibleWidget>
#include <QMenu>

#include "kit/sidebar_buttons.hpp"

namespace mvapp {
namespace {

// A sidebar entry or a form tab: a page tab, selected while it is the current one. Qt would
// present a checkable button as a check box whose "Toggle" only flips the check mark.
class PageTabAccessible : public QAccessibleWidget {
  public:
    explicit PageTabAccessible(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

// A button with a menu: its menu is its only child, listed while closed too (then not shown).
// "Press" and "ShowMenu" open the menu without waiting for it to close.
class MenuToolButtonAccessible : public QAccessibleWidget {
  public:
    explicit MenuToolButtonAccessible(MenuToolButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    int childCount() const override { return menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && menu() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && menu() && child->object() == menu() ? 0 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = menu() && menu()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << pressAction() << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() || action == showMenuAction()) {
            button()->openMenuLater();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    MenuToolButton* button() const { return static_cast<MenuToolButton*>(widget()); }
    QMenu* menu() const { return button()->actionsMenu(); }
};

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(MenuButton::staticMetaObject.className()) ||
        className == QLatin1String(TabButton::staticMetaObject.className())) {
        return new PageTabAccessible(static_cast<QAbstractButton*>(object));
    }
    if (className == QLatin1String(MenuToolButton::staticMetaObject.className())) {
        return new MenuToolButtonAccessible(static_cast<MenuToolButton*>(object));
    }
    return nullptr;
}

}  // namespace

void installAccessibleControls() {
    // Qt keeps one entry per factory function.
    QAccessible::installFactory(controlFactory);
}

}  // namespace mvapp
