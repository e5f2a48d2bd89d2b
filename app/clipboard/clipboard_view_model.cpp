#include "clipboard/clipboard_view_model.hpp"

#include <QUuid>
#include <algorithm>
#include <set>

#include "base/diag.hpp"
#include "bridge/app_state.hpp"
#include "bridge/records.hpp"
#include "clipboard/clipboard_notifications.hpp"
#include "clipboard/clipboard_state.hpp"
#include "kit/handoff.hpp"

namespace mvapp {
namespace {

constexpr double kErrorBannerSeconds = 5.0;

}  // namespace

ClipboardViewModel::ClipboardViewModel(Scheduler& scheduler, const std::string& dbPath,
                                       std::function<void()> refreshTriggers, QObject* parent)
    : QObject(parent), scheduler_(scheduler), refreshTriggers_(std::move(refreshTriggers)) {
    if (dbPath.empty()) {
        mv::print_line("ClipboardViewModel: failed to get DB path");
        return;
    }
    clipboardState_ = ClipboardState::create(dbPath);
    if (!clipboardState_) {
        mv::print_line("ClipboardViewModel: failed to create ClipboardState");
        return;
    }
    appState_ = AppState::create(dbPath);
    // Delivered on the main thread; the connection ends with this object.
    newRecordObserver_ =
        connect(&ClipboardNotifications::shared(), &ClipboardNotifications::clipboardNewRecord,
                this, &ClipboardViewModel::reload);
}

ClipboardViewModel::~ClipboardViewModel() {
    disconnect(newRecordObserver_);
    // Pages still being read keep the clipboard handle until they finish; the snippet store's
    // handle goes now.
}

std::vector<ClipboardRecord> ClipboardViewModel::filteredRecords() const {
    if (!selectedAppFilter_) return records_;
    std::vector<ClipboardRecord> out;
    for (const size_t i : filteredIndices()) out.push_back(records_[i]);
    return out;
}

std::vector<size_t> ClipboardViewModel::filteredIndices() const {
    std::vector<size_t> out;
    out.reserve(records_.size());
    for (size_t i = 0; i < records_.size(); ++i)
        if (!selectedAppFilter_ || records_[i].appName == *selectedAppFilter_) out.push_back(i);
    return out;
}

std::vector<std::string> ClipboardViewModel::availableApps() const {
    std::set<std::string> names;
    for (const ClipboardRecord& record : records_) names.insert(record.appName);
    return {names.begin(), names.end()};
}

void ClipboardViewModel::setSelectedAppFilter(std::optional<std::string> appName) {
    if (selectedAppFilter_ == appName) return;
    selectedAppFilter_ = std::move(appName);
    emit selectedAppFilterChanged();
}

void ClipboardViewModel::setAlertEvent(std::optional<AlertEvent> event) {
    alertEvent_ = std::move(event);
    emit alertEventChanged();
}

void ClipboardViewModel::readPage(
    uint32_t offset, std::function<void(ClipboardViewModel&, std::vector<ClipboardRecord>)> apply) {
    std::weak_ptr<int> alive = alive_;
    auto page = std::make_shared<std::vector<ClipboardRecord>>();
    ++pagesInFlight_;
    // A read may wait on a locked database up to the busy time-out: it runs on the blocking pool.
    handoff::offMain(
        this,
        [state = clipboardState_, alive, offset, page] {
            if (alive.expired()) return;  // the screen is gone: nothing to read for
            // A page the core failed to give counts as an empty page.
            *page = state->loadPage(kPageSize, offset).value_or(std::vector<ClipboardRecord>{});
            sortNewestFirst(*page);
        },
        [this, apply = std::move(apply), page] {
            --pagesInFlight_;
            apply(*this, std::move(*page));
        });
}

void ClipboardViewModel::reload() {
    if (!clipboardState_) return;
    currentOffset_ = 0;
    hasMore_ = true;
    const uint64_t generation = ++generation_;
    ++reloadsInFlight_;
    // A further page still being read belongs to the list being replaced: it will be dropped.
    isLoadingMore_ = false;
    emit pagingChanged();
    readPage(0, [generation](ClipboardViewModel& self, std::vector<ClipboardRecord> page) {
        --self.reloadsInFlight_;
        if (generation != self.generation_) return;  // a later reload replaces this one
        const auto size = static_cast<uint32_t>(page.size());
        self.records_ = std::move(page);
        self.currentOffset_ = size;
        self.hasMore_ = size == kPageSize;
        emit self.recordsChanged();
        emit self.pagingChanged();
        emit self.pageApplied(static_cast<int>(size));
    });
}

void ClipboardViewModel::loadMore() {
    // While a reload is in flight the offset is not yet that of the new list.
    if (isLoadingMore_ || !hasMore_ || !clipboardState_ || isReloading()) return;
    isLoadingMore_ = true;
    emit pagingChanged();
    const uint64_t generation = generation_;
    readPage(currentOffset_,
             [generation](ClipboardViewModel& self, std::vector<ClipboardRecord> page) {
                 if (generation != self.generation_) return;  // read for a replaced list
                 const auto size = static_cast<uint32_t>(page.size());
                 self.records_.insert(self.records_.end(), std::make_move_iterator(page.begin()),
                                      std::make_move_iterator(page.end()));
                 self.currentOffset_ += size;
                 self.hasMore_ = size == kPageSize;
                 self.isLoadingMore_ = false;
                 if (size > 0) emit self.recordsChanged();
                 emit self.pagingChanged();
                 emit self.pageApplied(static_cast<int>(size));
             });
}

void ClipboardViewModel::copyToClipboard(const ClipboardRecord& record) {
    const bool copied = clipboardState_ && clipboardState_->setContent(record.id);
    if (copied) {
        showSuccess("Copied to clipboard", 2.0);
    } else {
        showError("Couldn't copy to the clipboard");
    }
}

void ClipboardViewModel::showSuccess(const std::string& message, double duration) {
    setAlertEvent(AlertEvent::make(message, AlertEvent::AlertType::success, duration));
}

void ClipboardViewModel::showError(const std::string& message) {
    setAlertEvent(AlertEvent::make(message, AlertEvent::AlertType::error, kErrorBannerSeconds));
}

bool ClipboardViewModel::saveAsSnippet(const std::string& groupName, const std::string& name,
                                       const std::string& placeholder, const std::string& text) {
    TemplateEdit edit;
    edit.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    edit.groupName = groupName;
    edit.name = name;
    edit.placeholder = placeholder;
    edit.templateText = text;
    edit.isUser = true;
    const bool saved = appState_ && appState_->saveTemplate(edit);
    // The new trigger is watched for once the list is rebuilt (also after a failed save, which
    // leaves the list as it was).
    if (refreshTriggers_) scheduler_.after(kRefreshTriggersDelay, refreshTriggers_);
    if (!saved) showError("Couldn't save the snippet");
    return saved;
}

bool ClipboardViewModel::deleteRecord(const ClipboardRecord& record) {
    const std::string id = record.id;  // `record` may be one of the rows removed below
    if (!clipboardState_ || !clipboardState_->deleteRecord(id)) {
        showError("Couldn't delete the record");
        return false;
    }
    const auto removed =
        std::erase_if(records_, [&id](const ClipboardRecord& r) { return r.id == id; });
    if (removed > 0) {
        // The next page starts right after the rows still on screen.
        currentOffset_ -= std::min<uint32_t>(currentOffset_, static_cast<uint32_t>(removed));
        emit recordsChanged();
    }
    return true;
}

}  // namespace mvapp
