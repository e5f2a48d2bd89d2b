// The controls of a window that a screen reader could not name: every visible widget a user acts
// on or reads (the window itself, fields, lists, buttons, combo boxes, text views) whose
// accessible name is empty. Header only: the widget tests include it directly.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>
#include <string>
#include <vector>

namespace mvtest {

inline std::vector<std::string> unnamedControls(QWidget& window) {
    std::vector<QWidget*> controls{&window};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QTextEdit*>(w)) {
            controls.push_back(w);
        }
    }
    std::vector<std::string> unnamed;
    for (QWidget* w : controls) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).isEmpty()) {
            unnamed.push_back(w->metaObject()->className());
        }
    }
    return unnamed;
}

}  // namespace mvtest
