#include "overlay_window.hpp"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "kit/hud.hpp"
#include "kit/placement.hpp"
#include "kit/settings_manager.hpp"

namespace mvapp {

namespace {

QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

// ---- CustomSearchField

void CustomSearchField::keyPressEvent(QKeyEvent* event) {
    if (!overlayWindow || !overlayWindow->searchFieldKeyPressed(*event))
        QLineEdit::keyPressEvent(event);
}

// ---- CustomTableRowView

void CustomTableRowView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;

    if (option.state & QStyle::State_Selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row).adjusted(8, 2, -8, -2), 6, 6);
        painter->fillPath(path, QColor(255, 255, 255, 38));
    }

    // The content: 56 high, centred in the row with its spacing.
    const QRect cell(row.x(), row.y() + kRowSpacing / 2, row.width(), kRowHeight);
    const int w = cell.width();

    const QFont nameFont = pixelFont(13, QFont::Medium);
    const QRect nameRect(cell.x() + 16, cell.y() + 12, w - 32, 18);
    painter->setFont(nameFont);
    painter->setPen(Qt::white);
    painter->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(index.data(OverlayModel::NameRole).toString(),
                                          Qt::ElideRight, nameRect.width()));

    if (showDescription_ && showDescription_()) {
        const QFont descriptionFont = pixelFont(11);
        const QRect descriptionRect(cell.x() + 16, cell.y() + 32, w - 32, 16);
        painter->setFont(descriptionFont);
        painter->setPen(QColor(255, 255, 255, 153));
        painter->drawText(descriptionRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(descriptionFont)
                              .elidedText(index.data(OverlayModel::DescriptionRole).toString(),
                                          Qt::ElideRight, descriptionRect.width()));
    }
    painter->restore();
}

QSize CustomTableRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight + kRowSpacing);
}

// ---- OverlayWindow

OverlayWindow::OverlayWindow(Scheduler& scheduler, std::vector<Template> templates,
                             std::function<void(const Template&)> onSelect,
                             std::function<void()> onClose, const QRect& frame)
    : model_(scheduler, std::move(templates), std::move(onSelect), std::move(onClose)),
      rowDelegate_([] { return SettingsManager::shared().showDescription(); }),
      searchField_(this),
      tableView_(this),
      frame_(frame) {
    hud::makeFloatingPanel(*this);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(frame);
    model_.setDocumentationEnabled([] { return SettingsManager::shared().showDocumentation(); });
    connect(&model_, &OverlayModel::selectionChanged, this, &OverlayWindow::applySelection);
    connect(&model_, &OverlayModel::scrollToRowRequested, this,
            [this](int row) { tableView_.scrollTo(model_.index(row)); });
    connect(&model_, &OverlayModel::popoverOpened, this, &OverlayWindow::openPopover);
    connect(&model_, &OverlayModel::popoverClosed, this, &OverlayWindow::closePopover);
}

OverlayWindow::~OverlayWindow() {
    // The view and the field go before the model they show.
    tableView_.setModel(nullptr);
    closePopover();
}

void OverlayWindow::setupUI() {
    const int w = width();
    const int h = height();

    searchField_.setGeometry(16, 24, w - 32, 32);
    searchField_.setPlaceholderText(QStringLiteral("Search snippets..."));
    searchField_.setAccessibleName(searchField_.placeholderText());
    searchField_.setFont(pixelFont(14));
    searchField_.setAttribute(Qt::WA_MacShowFocusRect, false);
    searchField_.setFrame(false);
    searchField_.setStyleSheet(QStringLiteral(
        "QLineEdit { background: rgba(255, 255, 255, 38); color: white; border: none;"
        " border-radius: 8px; padding: 0 10px; selection-background-color: rgba(88, 166, 255, 140);"
        " selection-color: white; }"));
    QPalette fieldPalette = searchField_.palette();
    fieldPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    fieldPalette.setColor(QPalette::Text, Qt::white);
    searchField_.setPalette(fieldPalette);
    searchField_.overlayWindow = this;
    connect(&searchField_, &QLineEdit::textChanged, this, &OverlayWindow::filterTemplates);

    setAccessibleName(QStringLiteral("Snippet overlay"));
    tableView_.setAccessibleName(QStringLiteral("Snippets"));
    tableView_.setGeometry(8, 64, w - 16, h - 72);
    tableView_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_.setFrameShape(QFrame::NoFrame);
    tableView_.setFocusPolicy(Qt::NoFocus);
    tableView_.setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_.setUniformItemSizes(true);
    tableView_.setMouseTracking(false);
    tableView_.viewport()->setAutoFillBackground(false);
    tableView_.setStyleSheet(QStringLiteral(
        "QListView { background: transparent; border: none; outline: none; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 2px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    tableView_.setItemDelegate(&rowDelegate_);
    tableView_.setModel(&model_);
    // A click selects its row; a click beside the rows leaves nothing selected.
    connect(tableView_.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncingSelection_) return;
        const QModelIndexList rows = tableView_.selectionModel()->selectedRows();
        model_.selectRow(rows.isEmpty() ? -1 : rows.front().row());
    });
    connect(&tableView_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { itemSelected(index.isValid() ? index.row() : -1); });

    model_.setup();

    // The window itself takes the keyboard once it is shown.
    hud::focusOnNextTurn(*this);
}

void OverlayWindow::present() {
    hud::presentWithKeyboard(*this);
}

void OverlayWindow::keyPressEvent(QKeyEvent* event) {
    if (!model_.windowKeyDown(overlayKeyOf(*event))) QWidget::keyPressEvent(event);
}

bool OverlayWindow::searchFieldKeyPressed(const QKeyEvent& event) {
    return model_.searchFieldKeyDown(overlayKeyOf(event));
}

void OverlayWindow::closeEvent(QCloseEvent* event) {
    model_.close();
    QWidget::closeEvent(event);
}

void OverlayWindow::paintEvent(QPaintEvent*) {
    hud::paintPanel(*this);
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    hud::updatePanelShape(*this);
}

void OverlayWindow::applySelection(int row) {
    QItemSelectionModel* selection = tableView_.selectionModel();
    if (!selection) return;
    syncingSelection_ = true;
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex index = model_.index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    syncingSelection_ = false;
}

void OverlayWindow::openPopover(int row) {
    // Beside the row, kept on the overlay's screen. The row's place on the screen comes from
    // where the window was put, not from where the window system last reported it: openbox
    // first reports a window it has just shown at the place of the frame it wraps it in, before
    // it moves that frame there, and a popover placed from that would cover the search field.
    const QRect rowInView = tableView_.visualRect(model_.index(row));
    const QRect rowOnScreen(
        tableView_.viewport()->mapTo(this, rowInView.topLeft()) + frame_.topLeft(),
        rowInView.size());
    const QRect frame = popoverBesideRow(
        rowOnScreen, frame_, QSize(DetailPopoverWindow::kWidth, DetailPopoverWindow::kHeight),
        availableAreaAt(frame_.center()));
    detailPopover_ = std::make_unique<DetailPopoverWindow>(frame);
    detailPopover_->setup(model_.filteredTemplates()[static_cast<size_t>(row)]);
    detailPopover_->show();
}

void OverlayWindow::closePopover() {
    if (!detailPopover_) return;
    detailPopover_->close();
    detailPopover_.reset();
}

}  // namespace mvapp
