/*
 * Turns the loaded records into list rows: a day header whenever the local date label changes,
 * then records, narrowed by an optional application name. It also answers list roles, selection
 * moves and the pick. Scroll reports from the window call loadMore. loadMore reads the next page
 * on a worker, and applyPage appends it, refreshes the filter popup and rebuilds the rows through
 * applyFilter. currentOffset_, hasMore_ and isLoadingMore_ together keep one page request in
 * flight at a time.
 */
#include "clipboard/clipboard_overlay_model.hpp"

#include <QDateTime>
#include <QSize>
#include <algorithm>
#include <set>

#include "clipboard/clipboard_state.hpp"
#include "kit/handoff.hpp"

namespace mvapp {
namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

QString dayLabel(int64_t createdAt, const QDate& today) {
    // The label uses the local date of the timestamp, compared with the date today_ returns, not
    // with the clock directly.
    const QDate day = QDateTime::fromSecsSinceEpoch(createdAt).date();
    if (day == today) return QStringLiteral("Today");
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

ClipboardOverlayModel::ClipboardOverlayModel(std::vector<ClipboardRecord> records,
                                             std::shared_ptr<ClipboardState> state,
                                             std::function<void(const ClipboardRecord&)> onSelect,
                                             std::function<void()> onClose, QObject* parent)
    : ListModel(std::move(onClose), parent),
      allRecords_(std::move(records)),
      onSelect_(std::move(onSelect)),
      clipboardState_(std::move(state)),
      today_([] { return QDate::currentDate(); }),
      currentOffset_(static_cast<uint32_t>(allRecords_.size())),
      hasMore_(allRecords_.size() == kPageSize) {}

ClipboardOverlayModel::~ClipboardOverlayModel() = default;

void ClipboardOverlayModel::setToday(std::function<QDate()> today) {
    today_ = std::move(today);
}

std::vector<ClipboardRow> ClipboardOverlayModel::buildRows(
    const std::vector<ClipboardRecord>& records, const QDate& today) {
    std::vector<ClipboardRow> rows;
    QString previous;
    bool first = true;
    for (const ClipboardRecord& record : records) {
        const QString label = dayLabel(record.createdAt, today);
        // Records are expected newest first, so each day forms one run. For Today, Today,
        // Yesterday this gives 5 rows: a Today header, 2 records, a Yesterday header and 1 record.
        if (first || label != previous) {
            rows.push_back(ClipboardRow{true, label.toStdString(), {}});
            previous = label;
            first = false;
        }
        rows.push_back(ClipboardRow{false, {}, record});
    }
    return rows;
}

QString ClipboardOverlayModel::preview(const std::string& text) {
    // Trimming comes first, so only inner line breaks become spaces, one per character. "a\r\nb"
    // becomes "a" + two spaces + "b".
    QString out = QString::fromStdString(text).trimmed();
    for (QChar& c : out) {
        if (isLineBreak(c)) c = QLatin1Char(' ');
    }
    return out;
}

QString ClipboardOverlayModel::timeText(int64_t createdAt) {
    return QDateTime::fromSecsSinceEpoch(createdAt).toString(QStringLiteral("HH:mm"));
}

QStringList ClipboardOverlayModel::filterMenuItems() const {
    // The set removes duplicate names and orders them by byte value before they follow "No
    // filter".
    std::set<std::string> names;
    for (const ClipboardRecord& record : allRecords_) names.insert(record.appName);
    QStringList items{kNoFilter};
    for (const std::string& name : names) items.push_back(QString::fromStdString(name));
    return items;
}

int ClipboardOverlayModel::filterMenuIndex() const {
    if (!selectedAppFilter_) return 0;
    const QStringList items = filterMenuItems();
    const int index = static_cast<int>(items.indexOf(QString::fromStdString(*selectedAppFilter_)));
    // A filter whose name is no longer among the items shows item 0.
    return index < 0 ? 0 : index;
}

void ClipboardOverlayModel::setup() {
    // Rows are rebuilt inside a model reset so attached views drop their old rows. The popup and
    // the selection are updated only afterwards.
    beginResetModel();
    rows_ = buildRows(allRecords_, today_());
    endResetModel();
    emit filterMenuChanged(filterMenuItems(), filterMenuIndex());
    selectFirstRecord();
}

void ClipboardOverlayModel::filterChanged(const QString& title) {
    if (title == kNoFilter) {
        selectedAppFilter_.reset();
    } else {
        selectedAppFilter_ = title.toStdString();
    }
    applyFilter();
}

void ClipboardOverlayModel::applyFilter() {
    std::vector<ClipboardRecord> shown;
    for (const ClipboardRecord& record : allRecords_) {
        // With no filter every record is kept; otherwise only exact application name matches are
        // kept.
        if (!selectedAppFilter_ || record.appName == *selectedAppFilter_) shown.push_back(record);
    }
    beginResetModel();
    rows_ = buildRows(shown, today_());
    // The selection is dropped inside the reset, since its row index would point into the old
    // rows. It is then set again to the first record.
    dropSelection();
    endResetModel();
    selectFirstRecord();
}

void ClipboardOverlayModel::selectFirstRecord() {
    // When no record rows exist, nothing is selected.
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].isHeader) {
            setSelection(static_cast<int>(i));
            return;
        }
    }
}

