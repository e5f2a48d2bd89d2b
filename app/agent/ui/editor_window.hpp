// The "Snippets Editor" window. Empty for now: the editor's screens move in with their views.
#pragma once

#include <QWidget>
#include <functional>

#include "agent/agent_ui.hpp"

namespace mvapp {

class EditorWindowWidget : public QWidget, public EditorWindow {
  public:
    explicit EditorWindowWidget(std::function<void()> onClosed);
    bool isVisible() const override { return QWidget::isVisible(); }
    void bringToFront() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> onClosed_;
};

}  // namespace mvapp
