// ContentView: the root view of the "Snippets Editor" window. A sidebar of four tabs, the snippet
// list column (on the "main" tab only) and the detail area. The clipboard and account tabs show
// panels made by the factories the window was given; each panel exists only while its tab is
// selected.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "editor/editor_context.hpp"

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace mvapp {

class ContentView : public QWidget {
  public:
    ContentView(EditorContext context, EditorTabPanels panels, QWidget* parent = nullptr);
    ~ContentView() override;

    // The sidebar tab: "main", "clipboard", "account" or "settings".
    const std::string& selectedMenu() const { return selectedMenu_; }
    void selectMenu(const std::string& key);

    // Runs each time the view is shown (after the panels' own hook).
    void setOnShown(std::function<void()> onShown) { onShown_ = std::move(onShown); }

    // The panel of the selected tab (the snippet form or its empty state on "main").
    QWidget* currentPanel() const { return panel_; }
    // The list column; null unless "main" is selected.
    QWidget* listColumn() const { return listColumn_; }
    QAbstractButton* sidebarButton(const std::string& key) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makeSidebar();
    void rebuildTab();
    std::unique_ptr<QWidget> makePanel();

    EditorContext context_;
    EditorTabPanels panels_;
    std::string selectedMenu_ = "main";
    std::function<void()> onShown_;
    std::map<std::string, QAbstractButton*> sidebarButtons_;
    QHBoxLayout* columns_ = nullptr;
    QWidget* listDivider_ = nullptr;
    QPointer<QWidget> listColumn_;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QPointer<QWidget> panel_;
};

}  // namespace mvapp
