#include "watcher.hpp"

#include <condition_variable>
#include <mutex>

#include "history.hpp"
#include "icon_pipeline.hpp"
#include "lib/core_types.hpp"
#include "lines.hpp"
#include "own_write_flag.hpp"
#include "platform/platform.hpp"
#include "text.hpp"

namespace mv::clipboard {
namespace {

void report_db_error(const DbError& e) {
    err_line("");
    err_line(std::string("DB error: ") + e.what());
}

// Waits up to `timeout`; false when the stop token was triggered.
bool wait_unless_stopped(std::stop_token stop, std::chrono::milliseconds timeout) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, timeout, [] { return false; });
    return !stop.stop_requested();
}

// Stands in when the platform has no workspace: no application is ever in front.
class NoWorkspace final : public platform::Workspace {
  public:
    std::shared_ptr<platform::Application> frontmostApplication() override { return nullptr; }
    platform::Point mouseLocation() override { return {}; }
};

}  // namespace

bool handle_clipboard_change(const WatcherContext& context, platform::Pasteboard& pasteboard,
                             platform::Workspace& workspace) {
    const std::optional<std::string> raw = pasteboard.text();
    if (!raw) return true;  // no text (an image, files, nothing, or an owner that did not answer)
    std::string text = to_valid_utf8(*raw);

    // Only this process's own write-back is skipped: a copy made elsewhere while the flag holds
    // has another owner and is recorded.
    const bool own_write = OwnWriteFlag::instance().active() && pasteboard.ownedByThisProcess();
    out_line(std::string("OBSERVE [isLock:") + (own_write ? "true" : "false") +
             "] Clipboard content: " + length_tag(text));
    if (own_write) return true;

    out_line("Saving new clipboard record:" + length_tag(text));

    ClipboardRecord record;
    record.created_at = context.clock != nullptr ? context.clock() : now_seconds();
    record.id = new_uuid_lower();
    record.user_id = context.user_id;
    record.text = std::move(text);
    const std::shared_ptr<platform::Application> app = workspace.frontmostApplication();
    if (app) record.app_name = to_valid_utf8(app->name());
    record.app_icon = icon_png(app ? app->icon() : std::nullopt);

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

void run_clipboard_watcher(const WatcherContext& context, platform::Pasteboard& pasteboard,
                           platform::Workspace& workspace, std::stop_token stop) {
    int64_t seen = pasteboard.changeCount();
    while (!stop.stop_requested()) {
        const int64_t count = pasteboard.changeCount();
        if (count == seen) {
            if (!wait_unless_stopped(stop, kPollInterval)) return;
            continue;
        }
        try {
            if (!handle_clipboard_change(context, pasteboard, workspace)) return;
        } catch (const std::exception& e) {
            // Nothing of one change may end the watcher (out of memory on a huge text, ...).
            err_line(std::string("Failed to handle clipboard change: ") + e.what());
        }
        seen = count;
    }
}

void run_clipboard_watcher(const WatcherContext& context, std::stop_token stop) {
    const platform::Platform p = platform::current();  // a copy keeps the services alive
    if (!p.pasteboard) return;
    NoWorkspace none;
    run_clipboard_watcher(context, *p.pasteboard, p.workspace ? *p.workspace : none, stop);
}

}  // namespace mv::clipboard
