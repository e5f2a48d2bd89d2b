/*
 * Builds the editor's root view as one row: a fixed 200-wide sidebar, a divider, the snippet list
 * column and its own divider (both only on "main"), and a detail area that takes the remaining
 * width. The snippet model, form and banner are not made in the constructor; they are made on the
 * first non-spontaneous show, which then calls rebuildTab. After that, each sidebar click goes
 * through selectMenu to rebuildTab, which deletes the previous tab's panel and list column and
 * asks makePanel for new ones. The model's signals drive showList, showSelectionState and
 * showDetail, and each of these returns early while the widgets it needs are absent.
 */
#include "editor/content_view.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "editor/empty_state_view.hpp"
#include "editor/main_view.hpp"
#include "editor/settings_view.hpp"
#include "editor/snippet_form.hpp"
#include "editor/template_tree_view.hpp"
#include "editor/template_view_model.hpp"
#include "kit/alert_view.hpp"
#include "kit/editor_style.hpp"
#include "kit/sidebar_buttons.hpp"
#include "kit/symbols.hpp"

namespace mvapp {
namespace {

// One sidebar entry: the title shown on the button, the symbol name passed to MenuButton, and the
// key that is stored in selectedMenu_ and tested by rebuildTab and makePanel.
struct SidebarTab {
    const char* title;
    const char* symbol;
    const char* key;
};

// The array order is the sidebar's button order. Any key that makePanel does not test, such as
// "settings", gets a SettingsView.
constexpr SidebarTab kTabs[] = {
    {"Main", "doc.text", "main"},
    {"Clipboard", "clipboard", "clipboard"},
    {"Account and sync", "person.circle", "account"},
    {"Settings", "gearshape", "settings"},
};

// A 1-pixel column painted in the separator colour; the palette's Window colour is only painted
// because autoFillBackground is on.
QFrame* verticalDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, style::separator());
    line->setPalette(p);
    return line;
}

// The application's symbol, drawn in the primary text colour like a template image.
QPixmap statusImage(int size, qreal ratio) {
    // The pixmap holds size*ratio device pixels but draws at size logical pixels; for example, 22
    // at ratio 2 gives a 44x44 buffer shown at 22x22.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/StatusIcon.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // SourceIn keeps the alpha the SVG left and replaces the colour, so the shape takes
    // primaryLabel and the transparent background stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), style::primaryLabel());
    return pixmap;
}

QIcon docSymbol() {
    // Rendered at 44 to match the 44x44 pixmap EmptyStateView draws.
    return symbolIcon(QStringLiteral("doc.text"), style::secondaryLabel(), 44);
}

}  // namespace

// The list divider is added now but hidden. rebuildTab later inserts the list column at the
// divider's index, which gives the order sidebar, divider, list column, list divider, detail.
ContentView::ContentView(EditorContext context, EditorTabPanels panels, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), panels_(std::move(panels)) {
    setAccessibleName(QStringLiteral("Snippets Editor"));
    columns_ = new QHBoxLayout(this);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(0);
    columns_->addWidget(makeSidebar());
    columns_->addWidget(verticalDivider());
    // Kept as the anchor for insertWidget in rebuildTab, and shown only on "main".
    listDivider_ = verticalDivider();
    columns_->addWidget(listDivider_);
    detail_ = new QWidget;
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    // Stretch 1 gives the detail area all the width left over by the fixed-width columns.
    columns_->addWidget(detail_, 1);
    listDivider_->hide();
}

ContentView::~ContentView() {
    // The tab's panel goes first: it may hold models that use the context; then the widgets that
    // observe the snippet model, then the model.
    delete panel_.data();
    // data() is null once a QPointer's widget has been deleted, and deleting null does nothing, so
    // these lines hold whichever tab is selected.
    delete listColumn_.data();
    delete alertView_;
    form_.reset();
    viewModel_.reset();
}

