/*
 * Shows the shown records through a small pool of reused row widgets. Setting records or paging,
 * resizing and scrolling each recompute the scroll range, then call layoutRows. layoutRows binds
 * pooled rows to the positions in view, places the spinner and checks whether the paging strip is
 * in view. Rows already showing the same record id in the current generation are only moved, not
 * bound again.
 */
#include "clipboard/clipboard_list_view.hpp"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "clipboard/clipboard_item_row.hpp"
#include "kit/spinner.hpp"

namespace mvapp {

ClipboardListView::ClipboardListView(Actions actions, QWidget* parent)
    : QAbstractScrollArea(parent), actions_(std::move(actions)) {
    setFrameShape(QFrame::NoFrame);
    // An always-on bar keeps the viewport width fixed however tall the content grows, so row
    // widths do not change as records arrive.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setAccessibleName(QStringLiteral("Clipboard history"));
    setAccessibleName(QStringLiteral("Clipboard history"));
    spinner_ = new Spinner(16, viewport());
    spinner_->hide();
}

ClipboardListView::~ClipboardListView() = default;

void ClipboardListView::setRecords(const std::vector<ClipboardRecord>* records,
                                   std::vector<size_t> shown) {
    records_ = records;
    shown_ = std::move(shown);
    // Bumping the generation makes every pooled row bind again on the next layout, even one whose
    // record id is unchanged, since the vector may now hold different data.
    ++generation_;
    updateScrollRange();
    layoutRows();
}

void ClipboardListView::setPaging(Paging paging) {
    // An unchanged paging state returns early, without a new scroll range or layout.
    if (paging_ == paging) return;
    paging_ = paging;
    updateScrollRange();
    layoutRows();
}

const ClipboardRecord* ClipboardListView::recordAt(size_t position) const {
    // Yields null when no records are set, when the position is past the shown list, or when the
    // shown index is outside the records vector.
    if (records_ == nullptr || position >= shown_.size()) return nullptr;
    const size_t index = shown_[position];
    return index < records_->size() ? &(*records_)[index] : nullptr;
}

int ClipboardListView::contentHeight() const {
    const int n = static_cast<int>(shown_.size());
    // Example: 3 rows with the trigger give 3 row heights plus 2 gaps of 10, then 10 more before
    // the 1 px strip, plus the two 16 px margins. That is 3 row heights + 20 + 10 + 1 + 32.
    int items = n * ClipboardItemRow::kHeight + std::max(0, n - 1) * kSpacing;
    int paging = paging_ == Paging::spinner ? kSpinnerHeight : paging_ == Paging::trigger ? 1 : 0;
    if (paging > 0 && n > 0) items += kSpacing;
    return kEndMargin + items + paging + kEndMargin;
}

void ClipboardListView::updateScrollRange() {
    const int visible = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible);
    // Content shorter than the viewport gives the range 0..0, so the list cannot scroll.
    bar->setRange(0, std::max(0, contentHeight() - visible));
}

void ClipboardListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void ClipboardListView::scrollContentsBy(int dx, int dy) {
    // The rows move with the pixels already drawn; only the strip scrolled into view and the
    // rows given another record are painted again.
    viewport()->scroll(dx, dy);
    layoutRows();
}

QPixmap ClipboardListView::iconFor(const ClipboardRecord& record) {
    if (record.appIcon.empty()) return {};
    const QString key = QString::fromStdString(record.appIcon);
    if (QPixmap* cached = icons_.object(key)) return *cached;
    QPixmap icon = ClipboardItemRow::decodeIcon(record.appIcon);
    icons_.insert(key, new QPixmap(icon));
    return icon;
}

