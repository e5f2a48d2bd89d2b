#include "watcher.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/diag.hpp"
#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "history.hpp"
#include "icon_pipeline.hpp"
#include "lib/core_types.hpp"
#include "own_write_flag.hpp"
#include "platform/platform.hpp"

namespace mv::clipboard {
namespace {

using platform::ChangeText;

void report_db_error(const DbError& e) {
    mv::print_error_line("");
    mv::print_error_line(std::string("DB error: ") + e.what());
}

// Stands in when the platform has no workspace: no application is ever in front.
class NoWorkspace final : public platform::Workspace {
  public:
    std::shared_ptr<platform::Application> frontmostApplication() override { return nullptr; }
    platform::Point mouseLocation() override { return {}; }
};

// The changes read but not stored yet, oldest first. Bounded, so that a script copying without
// end cannot fill the memory while the database is slow: the reader then waits for room.
class ChangeQueue {
  public:
    static constexpr size_t kMaxChanges = 1000;
    static constexpr size_t kMaxBytes = 128u << 20;

    // False when stopped while waiting for room.
    bool push(SeenChange change, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        // A change larger than the whole room still goes in alone.
        const bool room = ready_.wait(lock, stop, [&] {
            return queue_.empty() ||
                   (queue_.size() < kMaxChanges && bytes_ + change.text.size() <= kMaxBytes);
        });
        if (!room) return false;
        bytes_ += change.text.size();
        queue_.push_back(std::move(change));
        ready_.notify_all();
        return true;
    }

    // The oldest change; nullopt once stop is requested (what is left is dropped).
    std::optional<SeenChange> pop(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait(lock, stop, [&] { return !queue_.empty(); })) return std::nullopt;
        SeenChange change = std::move(queue_.front());
        queue_.pop_front();
        bytes_ -= change.text.size();
        ready_.notify_all();
        return change;
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<SeenChange> queue_;
    size_t bytes_ = 0;
};

// The reader: reads each change as soon as it is reported, in order. A read that a later change
// overtook gives nothing (its owner's text is gone); the later change is read at once instead.
void read_changes(const WatcherContext& context, platform::Pasteboard& pasteboard,
                  platform::Workspace& workspace, int64_t seen, ChangeQueue& queue,
                  std::stop_token stop) {
    while (!stop.stop_requested()) {
        const int64_t count = pasteboard.waitForChange(seen, kPollInterval, stop);
        if (count == seen || stop.stop_requested()) continue;
        try {
            ChangeText change = pasteboard.textOfChange(count, {kMaxRecordedTextBytes, stop});
            if (change.outcome == ChangeText::Outcome::Overtaken) continue;
            seen = count;  // a change without text is not looked at again
            if (change.outcome == ChangeText::Outcome::NoText) continue;
            if (!queue.push(see_change(context, std::move(change), workspace), stop)) return;
        } catch (const std::exception& e) {
            // Nothing of one change may end the watcher (out of memory on a huge text, ...).
            seen = count;
            mv::print_error_line(std::string("Failed to handle clipboard change: ") + e.what());
        }
    }
}

}  // namespace

SeenChange see_change(const WatcherContext& context, ChangeText change,
                      platform::Workspace& workspace) {
    SeenChange seen;
    seen.seen_at = context.clock != nullptr ? context.clock() : now_seconds();
    if (change.outcome == ChangeText::Outcome::TooLarge ||
        (change.outcome == ChangeText::Outcome::Text &&
         change.text.size() > kMaxRecordedTextBytes)) {
        seen.kind = SeenChange::Kind::TooLarge;
        seen.bytes = std::max(change.bytes, change.text.size());
        return seen;  // not stored: nothing else needed
    }
    if (change.outcome == ChangeText::Outcome::Secret) {
        seen.kind = SeenChange::Kind::Secret;
        return seen;
    }
    // Only this process's own write-back is skipped: a copy made elsewhere while the flag holds
    // has another owner and is recorded.
    seen.own_write = OwnWriteFlag::instance().active() && change.ownedByThisProcess;
    seen.text = std::move(change.text);
    if (seen.own_write) return seen;  // not stored: no application needed
    if (const std::shared_ptr<platform::Application> app = workspace.frontmostApplication()) {
        seen.app_name = app->name();
        seen.app_icon = app->icon();
    }
    return seen;
}

bool handle_clipboard_change(const WatcherContext& context, SeenChange change) {
    switch (change.kind) {
        case SeenChange::Kind::TooLarge:
            // Not read past the limit, so not counted by characters: its length as far as the
            // owner told it, one character per byte (as many as an ASCII text has).
            mv::print_line(length_tag(change.bytes) + " not recorded: larger than 4 MB");
            return true;
        case SeenChange::Kind::Secret:
            mv::print_line("Clipboard content not recorded: marked as a secret by its owner");
            return true;
        case SeenChange::Kind::Text:
            break;
    }
    std::string text = utf8::repaired(change.text);
    change.text.clear();
    mv::print_line(std::string("OBSERVE [isLock:") + (change.own_write ? "true" : "false") +
                   "] Clipboard content: " + length_tag(text));
    if (change.own_write) return true;

    mv::print_line("Saving new clipboard record:" + length_tag(text));

    ClipboardRecord record;
    record.created_at = change.seen_at;
    record.id = new_uuid_lower();
    record.user_id = context.user_id;
    record.text = std::move(text);
    record.app_name = utf8::repaired(change.app_name);
    record.app_icon = icon_png(change.app_icon);

    bool stored = false;
    {
        std::lock_guard guard(context.handle->lock);
        stored = purge_and_insert(context.handle->conn.get(), record.created_at - kRetentionSeconds,
                                  record, report_db_error);
    }
    if (!stored) return true;
    if (context.callback != nullptr) context.callback(context.callback_context);
    return true;
}

bool handle_clipboard_change(const WatcherContext& context, platform::Pasteboard& pasteboard,
                             platform::Workspace& workspace) {
    ChangeText change =
        pasteboard.textOfChange(pasteboard.changeCount(), {kMaxRecordedTextBytes, {}});
    // No text (an image, files, nothing, or an owner that did not answer).
    if (change.outcome == ChangeText::Outcome::NoText ||
        change.outcome == ChangeText::Outcome::Overtaken)
        return true;
    return handle_clipboard_change(context, see_change(context, std::move(change), workspace));
}

void run_clipboard_watcher(const WatcherContext& context, platform::Pasteboard& pasteboard,
                           platform::Workspace& workspace, std::stop_token stop) {
    if (stop.stop_requested()) return;
    ChangeQueue queue;
    const int64_t at_start = pasteboard.changeCount();
    // The reader has a thread of its own: it waits on the clipboard while this one stores.
    std::jthread reader([&](std::stop_token reader_stop) {
        read_changes(context, pasteboard, workspace, at_start, queue, reader_stop);
    });
    const std::stop_callback stop_reader(stop, [&] { reader.request_stop(); });
    while (std::optional<SeenChange> change = queue.pop(stop)) {
        try {
            handle_clipboard_change(context, std::move(*change));
        } catch (const std::exception& e) {
            mv::print_error_line(std::string("Failed to handle clipboard change: ") + e.what());
        }
    }
}  // the reader is stopped and joined here

void run_clipboard_watcher(const WatcherContext& context, std::stop_token stop) {
    const platform::Platform p = platform::current();  // a copy keeps the services alive
    if (!p.pasteboard) return;
    NoWorkspace none;
    run_clipboard_watcher(context, *p.pasteboard, p.workspace ? *p.workspace : none, stop);
}

}  // namespace mv::clipboard