// Each button's click calls selectMenu with its key. The buttons are kept by key so rebuildTab can
// mark the selected one and sidebarButton can look them up.
QWidget* ContentView::makeSidebar() {
    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(200);
    sidebar->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(statusImage(22, devicePixelRatioF()));
    icon->setFixedSize(22, 22);
    header->addWidget(icon);
    auto* name = new QLabel(QStringLiteral("Morvantellix"));
    name->setFont(style::font(style::text::title2, QFont::DemiBold));
    header->addWidget(name);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(16);

    for (const auto& tab : kTabs) {
        auto* button = new MenuButton(QString::fromUtf8(tab.title), QString::fromUtf8(tab.symbol));
        const std::string key = tab.key;
        connect(button, &QAbstractButton::clicked, this, [this, key] { selectMenu(key); });
        sidebarButtons_[key] = button;
        layout->addWidget(button);
    }
    layout->addStretch();

    auto* version = new QLabel(QStringLiteral("Version 1.0"));
    version->setFont(style::font(13));
    QPalette secondary = version->palette();
    secondary.setColor(QPalette::WindowText, style::secondaryLabel());
    version->setPalette(secondary);
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(version);
    return sidebar;
}

// Returns null for an unknown key instead of inserting an entry, as operator[] would.
QAbstractButton* ContentView::sidebarButton(const std::string& key) const {
    const auto it = sidebarButtons_.find(key);
    return it == sidebarButtons_.end() ? nullptr : it->second;
}

void ContentView::selectMenu(const std::string& key) {
    // Clicking the selected tab again does nothing while its panel exists. With no panel yet, the
    // same key still rebuilds.
    if (key == selectedMenu_ && panel_) return;
    selectedMenu_ = key;
    rebuildTab();
}

void ContentView::makeModel() {
    // The model comes first because the form, the banner and the connections all take it. The
    // form's close callback closes the top-level window that holds this view.
    viewModel_ = std::make_unique<TemplateViewModel>(context_.dbPath, context_.scheduler);
    form_ = std::make_unique<SnippetForm>(*viewModel_, context_.scheduler, context_.refreshTriggers,
                                          [this] {
                                              if (QWidget* w = window()) w->close();
                                          });
    alertView_ = new AlertView(detail_, context_.scheduler, [this] { viewModel_->clearAlert(); });
    connect(viewModel_.get(), &TemplateViewModel::alertEventChanged, alertView_,
            [this] { alertView_->setEvent(viewModel_->alertEvent()); });
    // Sets the banner once from the current alert, because the connection above only covers later
    // changes.
    alertView_->setEvent(viewModel_->alertEvent());
    // templatesChanged can switch the list column between the tree and the empty state.
    connect(viewModel_.get(), &TemplateViewModel::templatesChanged, this, &ContentView::showList);
    connect(viewModel_.get(), &TemplateViewModel::selectedTemplateChanged, this,
            &ContentView::showSelectionState);
    connect(form_.get(), &SnippetForm::stateChanged, this, &ContentView::showDetail);
}

void ContentView::rebuildTab() {
    // Every entry in sidebarButtons_ was created as a MenuButton in makeSidebar, and the
    // static_cast depends on that.
    for (auto& [k, button] : sidebarButtons_) {
        static_cast<MenuButton*>(button)->setSelected(k == selectedMenu_);
    }
    // Leaving a tab discards its panel, with whatever it owns.
    delete panel_.data();
    // Deleting the column also destroys its tree, empty state and buttons, and their QPointers
    // then read as null.
    delete listColumn_.data();
    const bool main = selectedMenu_ == "main";
    if (main) {
        // Inserted at the divider's index, so the list column sits between the two dividers.
        columns_->insertWidget(columns_->indexOf(listDivider_), makeListColumn());
        listColumn_->show();
    }
    listDivider_->setVisible(main);
    std::unique_ptr<QWidget> panel = makePanel();
    // A factory that is absent or returns null leaves a plain QWidget. That keeps panel_ non-null
    // after every rebuild, which selectMenu's same-key check relies on.
    if (!panel) panel = std::make_unique<QWidget>();
    // The detail layout's widget takes ownership on addWidget; panel_ only watches the panel and
    // turns null when it is deleted.
    panel_ = panel.release();
    detailLayout_->addWidget(panel_);
    // Shown now, not on the next turn of the loop as a layout would.
    panel_->show();
    // Fills the new column with the tree or the empty state, and picks the stack page; both calls
    // return early on other tabs.
    if (main) {
        showList();
        showDetail();
    }
}