void ClipboardListView::layoutRows() {
    const int scroll = verticalScrollBar()->value();
    const int visible = viewport()->height();
    const int width = viewport()->width() - 2 * kSideMargin;
    const int pitch = ClipboardItemRow::kHeight + kSpacing;
    const int n = static_cast<int>(shown_.size());

    // Rows that reach into the view: first..last.
    int first = std::max(0, (scroll - kEndMargin) / pitch);
    // Integer division rounds toward zero, hence the clamps. With no rows, last is -1 and needed
    // comes out 0, so every pooled row is hidden.
    int last = std::min(n - 1, (scroll + visible - kEndMargin) / pitch);
    const int needed = n == 0 ? 0 : std::max(0, last - first + 1);
    // The pool only grows. Each new row's slot index is fixed in its lambdas, and actOn looks up
    // whatever record that slot shows when clicked.
    while (static_cast<int>(pool_.size()) < needed) {
        const size_t slot = pool_.size();
        pool_.push_back(new ClipboardItemRow(
            ClipboardItemRow::Actions{[this, slot] { actOn(slot, &Actions::onAddToSnippet); },
                                      [this, slot] { actOn(slot, &Actions::onSaveToClipboard); },
                                      [this, slot] { actOn(slot, &Actions::onDelete); }},
            viewport()));
        // A new row's generation 0 never matches generation_, which starts at 1 and only grows, so
        // its first use always binds a record.
        bound_.push_back(0);
    }
    for (size_t i = 0; i < pool_.size(); ++i) {
        ClipboardItemRow* row = pool_[i];
        const int position = first + static_cast<int>(i);
        const ClipboardRecord* record =
            static_cast<int>(i) < needed ? recordAt(static_cast<size_t>(position)) : nullptr;
        if (record == nullptr) {
            row->hide();
            continue;
        }
        // Rebound when it shows another record, or the records were given anew.
        if (bound_[i] != generation_ || row->recordId() != record->id) {
            row->setRecord(*record, iconFor(*record));
            bound_[i] = generation_;
        }
        // The row's top in viewport coordinates is 16 + position × pitch − scroll.
        row->setGeometry(kSideMargin, kEndMargin + position * pitch - scroll, width,
                         ClipboardItemRow::kHeight);
        row->show();
    }

    if (paging_ == Paging::spinner && n > 0) {
        const int top = kEndMargin + n * pitch;
        // The spinner's top sits 8 px below the gap after the last row, matching the 8 px padding
        // counted in kSpinnerHeight, and is centred horizontally.
        spinner_->move((viewport()->width() - spinner_->width()) / 2, top + 8 - scroll);
        spinner_->show();
    } else {
        spinner_->hide();
    }
    checkPagingInView();
}

void ClipboardListView::checkPagingInView() {
    if (paging_ != Paging::trigger || shown_.empty() || !isVisible()) return;
    const int top =
        kEndMargin + static_cast<int>(shown_.size()) * (ClipboardItemRow::kHeight + kSpacing);
    const int scroll = verticalScrollBar()->value();
    // The strip's top, in content coordinates, is compared with the bottom edge of the view.
    if (top <= scroll + viewport()->height() && actions_.onLoadMore) {
        // Asked after this layout: the model's answer may lay the list out again.
        QTimer::singleShot(0, this, [this] {
            // Paging is checked again when the timer fires, because a setPaging in between may
            // have ended the trigger. The timer is bound to this view, so it does not fire after
            // the view is destroyed.
            if (paging_ == Paging::trigger && actions_.onLoadMore) actions_.onLoadMore();
        });
    }
}

void ClipboardListView::actOn(size_t slot,
                              std::function<void(const ClipboardRecord&)> Actions::*action) {
    // The row's record id is searched among the shown records. An id no longer shown does nothing,
    // and with duplicate ids the first match is used.
    if (slot >= pool_.size() || !(actions_.*action)) return;
    const std::string id = pool_[slot]->recordId();
    for (size_t i = 0; i < shown_.size(); ++i) {
        const ClipboardRecord* record = recordAt(i);
        if (record != nullptr && record->id == id) {
            const ClipboardRecord copy = *record;  // the action may change the list
            (actions_.*action)(copy);
            return;
        }
    }
}

std::vector<ClipboardItemRow*> ClipboardListView::visibleRows() const {
    std::vector<ClipboardItemRow*> out;
    for (ClipboardItemRow* row : pool_)
        if (row->isVisible()) out.push_back(row);
    // Sorted by y so the order follows the screen, not the pool.
    std::sort(out.begin(), out.end(),
              [](ClipboardItemRow* a, ClipboardItemRow* b) { return a->y() < b->y(); });
    return out;
}

QWidget* ClipboardListView::spinner() const {
    return spinner_;
}

}  // namespace mvapp
