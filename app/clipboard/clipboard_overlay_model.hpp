// What the clipboard overlay knows and decides, without any widget: the records loaded so far,
// the rows shown (day headers and records, narrowed by the application filter), the selection,
// the pick, and the further pages loaded on a worker as the list nears its end; the selection and
// the keys come from the overlays' list model (kit/list_model). ClipboardOverlayWindow draws it
// and forwards to it.
#pragma once

#include <QDate>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/clipboard_record.hpp"
#include "kit/list_model.hpp"

namespace mvapp {

class ClipboardState;

// One row of the list: a day label, or a record.
struct ClipboardRow {
    bool isHeader = false;
    std::string header;      // when isHeader
    ClipboardRecord record;  // otherwise

    bool operator==(const ClipboardRow&) const = default;
};

class ClipboardOverlayModel : public ListModel {
    Q_OBJECT
  public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        HeaderRole,
        AppNameRole,
        AppIconRole,
        TimeRole,
        PreviewRole
    };

    static constexpr uint32_t kPageSize = 30;
    static constexpr double kLoadMoreDistance = 150;
    static constexpr int kHeaderHeight = 26;
    static constexpr int kRecordHeight = 60;
    static inline const QString kNoFilter = QStringLiteral("No filter");

    // `records` is the first page, already sorted newest first; `state` (may be null) reads the
    // further pages.
    ClipboardOverlayModel(std::vector<ClipboardRecord> records,
                          std::shared_ptr<ClipboardState> state,
                          std::function<void(const ClipboardRecord&)> onSelect,
                          std::function<void()> onClose, QObject* parent = nullptr);
    ~ClipboardOverlayModel() override;

    // Day headers along the list: "Today", "Yesterday", else the date as dd.MM.yyyy (local time),
    // each time the label changes from the previous record's.
    static std::vector<ClipboardRow> buildRows(const std::vector<ClipboardRecord>& records,
                                               const QDate& today);
    // The one-line preview: trimmed, every line break replaced by one space.
    static QString preview(const std::string& text);
    // "HH:mm" in local time.
    static QString timeText(int64_t createdAt);

    // The day "today" for the labels (tests); the current date by default.
    void setToday(std::function<QDate()> today);

    const std::vector<ClipboardRecord>& allRecords() const { return allRecords_; }
    const std::vector<ClipboardRow>& rows() const { return rows_; }
    const std::optional<std::string>& selectedAppFilter() const { return selectedAppFilter_; }
    uint32_t currentOffset() const { return currentOffset_; }
    bool hasMore() const { return hasMore_; }
    bool isLoadingMore() const { return isLoadingMore_; }

    // The filter popup: "No filter" then the distinct application names, ascending; and the
    // index of the item to show chosen.
    QStringList filterMenuItems() const;
    int filterMenuIndex() const;

    // Builds the rows and selects the first record.
    void setup() override;
    // A popup item was chosen (its title).
    void filterChanged(const QString& title);
    void applyFilter();
    void selectFirstRecord();
    // The list scrolled: loads the next page when fewer than 150 px remain below the view.
    void scrolled(double contentHeight, double visibleHeight, double scrollPosition);
    // Reads the next page on a worker and applies it here on the main thread.
    void loadMore();

    // Header rows are not selectable.
    bool isSelectable(int row) const override;
    int rowHeight(int row) const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // The popup's items changed; `current` is the item to show chosen.
    void filterMenuChanged(const QStringList& items, int current);
    // A further page was applied (tests and the window).
    void pageLoaded(int size);

  private:
    int count() const override { return static_cast<int>(rows_.size()); }
    QVariant rowData(int row, int role) const override;
    // Down and Up: the next record that way, or -1 when there is none.
    int arrowTarget(Key key) const override;
    void pick(int row) override;
    void applyPage(uint32_t offset, std::vector<ClipboardRecord> page);

    std::vector<ClipboardRecord> allRecords_;
    std::vector<ClipboardRow> rows_;
    std::optional<std::string> selectedAppFilter_;
    std::function<void(const ClipboardRecord&)> onSelect_;
    std::shared_ptr<ClipboardState> clipboardState_;
    std::function<QDate()> today_;
    uint32_t currentOffset_ = 0;
    bool hasMore_ = true;
    bool isLoadingMore_ = false;
    // Workers hold it weakly: a page that arrives after the model is gone is dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace mvapp
