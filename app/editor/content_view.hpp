// ContentView: the root view of the "Snippets Editor" window. A sidebar of four tabs, the snippet
// list column (on the "main" tab only) and the detail area, over which the snippet screen's banner
// lies. It owns the snippet screen's model and form state, made when the view is first shown and
// kept for the window's life. The clipboard and account tabs show panels made by the factories the
// window was given; each panel, like the list column, exists only while its tab is selected.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "editor/main_view.hpp"
#include "editor/template_tree_view.hpp"
#include "kit/editor_context.hpp"
#include "kit/sidebar_buttons.hpp"

class QAbstractButton;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace mvapp {

class AlertView;
class SnippetForm;
class TemplateViewModel;

class ContentView : public QWidget {
  public:
    ContentView(EditorContext context, EditorTabPanels panels, QWidget* parent = nullptr);
    ~ContentView() override;

    // The sidebar tab: "main", "clipboard", "account" or "settings".
    const std::string& selectedMenu() const { return selectedMenu_; }
    void selectMenu(const std::string& key);

    // Runs each time the view is shown (after the panels' own hook).
    void setOnShown(std::function<void()> onShown) { onShown_ = std::move(onShown); }

    // The snippet screen's model and form; null until the view was first shown.
    TemplateViewModel* viewModel() const { return viewModel_.get(); }
    SnippetForm* form() const { return form_.get(); }

    // The panel of the selected tab.
    QWidget* currentPanel() const { return panel_; }
    // The list column and its parts; null unless "main" is selected (the tree also while the
    // list is empty).
    QWidget* listColumn() const { return listColumn_; }
    TemplateTreeView* treeView() const { return treeView_; }
    QWidget* listEmptyState() const { return listEmptyState_; }
    IconButton* addButton() const { return addButton_; }
    IconButton* deleteButton() const { return deleteButton_; }
    // On "main": the form, or null while the detail shows "No Snippet Selected".
    MainView* mainView() const;
    QAbstractButton* sidebarButton(const std::string& key) const;
    AlertView* alertView() const { return alertView_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* makeSidebar();
    void makeModel();
    void rebuildTab();
    QWidget* makeListColumn();
    void showList();
    std::unique_ptr<QWidget> makePanel();
    void showDetail();
    void showSelectionState();

    EditorContext context_;
    EditorTabPanels panels_;
    std::string selectedMenu_ = "main";
    std::function<void()> onShown_;
    std::unique_ptr<TemplateViewModel> viewModel_;
    std::unique_ptr<SnippetForm> form_;
    std::map<std::string, QAbstractButton*> sidebarButtons_;
    QHBoxLayout* columns_ = nullptr;
    QWidget* listDivider_ = nullptr;
    QPointer<QWidget> listColumn_;
    QVBoxLayout* listLayout_ = nullptr;
    QPointer<TemplateTreeView> treeView_;
    QPointer<QWidget> listEmptyState_;
    QPointer<IconButton> addButton_;
    QPointer<IconButton> deleteButton_;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<QStackedWidget> mainStack_;
    QPointer<MainView> mainView_;
    AlertView* alertView_ = nullptr;
    bool showingList_ = false;
};

}  // namespace mvapp
