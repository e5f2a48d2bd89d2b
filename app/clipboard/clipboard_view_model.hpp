// ClipboardViewModel: the model of the editor's clipboard screen. It owns its own clipboard and
// snippet-store handles on the agent's database file, reads the history a page of 30 records at
// a time on a worker and applies each page here on the main thread, reloads the first page on
// every "clipboardNewRecord", narrows the list to one application, puts a record's text back on
// the clipboard, deletes records and turns a text into a user snippet. Every change it publishes
// is made on the main thread; the screen redraws on its signals.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/clipboard_record.hpp"
#include "kit/alert_event.hpp"
#include "kit/scheduler.hpp"

namespace mvapp {

class AppState;
class ClipboardState;

class ClipboardViewModel : public QObject {
    Q_OBJECT
  public:
    static constexpr uint32_t kPageSize = 30;
    // The trigger list is rebuilt this long after a snippet was saved.
    static constexpr Millis kRefreshTriggersDelay{300};

    // Opens both handles on `dbPath` (the agent's database file). Without a path or a clipboard
    // handle the model stays empty after one line; a snippet store that cannot be opened stops
    // the program, as for every owner of one. `refreshTriggers` (may be empty) rebuilds the
    // agent's trigger list.
    ClipboardViewModel(Scheduler& scheduler, const std::string& dbPath,
                       std::function<void()> refreshTriggers, QObject* parent = nullptr);
    ~ClipboardViewModel() override;

    // Published state.
    const std::vector<ClipboardRecord>& records() const { return records_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool hasMore() const { return hasMore_; }
    const std::optional<AlertEvent>& alertEvent() const { return alertEvent_; }
    const std::optional<std::string>& selectedAppFilter() const { return selectedAppFilter_; }

    uint32_t currentOffset() const { return currentOffset_; }
    const std::shared_ptr<ClipboardState>& clipboardState() const { return clipboardState_; }
    const std::shared_ptr<AppState>& appState() const { return appState_; }
    // A reload was asked for and its first page has not been applied yet.
    bool isReloading() const { return reloadsInFlight_ > 0; }
    // Pages asked for whose answer has not reached the main thread yet (also ones that will be
    // dropped as read for a replaced list).
    int pagesInFlight() const { return pagesInFlight_; }

    // The loaded records of the chosen application (all when none is chosen), in order.
    std::vector<ClipboardRecord> filteredRecords() const;
    // The same as positions in records(), without copying the texts.
    std::vector<size_t> filteredIndices() const;
    // The distinct application names of the loaded records, ascending (the empty name too).
    std::vector<std::string> availableApps() const;

    void setSelectedAppFilter(std::optional<std::string> appName);
    // The banner's close action passes nullopt.
    void setAlertEvent(std::optional<AlertEvent> event);

    // Reads the first page again, replacing everything loaded.
    void reload();
    // Reads the page after the records loaded so far.
    void loadMore();
    // Puts the record's text back on the clipboard; the banner says whether it got there.
    void copyToClipboard(const ClipboardRecord& record);
    void showSuccess(const std::string& message, double duration);
    // Stores a user snippet with `text` as its body; true when the store kept it (otherwise an
    // error banner is up). The trigger list is rebuilt 0.3 s later either way.
    bool saveAsSnippet(const std::string& groupName, const std::string& name,
                       const std::string& placeholder, const std::string& text);
    // Deletes the record from the history. When the store deleted it, every loaded row with its
    // id leaves the list and the paging offset drops by as many; when it did not, the rows stay
    // and an error banner says so. True on success.
    bool deleteRecord(const ClipboardRecord& record);

  signals:
    void recordsChanged();
    // isLoadingMore or hasMore changed.
    void pagingChanged();
    void alertEventChanged();
    void selectedAppFilterChanged();
    // A page (first or further) was applied; its size (tests, benchmarks).
    void pageApplied(int size);

  private:
    // Reads a page on a worker; `apply` runs on the main thread with it, unless the model is
    // gone by then.
    void readPage(uint32_t offset,
                  std::function<void(ClipboardViewModel&, std::vector<ClipboardRecord>)> apply);
    void showError(const std::string& message);

    Scheduler& scheduler_;
    std::function<void()> refreshTriggers_;

    std::vector<ClipboardRecord> records_;
    bool isLoadingMore_ = false;
    bool hasMore_ = true;
    std::optional<AlertEvent> alertEvent_;
    std::optional<std::string> selectedAppFilter_;

    uint32_t currentOffset_ = 0;
    std::shared_ptr<ClipboardState> clipboardState_;
    std::shared_ptr<AppState> appState_;
    QMetaObject::Connection newRecordObserver_;

    // Each reload starts a new generation; pages read for an older one are dropped.
    uint64_t generation_ = 0;
    int reloadsInFlight_ = 0;
    int pagesInFlight_ = 0;
    // Readers hold it weakly: no page is read for a model already gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace mvapp
