/*
 * Builds and drives the clipboard tab. The constructor lays out a header with the help button and
 * the application filter, a stack holding the record list and the empty state, and a banner, then
 * ties the view model's signals to recordsChanged and pagingChanged, which redraw from the model's
 * state. Row actions and sheet outcomes go to the model. The add-to-snippet and help sheets are
 * held by QPointer and closed through closeAddToSnippet and closeHelp. The destructor removes the
 * widgets that use the model itself, because viewModel_ is destroyed after the destructor body and
 * before QWidget deletes the children.
 */
#include "clipboard/clipboard_view.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "clipboard/add_to_snippet_view.hpp"
#include "clipboard/clipboard_help_view.hpp"
#include "clipboard/clipboard_list_view.hpp"
#include "clipboard/clipboard_view_model.hpp"
#include "kit/alert_view.hpp"
#include "kit/editor_style.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

// Plain text only, so a title or an application name is never read as rich text; the colour is set
// through the palette's WindowText role.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

}  // namespace

ClipboardView::ClipboardView(Scheduler& scheduler, const std::string& dbPath,
                             std::function<void()> refreshTriggers, QWidget* parent)
    : QWidget(parent),
      viewModel_(
          std::make_unique<ClipboardViewModel>(scheduler, dbPath, std::move(refreshTriggers))) {
    setAccessibleName(QStringLiteral("Clipboard history"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, help, filter.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 16, 24, 16);
    header->addWidget(label(QStringLiteral("Clipboard history"),
                            style::font(style::text::title, QFont::Bold), style::primaryLabel(),
                            this));
    help_ = new QToolButton(this);
    help_->setIcon(symbolIcon(QStringLiteral("questionmark.circle"), style::secondaryLabel(), 18));
    help_->setIconSize(QSize(18, 18));
    help_->setAutoRaise(true);
    help_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    help_->setCursor(Qt::PointingHandCursor);
    help_->setToolTip(QStringLiteral("How to use clipboard history"));
    help_->setAccessibleName(QStringLiteral("How to use clipboard history"));
    connect(help_, &QToolButton::clicked, this, &ClipboardView::showHelp);
    header->addWidget(help_);
    header->addStretch(1);
    filter_ = new QComboBox(this);
    filter_->setFixedWidth(160);
    filter_->setAccessibleName(QStringLiteral("Filter by app"));
    filter_->setToolTip(QStringLiteral("Filter by app"));
    connect(filter_, &QComboBox::activated, this, &ClipboardView::filterChosen);
    header->addWidget(filter_);
    column->addLayout(header);

    // Content: the list, or the empty state.
    content_ = new QStackedWidget(this);
    // The four actions, in order: add to snippet, copy back to the clipboard, delete, and ask the
    // model for the next page.
    list_ = new ClipboardListView(
        ClipboardListView::Actions{
            [this](const ClipboardRecord& r) { beginAddToSnippet(r); },
            [this](const ClipboardRecord& r) { viewModel_->copyToClipboard(r); },
            [this](const ClipboardRecord& r) { deleteRecord(r); },
            [this] { viewModel_->loadMore(); }},
        content_);
    content_->addWidget(list_);

    empty_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* symbol = new QLabel(empty_);
    symbol->setPixmap(symbolPixmap(QStringLiteral("clipboard"), style::secondaryLabel(), 44,
                                   devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    emptyTitle_ =
        label({}, style::font(style::text::title2, QFont::Bold), style::primaryLabel(), empty_);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyDescription_ = label({}, style::font(style::text::body), style::secondaryLabel(), empty_);
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyDescription_->setWordWrap(true);
    emptyColumn->addWidget(emptyDescription_);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    column->addWidget(content_, 1);

    // The model's banner over everything.
    ClipboardViewModel* model = viewModel_.get();
    // Dismissing the banner clears the model's event; alertEventChanged then hands the current
    // event, possibly none, back to the banner.
    alert_ = new AlertView(this, scheduler, [model] { model->setAlertEvent(std::nullopt); });
    connect(model, &ClipboardViewModel::alertEventChanged, alert_,
            [this] { alert_->setEvent(viewModel_->alertEvent()); });
    connect(model, &ClipboardViewModel::recordsChanged, this, &ClipboardView::recordsChanged);
    // A filter change redraws like a records change, since the shown indices and the empty-state
    // texts depend on it.
    connect(model, &ClipboardViewModel::selectedAppFilterChanged, this,
            &ClipboardView::recordsChanged);
    connect(model, &ClipboardViewModel::pagingChanged, this, &ClipboardView::pagingChanged);
    // Draws the starting state before any signal arrives, so an empty model shows the empty state
    // at once.
    recordsChanged();
    pagingChanged();
}

ClipboardView::~ClipboardView() {
    // The sheets are the window's children: they go with the screen. The banner and the list
    // refer to the model, so they go before it.
    delete addToSnippet_.data();
    delete helpSheet_.data();
    delete alert_;
    delete content_;
}

void ClipboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows made by the program reload the history; spontaneous shows from the window system
    // keep the list as it is.
    if (!event->spontaneous()) viewModel_->reload();
}

void ClipboardView::recordsChanged() {
    // The list gets a pointer to the model's own vector plus the indices to show; `empty` is taken
    // before `shown` is moved away.
    std::vector<size_t> shown = viewModel_->filteredIndices();
    const bool empty = shown.empty();
    list_->setRecords(&viewModel_->records(), std::move(shown));
    rebuildFilterMenu();
    updateEmptyState(empty);
}

void ClipboardView::pagingChanged() {
    using Paging = ClipboardListView::Paging;
    // A page being read shows the spinner; otherwise a possible further page shows the trigger,
    // else nothing.
    list_->setPaging(viewModel_->isLoadingMore() ? Paging::spinner
                     : viewModel_->hasMore()     ? Paging::trigger
                                                 : Paging::none);
}

void ClipboardView::rebuildFilterMenu() {
    std::vector<std::string> apps = viewModel_->availableApps();
    // When the applications and the selection are unchanged, the popup is not cleared and
    // refilled, so a page that brings no new application leaves it untouched.
    if (menuBuilt_ && apps == menuApps_ && viewModel_->selectedAppFilter() == menuFilter_) return;
    menuBuilt_ = true;
    menuApps_ = apps;
    menuFilter_ = viewModel_->selectedAppFilter();
    // The combo box's signals stay blocked while it is refilled, so clearing it and setting the
    // index do not reach filterChosen.
    const QSignalBlocker block(filter_);
    filter_->clear();
    filter_->addItem(kNoFilter);
    if (!apps.empty()) {
        // The separator takes index 1, so application entries start at index 2, which the search
        // below relies on.
        filter_->insertSeparator(1);
        for (const std::string& app : apps) filter_->addItem(QString::fromStdString(app));
    }
    const auto& selected = viewModel_->selectedAppFilter();
    if (!selected) {
        filter_->setCurrentIndex(0);
        return;
    }
    // A selected application absent from the loaded records stays -1: for example, filter "Mail"
    // after a reload with no Mail records leaves no entry current.
    int current = -1;
    for (int i = 2; i < filter_->count(); ++i) {
        if (filter_->itemText(i).toStdString() == *selected) {
            current = i;
            break;
        }
    }
    filter_->setCurrentIndex(current);
}

void ClipboardView::filterChosen(int index) {
    const QString title = filter_->itemText(index);
    // An application named "No filter" cannot be told from the entry: choosing it clears.
    if (title == kNoFilter) {
        viewModel_->setSelectedAppFilter(std::nullopt);
    } else {
        viewModel_->setSelectedAppFilter(title.toStdString());
    }
}

void ClipboardView::updateEmptyState(bool empty) {
    // The list is cast to QWidget so both arms of the conditional have one type.
    content_->setCurrentWidget(empty ? empty_ : static_cast<QWidget*>(list_));
    // The texts tell apart an empty history from an empty result of the filter.
    if (viewModel_->selectedAppFilter()) {
        emptyTitle_->setText(QStringLiteral("No records for this app"));
        emptyDescription_->setText(QStringLiteral("Try selecting a different filter"));
    } else {
        emptyTitle_->setText(QStringLiteral("No clipboard history"));
        emptyDescription_->setText(QStringLiteral("Copied text will appear here automatically"));
    }
}

bool ClipboardView::showsEmptyState() const {
    return content_->currentWidget() == empty_;
}

QString ClipboardView::emptyTitle() const {
    return emptyTitle_->text();
}

QString ClipboardView::emptyDescription() const {
    return emptyDescription_->text();
}

void ClipboardView::beginAddToSnippet(const ClipboardRecord& record) {
    // A sheet still open is closed first, so at most one add-to-snippet sheet exists.
    closeAddToSnippet();
    // The text is kept here, so saving uses it even if the model's list is replaced while the
    // sheet is open.
    snippetSourceText_ = record.text;
    addToSnippet_ = new AddToSnippetView(
        snippetSourceText_,
        [this](const QString& group, const QString& name, const QString& placeholder) {
            saveSnippet(group, name, placeholder);
        },
        [this] { closeAddToSnippet(); }, this);
    addToSnippet_->open();
}

void ClipboardView::saveSnippet(const QString& groupName, const QString& name,
                                const QString& placeholder) {
    if (!viewModel_->saveAsSnippet(groupName.toStdString(), name.toStdString(),
                                   placeholder.toStdString(), snippetSourceText_))
        return;  // the model's error banner is up; the sheet stays with its texts
    // Reached only after a successful save; the sheet closes before the success banner appears.
    closeAddToSnippet();
    viewModel_->showSuccess("Snippet saved successfully", 3.0);
}

void ClipboardView::closeAddToSnippet() {
    if (!addToSnippet_) return;
    AddToSnippetView* sheet = addToSnippet_;
    // The pointer is cleared before hiding, so a call made while hiding finds no sheet;
    // deleteLater waits until the current event, which may come from the sheet's own button, has
    // finished.
    addToSnippet_.clear();
    sheet->hide();
    sheet->deleteLater();
}

void ClipboardView::deleteRecord(const ClipboardRecord& record) {
    // The model removes the rows and emits recordsChanged itself; a failure shows as its error
    // banner.
    viewModel_->deleteRecord(record);
}

void ClipboardView::showHelp() {
    // A second press while help is open does nothing.
    if (helpSheet_) return;
    helpSheet_ = new ClipboardHelpView([this] { closeHelp(); }, this);
    helpSheet_->open();
}

void ClipboardView::closeHelp() {
    if (!helpSheet_) return;
    ClipboardHelpView* sheet = helpSheet_;
    // Cleared before hiding for the same reason as in closeAddToSnippet; deletion is likewise
    // deferred.
    helpSheet_.clear();
    sheet->hide();
    sheet->deleteLater();
}

}  // namespace mvapp
