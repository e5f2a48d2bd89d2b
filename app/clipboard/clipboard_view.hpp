// ClipboardView: the content of the editor's "clipboard" tab. It makes and owns its
// ClipboardViewModel (with the model's own database handles) and draws it: the header with the
// help button and the application filter, the list of records with its paging element or one of
// the two empty states, the help and add-to-snippet sheets, and the model's banner. Everything
// it does is forwarded to the model.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/clipboard_record.hpp"
#include "clipboard/add_to_snippet_view.hpp"
#include "clipboard/clipboard_help_view.hpp"
#include "kit/scheduler.hpp"

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace mvapp {

class AlertView;

class ClipboardListView;
class ClipboardViewModel;

class ClipboardView : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kNoFilter = QStringLiteral("No filter");

    // `dbPath` is the agent's database file; `refreshTriggers` rebuilds the agent's trigger list.
    ClipboardView(Scheduler& scheduler, const std::string& dbPath,
                  std::function<void()> refreshTriggers, QWidget* parent = nullptr);
    ~ClipboardView() override;

    ClipboardViewModel& viewModel() const { return *viewModel_; }

    // The row actions and the sheets' outcomes.
    void beginAddToSnippet(const ClipboardRecord& record);
    void saveSnippet(const QString& groupName, const QString& name, const QString& placeholder);
    void deleteRecord(const ClipboardRecord& record);
    void showHelp();

    // What is on screen (tests, screenshots).
    QComboBox* filterMenu() const { return filter_; }
    QToolButton* helpButton() const { return help_; }
    ClipboardListView* list() const { return list_; }
    bool showsEmptyState() const;
    QString emptyTitle() const;
    QString emptyDescription() const;
    AddToSnippetView* addToSnippetSheet() const { return addToSnippet_; }
    ClipboardHelpView* helpSheet() const { return helpSheet_; }
    AlertView* alertView() const { return alert_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void recordsChanged();
    void pagingChanged();
    void rebuildFilterMenu();
    void updateEmptyState(bool empty);
    void filterChosen(int index);
    void closeAddToSnippet();
    void closeHelp();

    std::unique_ptr<ClipboardViewModel> viewModel_;
    std::string snippetSourceText_;
    QToolButton* help_ = nullptr;
    QComboBox* filter_ = nullptr;
    QStackedWidget* content_ = nullptr;
    ClipboardListView* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    AlertView* alert_ = nullptr;
    QPointer<AddToSnippetView> addToSnippet_;
    QPointer<ClipboardHelpView> helpSheet_;
    // What the filter menu was last built from.
    bool menuBuilt_ = false;
    std::vector<std::string> menuApps_;
    std::optional<std::string> menuFilter_;
};

}  // namespace mvapp
