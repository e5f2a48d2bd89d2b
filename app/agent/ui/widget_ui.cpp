/*
 * Fills an AgentUi with Qt Widgets implementations: a tray status icon built from the menu
 * entries, alerts run as modal message boxes, re-activation of the active window, and a quit of
 * the Qt event loop.
 */
#include "agent/ui/widget_ui.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "agent/ui/status_icon.hpp"

namespace mvapp {
namespace {

// Answers the index in spec.buttons of the clicked button, or -1 when it is none of them. The
// first button takes the accept role and is the default, and every later one is a reject role, so
// for buttons Save, Cancel a press of Return answers 0.
int runMessageBox(const AlertSpec& spec) {
    QMessageBox box;
    box.setIcon(spec.warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setText(QString::fromStdString(spec.messageText));
    box.setInformativeText(QString::fromStdString(spec.informativeText));
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : spec.buttons) {
        buttons.push_back(
            box.addButton(QString::fromStdString(title),
                          buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.empty()) box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

AgentUi makeWidgetUi() {
    AgentUi ui;
    ui.makeStatusItem = [](const std::vector<MenuEntry>& menu) -> std::shared_ptr<void> {
        return std::make_shared<StatusIcon>(menu);
    };
    ui.runAlert = runMessageBox;
    ui.activateSelf = [] {
        if (QWidget* window = QApplication::activeWindow()) window->activateWindow();
    };
    ui.terminate = [] { QCoreApplication::quit(); };
    return ui;
}

}  // namespace mvapp
