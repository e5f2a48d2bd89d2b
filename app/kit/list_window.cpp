/*
 * Builds the floating list window. setupUI runs the derived window's buildContent, which lays out
 * the list with setupList, before the model makes its first selection; openOverlay then shows the
 * window and wraps it in an Overlay. Selection flows both ways: view clicks reach the model
 * through selectRow, and the model's selectionChanged comes back through applySelection, with
 * syncingSelection_ stopping the echo. Keys go to the model through windowKeyDown.
 */
#include "kit/list_window.hpp"

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "kit/hud.hpp"
#include "kit/placement.hpp"

namespace mvapp {

namespace {

// Owns the window for the agent; closing the overlay closes the window, whose closeEvent in turn
// runs the model's close.
class ListOverlay : public Overlay {
  public:
    explicit ListOverlay(std::unique_ptr<ListWindow> window) : window_(std::move(window)) {}
    void close() override { window_->close(); }

  private:
    std::unique_ptr<ListWindow> window_;
};

}  // namespace

ListWindow::ListWindow(std::unique_ptr<ListModel> model, const QRect& frame)
    : PanelWindow(frame), model_(std::move(model)), tableView_(this) {
    setFocusPolicy(Qt::StrongFocus);
    connect(model_.get(), &ListModel::selectionChanged, this, &ListWindow::applySelection);
    connect(model_.get(), &ListModel::scrollToRowRequested, this,
            [this](int row) { tableView_.scrollTo(model_->index(row)); });
}

ListWindow::~ListWindow() {
    // The view goes before the model it shows.
    tableView_.setModel(nullptr);
}

void ListWindow::setupUI() {
    buildContent();
    // Runs after buildContent, so the view already shows the model when the first selection is
    // applied to it.
    model_->setup();
    // The window itself takes the keyboard once it is shown.
    hud::focusOnNextTurn(*this);
}

void ListWindow::present() {
    hud::presentWithKeyboard(*this);
}

void ListWindow::setupList(QAbstractItemDelegate& rows, const ListLook& look) {
    setAccessibleName(look.windowName);
    tableView_.setAccessibleName(look.listName);
    // Leaves 8-pixel margins at the left, right and bottom: a 400×300 window with top 40 gets a
    // list at (8, 40) of 384×252.
    tableView_.setGeometry(8, look.top, width() - 16, height() - look.top - 8);
    tableView_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_.setFrameShape(QFrame::NoFrame);
    tableView_.setFocusPolicy(Qt::NoFocus);
    tableView_.setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (look.uniformRows) {
        tableView_.setUniformItemSizes(true);
        tableView_.setMouseTracking(false);
    }
    tableView_.viewport()->setAutoFillBackground(false);
    tableView_.setStyleSheet(
        QStringLiteral("QListView { background: transparent; border: none; outline: none; }") +
        panelScrollBarStyle());
    // After what the overlay puts above it, for a screen reader too, as the list is built last.
    tableView_.raise();
    tableView_.setItemDelegate(&rows);
    tableView_.setModel(model_.get());
    // A click selects its row; a click beside the rows is the model's to judge.
    connect(tableView_.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Ignores a change that applySelection made itself, so the model is not told back about
        // its own selection.
        if (syncingSelection_) return;
        const QModelIndexList selected = tableView_.selectionModel()->selectedRows();
        // An empty selection sends -1, which the base selectRow ignores.
        model_->selectRow(selected.isEmpty() ? -1 : selected.front().row());
    });
    connect(&tableView_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // An invalid index sends -1, which makes itemSelected fall back to the selected row.
        model_->itemSelected(index.isValid() ? index.row() : -1);
    });
}

void ListWindow::keyPressEvent(QKeyEvent* event) {
    if (!model_->windowKeyDown(overlayKeyOf(*event))) QWidget::keyPressEvent(event);
}

void ListWindow::closeEvent(QCloseEvent* event) {
    model_->close();
    QWidget::closeEvent(event);
}

void ListWindow::applySelection(int row) {
    QItemSelectionModel* selection = tableView_.selectionModel();
    if (!selection) return;
    syncingSelection_ = true;
    if (row < 0) {
        selection->clear();
    } else {
        // ClearAndSelect moves the current row and leaves it as the only selected one.
        selection->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    }
    syncingSelection_ = false;
}

void paintRowHighlight(QPainter& painter, const QRect& row) {
    QPainterPath path;
    // Insets 8 px left and right and 2 px top and bottom, with 6 px corners: a 300×24 row gets a
    // 284×20 highlight.
    path.addRoundedRect(QRectF(row).adjusted(8, 2, -8, -2), 6, 6);
    painter.fillPath(path, QColor(255, 255, 255, 38));
}

QRect overlayFrame(const Rect& frame) {
    // Rounds each coordinate to the nearest integer (x 10.5 becomes 11), then keeps the frame on
    // the screen under the mouse rather than on the screen of the asked position.
    const QRect asked(
        static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
        static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
    return keepWithin(asked, availableAreaAt(QCursor::pos()));
}

std::unique_ptr<Overlay> openOverlay(std::unique_ptr<ListWindow> window) {
    window->setupUI();
    window->present();
    return std::make_unique<ListOverlay>(std::move(window));
}

}  // namespace mvapp
