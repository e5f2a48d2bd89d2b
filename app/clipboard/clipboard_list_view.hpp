// The clipboard screen's list: the rows of the shown records, 10 px apart inside 24 px side and
// 16 px top and bottom margins, followed by the paging element (a spinner while a page loads, an
// invisible 1 px strip while more may exist). Only the rows in view exist as widgets; they are
// reused as the list scrolls, so a history of any length scrolls and reloads in constant time.
// When the paging element comes into view the list asks for the next page, on the next turn of
// Qt's event loop: a Qt zero timer rather than the screen's Scheduler, since it only moves the
// request out of the layout pass that saw the element (the answer may lay the list out again),
// and a layout step must not wait on the model's clock, which tests run in virtual time.
#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QPixmap>
#include <functional>
#include <string>
#include <vector>

#include "bridge/clipboard_record.hpp"

namespace mvapp {

class ClipboardItemRow;
class Spinner;

class ClipboardListView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int kSpacing = 10;
    static constexpr int kSideMargin = 24;
    static constexpr int kEndMargin = 16;
    static constexpr int kSpinnerHeight = 16 + 2 * 8;

    enum class Paging { none, trigger, spinner };

    struct Actions {
        std::function<void(const ClipboardRecord&)> onAddToSnippet;
        std::function<void(const ClipboardRecord&)> onSaveToClipboard;
        std::function<void(const ClipboardRecord&)> onDelete;
        std::function<void()> onLoadMore;  // the paging element came into view
    };

    explicit ClipboardListView(Actions actions, QWidget* parent = nullptr);
    ~ClipboardListView() override;

    // The records shown are `(*records)[i]` for each i of `shown`, in order; `records` must
    // outlive the view or the next call.
    void setRecords(const std::vector<ClipboardRecord>* records, std::vector<size_t> shown);
    void setPaging(Paging paging);

    int contentHeight() const;
    // The row widgets in view, top to bottom (tests).
    std::vector<ClipboardItemRow*> visibleRows() const;
    QWidget* spinner() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void updateScrollRange();
    void layoutRows();
    void checkPagingInView();
    const ClipboardRecord* recordAt(size_t position) const;
    QPixmap iconFor(const ClipboardRecord& record);
    // Runs `action` for the record that the pooled row `slot` shows.
    void actOn(size_t slot, std::function<void(const ClipboardRecord&)> Actions::*action);

    Actions actions_;
    const std::vector<ClipboardRecord>* records_ = nullptr;
    std::vector<size_t> shown_;
    Paging paging_ = Paging::none;
    std::vector<ClipboardItemRow*> pool_;
    std::vector<uint64_t> bound_;  // the generation each pooled row was last bound in
    uint64_t generation_ = 1;
    Spinner* spinner_ = nullptr;
    // Decoded icons by their Base64 text: most rows share a few applications' icons.
    QCache<QString, QPixmap> icons_{256};
};

}  // namespace mvapp
