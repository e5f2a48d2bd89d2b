// The clipboard watcher: records every new clipboard text with the application that was in front.
//
// Two threads share the work. A reader wakes on each change of the clipboard's owner (with a
// 500 ms poll as the fallback), reads that change's text from its owner at once and notes the
// application in front; the calling thread stores what was read, in order, and calls back. So a
// copy is never lost while an earlier one is being stored, and each record holds the text of the
// change it stands for.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/pasteboard.hpp"
#include "platform/workspace.hpp"

struct CoreHandle;

namespace mv::clipboard {

using ChangeCallback = void (*)(void* context);

// What the watcher keeps for its whole run.
struct WatcherContext {
    CoreHandle* handle = nullptr;
    std::string user_id;
    ChangeCallback callback = nullptr;  // may be NULL
    void* callback_context = nullptr;   // passed back unchanged
    int64_t (*clock)() = nullptr;       // Unix seconds; nullptr: the system's UTC clock
};

constexpr std::chrono::milliseconds kPollInterval{500};
// A longer text is not recorded, nor read past this length.
constexpr size_t kMaxRecordedTextBytes = 4u << 20;

// One change with text, as read when it happened.
struct SeenChange {
    enum class Kind {
        Text,      // `text` is to be recorded
        TooLarge,  // longer than kMaxRecordedTextBytes: not recorded
        Secret,    // marked as a secret by its owner: not recorded
    };
    Kind kind = Kind::Text;
    size_t bytes = 0;        // with TooLarge: the text's length in bytes, as far as known
    std::string text;        // as the owner gave it (not yet checked for UTF-8)
    bool own_write = false;  // this process's own write-back, made while the own-write flag held
    std::string app_name;    // the application in front ("" when none)
    std::optional<platform::Icon> app_icon;
    int64_t seen_at = 0;  // Unix seconds
};

// Notes what goes with a change that was read (with text, too large or secret): the own-write
// rule (evaluated now, while the flag may still hold), the application in front and the time.
SeenChange see_change(const WatcherContext& context, platform::ChangeText change,
                      platform::Workspace& workspace);

// Stores one seen change: prints its lines, skips this process's own write-back, a text over
// kMaxRecordedTextBytes and a secret (each with a line that does not show it), purges records
// older than seven days, stores the new record and calls back. True asks the watcher to go on.
bool handle_clipboard_change(const WatcherContext& context, SeenChange change);

// Reads the clipboard's current change and handles it as above (nothing when it holds no text).
bool handle_clipboard_change(const WatcherContext& context, platform::Pasteboard& pasteboard,
                             platform::Workspace& workspace);

// Records every change until the stop token is triggered; returns at once then, also in the
// middle of a burst of changes or of a slow owner's answer. Whatever the clipboard holds at start
// is not recorded.
void run_clipboard_watcher(const WatcherContext& context, platform::Pasteboard& pasteboard,
                           platform::Workspace& workspace, std::stop_token stop);

// The same on the process's platform (platform::current()); returns at once when it has no
// clipboard.
void run_clipboard_watcher(const WatcherContext& context, std::stop_token stop);

}  // namespace mv::clipboard
