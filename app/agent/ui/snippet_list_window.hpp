// A small snippet overlay: the names of the snippets in a list at the mouse; Return picks the
// selected one, Escape closes. It stands in until the full overlay window takes its place.
#pragma once

#include <QListWidget>
#include <QWidget>

#include "agent/agent_ui.hpp"

namespace mvapp {

class SnippetListWindow : public QWidget, public Overlay {
  public:
    explicit SnippetListWindow(SnippetOverlayRequest request);
    void close() override;
    QListWidget* list() { return list_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void pick();

    SnippetOverlayRequest request_;
    QListWidget* list_;
    bool closed_ = false;
};

}  // namespace mvapp
