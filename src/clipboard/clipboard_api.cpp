// The clipboard functions of the C interface. Each catches everything and answers with its
// failure value; each holds the handle's lock for its database work only.
#include "clipboard_api.hpp"

#include <memory>
#include <mutex>

#include "base/diag.hpp"
#include "base/escape.hpp"
#include "history.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_core.h"
#include "own_write_flag.hpp"
#include "platform/platform.hpp"

namespace mv::clipboard {

namespace {
// Returned as text, not as nullptr, by the string functions when they are given no handle.
constexpr const char* kNullHandle = "null clipboard manager";
}

// Looks up the record under the lock, then writes its text to the pasteboard with no lock held; a
// missing record surfaces as DbError and gives false.
bool set_content(CoreHandle* handle, const char* id, platform::Pasteboard* pasteboard) {
    if (handle == nullptr) return false;
    // A null handle fails silently, while a null id is logged before failing.
    if (id == nullptr) {
        mv::print_line("Text is nullable pointer");
        return false;
    }
    if (!valid_text_arg(id)) return false;
    mv::print_line("Set clipboard content");

    ClipboardRecord record;
    try {
        // The lock covers only the database read, so a slow pasteboard cannot hold up other calls
        // on this handle.
        std::lock_guard guard(handle->lock);
        record = get_clipboard_record(handle->conn.get(), id);
    } catch (const DbError& e) {
        mv::print_error_line(std::string("Failed to get record: ") + e.what());
        mv::print_line("Failed to set clipboard content");
        return false;
    }

    // Set before writing, so the watcher can never see this write without the flag.
    OwnWriteFlag::instance().set();
    bool written = false;
    if (pasteboard != nullptr) {
        // Logs only a length tag of the text about to be replaced.
        if (const std::optional<std::string> current = pasteboard->text()) {
            mv::print_line("New clipboard content:" + length_tag(*current));
        }
        written = pasteboard->setText(record.text);
        if (!written)
            mv::print_error_line("Failed to set clipboard: the clipboard did not take the text");
    }
    // Both a null pasteboard and a refused write end here with false.
    if (!written) mv::print_line("Failed to set clipboard content");
    return written;
}

void start_observing(CoreHandle* handle, const char* user_id, ChangeCallback callback,
                     void* context, std::stop_token stop) {
    // Returns at once when there is no handle or user_id is rejected by valid_text_arg.
    if (handle == nullptr || !valid_text_arg(user_id)) return;
    WatcherContext watcher{handle, user_id, callback, context};
    run_clipboard_watcher(watcher, stop);
}

}  // namespace mv::clipboard

using namespace mv::clipboard;

// Owns the stop source; C callers hold it only through the opaque pointer.
struct ClipboardWatcherStop {
    std::stop_source source;
};