// listColumn_ is set at once. The caller inserts the returned column into the row layout.
QWidget* ContentView::makeListColumn() {
    auto* column = new QWidget;
    column->setFixedWidth(300);
    listColumn_ = column;
    listLayout_ = new QVBoxLayout(column);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 8);
    auto* title = new QLabel(QStringLiteral("Snippets"));
    title->setFont(style::font(style::text::headline + 2, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    addButton_ = new IconButton(QStringLiteral("plus"), QStringLiteral("Add new snippet"));
    deleteButton_ =
        new IconButton(QStringLiteral("minus"), QStringLiteral("Delete selected snippet"));
    header->addWidget(addButton_);
    header->addSpacing(8);
    header->addWidget(deleteButton_);
    listLayout_->addLayout(header);
    connect(addButton_, &QAbstractButton::clicked, this, [this] { form_->addNewSnippet(); });
    connect(deleteButton_, &QAbstractButton::clicked, this,
            [this] { form_->deleteSelectedSnippet(); });
    // Sets the delete button's initial enabled state, because selectedTemplateChanged only reports
    // later changes.
    showSelectionState();
    return column;
}

// The list column shows the list, or its empty state when there are no snippets. The list loads
// the snippets again each time it comes on screen.
void ContentView::showList() {
    // showingList_ stops re-entry: if loadTemplates emits templatesChanged synchronously, the
    // nested showList returns here.
    if (!listColumn_ || !viewModel_ || showingList_) return;
    showingList_ = true;
    // The list comes on screen (it was not there): it reads the store again first.
    if (!treeView_ && !viewModel_->templates().empty()) viewModel_->loadTemplates();
    if (viewModel_->templates().empty()) {
        if (!listEmptyState_) {
            // When the list empties, the tree is destroyed; deleting a null QPointer does nothing.
            delete treeView_.data();
            listEmptyState_ =
                new EmptyStateView(QStringLiteral("No snippets"), docSymbol(),
                                   QStringLiteral("Click the + button to add your first snippet"));
            listLayout_->addWidget(listEmptyState_, 1);
            listEmptyState_->show();
        }
    } else if (!treeView_) {
        // The reverse switch: once templates exist, the empty state is dropped and a tree is built
        // over the model.
        delete listEmptyState_.data();
        treeView_ = new TemplateTreeView(*viewModel_);
        listLayout_->addWidget(treeView_, 1);
        treeView_->show();
    }
    showingList_ = false;
}

// For "main" it builds a stack of two pages: page 0 is the empty state and page 1 is the MainView
// over the form, which exists only when form_ does. showDetail chooses between them.
std::unique_ptr<QWidget> ContentView::makePanel() {
    if (selectedMenu_ == "main") {
        auto stack = std::make_unique<QStackedWidget>();
        stack->addWidget(new EmptyStateView(
            QStringLiteral("No Snippet Selected"), docSymbol(),
            QStringLiteral("Select a snippet from the list or create a new one")));
        if (form_) {
            mainView_ = new MainView(*form_);
            stack->addWidget(mainView_);
        }
        mainStack_ = stack.get();
        return stack;
    }
    if (selectedMenu_ == "clipboard") {
        return panels_.clipboard ? panels_.clipboard(context_) : nullptr;
    }
    if (selectedMenu_ == "account") {
        return panels_.account ? panels_.account(context_) : nullptr;
    }
    return std::make_unique<SettingsView>();
}

MainView* ContentView::mainView() const {
    // Null unless the stack is currently showing the MainView page.
    if (!mainStack_ || !mainView_ || mainStack_->currentWidget() != mainView_) return nullptr;
    return mainView_;
}

void ContentView::showDetail() {
    if (!mainStack_ || !form_ || !mainView_) return;
    // Index 1 is the MainView, because makePanel adds it after the empty state.
    mainStack_->setCurrentIndex(form_->showsEditor() ? 1 : 0);
}

void ContentView::showSelectionState() {
    if (deleteButton_ && viewModel_) {
        // Delete is enabled only while a template is selected.
        deleteButton_->setEnabled(viewModel_->selectedTemplate().has_value());
    }
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a window is restored.
    // Only shows the application causes itself run the setup and the hooks.
    if (event->spontaneous()) return;
    // On the first show, the model and form are made, and rebuildTab then rebuilds the selected
    // tab now that form_ exists.
    if (!viewModel_) {
        makeModel();
        rebuildTab();
    }
    if (panels_.onShown) panels_.onShown(*this, context_);
    if (onShown_) onShown_();
}

}  // namespace mvapp
