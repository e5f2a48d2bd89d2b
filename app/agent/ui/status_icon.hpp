// The status icon in the system tray with the agent's menu.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

#include "kit/agent_ui.hpp"

namespace mvapp {

class StatusIcon {
  public:
    explicit StatusIcon(const std::vector<MenuEntry>& entries);
    QMenu* menu() { return menu_.get(); }

    // "StatusIcon": the monochrome icon drawn from the application's resources.
    static QIcon icon();

  private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // Runs the menu's shortcuts (Ctrl+Q) whenever one of the agent's windows has the keyboard.
    std::unique_ptr<QObject> shortcuts_;
};

}  // namespace mvapp