bool ClipboardOverlayModel::isSelectable(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) &&
           !rows_[static_cast<size_t>(row)].isHeader;
}

int ClipboardOverlayModel::rowHeight(int row) const {
    if (row >= 0 && row < static_cast<int>(rows_.size()) &&
        rows_[static_cast<size_t>(row)].isHeader)
        return kHeaderHeight;
    // Out-of-range rows, and any non-header row, report the record height of 60.
    return kRecordHeight;
}

void ClipboardOverlayModel::pick(int row) {
    // Copied: the callback may close the window and with it this model.
    const ClipboardRecord record = rows_[static_cast<size_t>(row)].record;
    if (onSelect_) onSelect_(record);
}

int ClipboardOverlayModel::arrowTarget(Key key) const {
    const int count = static_cast<int>(rows_.size());
    const int selected = selectedRow();
    if (key == Key::Down) {
        // With no selection, Down starts at row 0. Up from no selection starts at -2 and finds
        // nothing. Header rows are skipped both ways.
        for (int row = selected < 0 ? 0 : selected + 1; row < count; ++row)
            if (isSelectable(row)) return row;
        return -1;
    }
    for (int row = selected - 1; row >= 0; --row)
        if (isSelectable(row)) return row;
    return -1;
}

void ClipboardOverlayModel::scrolled(double contentHeight, double visibleHeight,
                                     double scrollPosition) {
    if (!hasMore_ || isLoadingMore_) return;
    // Example: content 2000, view 400 and position 1500 leave 100 px below the view, under 150, so
    // a page is requested.
    if (contentHeight - (visibleHeight + scrollPosition) < kLoadMoreDistance) loadMore();
}

void ClipboardOverlayModel::loadMore() {
    // The guard admits one load at a time. Nothing loads without a state to read from.
    if (!hasMore_ || isLoadingMore_ || !clipboardState_) return;
    isLoadingMore_ = true;
    const uint32_t offset = currentOffset_;
    std::weak_ptr<int> alive = alive_;
    auto page = std::make_shared<std::vector<ClipboardRecord>>();
    handoff::offMain(
        this,
        [state = clipboardState_, alive, offset, page] {
            if (alive.expired()) return;  // the window is gone: nothing to load for
            *page = state->loadPage(kPageSize, offset).value_or(std::vector<ClipboardRecord>{});
            sortNewestFirst(*page);
        },
        [this, offset, page] { applyPage(offset, std::move(*page)); });
}

void ClipboardOverlayModel::applyPage(uint32_t, std::vector<ClipboardRecord> page) {
    const auto size = static_cast<uint32_t>(page.size());
    if (!page.empty()) {
        allRecords_.insert(allRecords_.end(), std::make_move_iterator(page.begin()),
                           std::make_move_iterator(page.end()));
        emit filterMenuChanged(filterMenuItems(), filterMenuIndex());
        applyFilter();
    }
    // The offset advances by what arrived. Any page shorter than 30, including an empty one, ends
    // paging.
    currentOffset_ += size;
    hasMore_ = size == kPageSize;
    isLoadingMore_ = false;
    emit pageLoaded(static_cast<int>(size));
}

QVariant ClipboardOverlayModel::rowData(int rowIndex, int role) const {
    // Roles that do not apply to a header, such as the application name, read its empty record.
    const ClipboardRow& row = rows_[static_cast<size_t>(rowIndex)];
    switch (role) {
        case IsHeaderRole:
            return row.isHeader;
        case HeaderRole:
            return row.isHeader ? QString::fromStdString(row.header) : QString();
        case AppNameRole:
            return QString::fromStdString(row.record.appName);
        case AppIconRole:
            return QString::fromStdString(row.record.appIcon);
        case TimeRole:
            return row.isHeader ? QString() : timeText(row.record.createdAt);
        case PreviewRole:
        case Qt::DisplayRole:
            return row.isHeader ? QString::fromStdString(row.header) : preview(row.record.text);
        case Qt::SizeHintRole:
            return QSize(0, rowHeight(rowIndex));
        default:
            return {};
    }
}

Qt::ItemFlags ClipboardOverlayModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isSelectable(index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Header rows stay enabled but cannot be selected.
    return Qt::ItemIsEnabled;
}

}  // namespace mvapp
