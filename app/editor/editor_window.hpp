// The "Snippets Editor" window: 1200 x 800 (at least 1000 x 600), centred, on the dark palette
// (which its sheets, menus, drop-down lists and message boxes share), holding one ContentView for
// its whole life. The agent makes a new one each time the editor is
// opened and releases it when the user closes it.
#pragma once

#include <QWidget>
#include <functional>

#include "kit/agent_ui.hpp"
#include "kit/editor_context.hpp"

namespace mvapp {

class ContentView;

class EditorWindowWidget : public QWidget, public EditorWindow {
  public:
    EditorWindowWidget(EditorWindowRequest request, Scheduler& scheduler, EditorTabPanels panels);
    bool isVisible() const override { return QWidget::isVisible(); }
    void bringToFront() override;
    ContentView& contentView() const { return *contentView_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> onClosed_;
    ContentView* contentView_;
};

// The agent's editor-window factory (AgentUi::makeEditorWindow) with these tab panels.
std::function<std::unique_ptr<EditorWindow>(EditorWindowRequest)> editorWindowFactory(
    Scheduler& scheduler, EditorTabPanels panels);

}  // namespace mvapp