extern "C" {

// Any exception is swallowed, because it must not cross the C interface.
void clipboard_mark_own_write(void) {
    try {
        OwnWriteFlag::instance().set();
    } catch (...) {
    }
}

CoreHandle* create_clipboard_state(const char* db_path) {
    try {
        // Returns nullptr for a rejected path, for a connection that fails to open, and for any
        // other exception.
        if (!mv::valid_text_arg(db_path)) return nullptr;
        auto handle = std::make_unique<CoreHandle>();
        try {
            handle->conn = mv::open_connection(db_path);
        } catch (const mv::DbError& e) {
            mv::print_line(std::string("Failed to create Clipboard manager:") + e.what());
            return nullptr;
        }
        // Building the flag here, inside the catch-all, turns a failure to create it into nullptr
        // rather than a failure later.
        OwnWriteFlag::instance();
        try {
            ensure_history_table(handle->conn.get());
        } catch (const mv::DbError& e) {
            // A table that cannot be created is only logged; the handle is still returned and its
            // later queries fail on their own.
            mv::print_error_line(std::string("Fail init Clipboard manager!: ") + e.what());
        }
        // Ownership of the handle passes to the caller.
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

char* clipboard_load_page(CoreHandle* handle, uint32_t limit, uint32_t offset) {
    try {
        // A null handle gives the error text, while a database failure gives nullptr, so callers
        // must handle both.
        if (handle == nullptr) return mv::make_core_string(kNullHandle);
        std::string page;
        try {
            std::lock_guard guard(handle->lock);
            page = load_page_json(handle->conn.get(), limit, offset);
        } catch (const mv::DbError& e) {
            mv::print_line(std::string("Failed to load first page Db from clipboard:") + e.what());
            return nullptr;
        }
        return mv::make_core_string(page);
    } catch (...) {
        return nullptr;
    }
}

char* clipboard_get_record(CoreHandle* handle, const char* id) {
    try {
        if (handle == nullptr) return mv::make_core_string(kNullHandle);
        // A rejected id, a missing record and any error all give an empty string.
        if (!mv::valid_text_arg(id)) return mv::make_core_string("");
        std::string json;
        try {
            std::lock_guard guard(handle->lock);
            json = record_json(get_clipboard_record(handle->conn.get(), id));
        } catch (const mv::DbError& e) {
            mv::print_line(std::string("Failed to get clipboard record Db ERR:") + e.what());
            return mv::make_core_string("");
        }
        return mv::make_core_string(json);
    } catch (...) {
        return mv::make_core_string("");
    }
}

bool clipboard_delete_record(CoreHandle* handle, const char* id) {
    try {
        if (handle == nullptr || !mv::valid_text_arg(id)) return false;
        int rows = 0;
        try {
            std::lock_guard guard(handle->lock);
            rows = delete_clipboard_record(handle->conn.get(), id);
        } catch (const mv::DbError& e) {
            mv::print_line(std::string("Failed to delete clipboard record Db ERR:") + e.what());
            return false;
        }
        // True even when no row matched the id; only a database error or an exception gives false.
        mv::print_line("rows_deleted: " + std::to_string(rows));
        return true;
    } catch (...) {
        return false;
    }
}

bool clipboard_set_content(CoreHandle* handle, const char* id) {
    try {
        std::shared_ptr<platform::Pasteboard> pasteboard;
        // The pasteboard is fetched only for valid arguments; set_content then rejects the invalid
        // ones with its own checks and messages.
        if (handle != nullptr && mv::valid_text_arg(id))
            pasteboard = platform::current().pasteboard;
        // The current platform may have no pasteboard, and the null pointer then makes set_content
        // return false.
        return set_content(handle, id, pasteboard.get());
    } catch (...) {
        return false;
    }
}

// Blocks the calling thread while the watcher runs; any exception ends it silently.
void clipboard_start_observing(CoreHandle* handle, const char* user_id,
                               ClipboardChangeCallback callback, void* context) {
    try {
        // Nothing ever asks this watcher to stop: it records for the life of the process.
        start_observing(handle, user_id, callback, context, std::stop_token{});
    } catch (...) {
    }
}

ClipboardWatcherStop* clipboard_watcher_stop_new(void) {
    try {
        // Freed with clipboard_watcher_stop_free; an allocation failure gives nullptr.
        return std::make_unique<ClipboardWatcherStop>().release();  // owned by the caller
    } catch (...) {
        return nullptr;
    }
}

// Can be called from another thread while clipboard_observe_until runs; a null pointer is ignored,
// and a repeated request has no further effect.
void clipboard_watcher_stop_request(ClipboardWatcherStop* stop) {
    if (stop != nullptr) stop->source.request_stop();
}

void clipboard_watcher_stop_free(ClipboardWatcherStop* stop) {
    // Deletes the source, and a null pointer is accepted; a token already handed to a watcher
    // keeps its shared stop state, but nothing can request the stop afterwards.
    std::unique_ptr<ClipboardWatcherStop> owned(stop);
}

void clipboard_observe_until(CoreHandle* handle, const char* user_id,
                             ClipboardChangeCallback callback, void* context,
                             ClipboardWatcherStop* stop) {
    try {
        // Without a stop object the token can never be stopped, so this behaves like
        // clipboard_start_observing.
        start_observing(handle, user_id, callback, context,
                        stop != nullptr ? stop->source.get_token() : std::stop_token{});
    } catch (...) {
    }
}

}  // extern "C"
