// The clipboard watcher: polls the clipboard's change count and stores each new text with the
// application that was in front. Runs on the calling thread until stopped.
#pragma once

#include <chrono>
#include <cstdint>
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

// Handles one change: reads the text, skips this process's own write-back, purges records older
// than seven days, stores the new record and calls back. True asks the watcher to go on.
bool handle_clipboard_change(const WatcherContext& context, platform::Pasteboard& pasteboard,
                             platform::Workspace& workspace);

// Polls the change count every 500 ms (at once again after a change) and handles each change until
// the stop token is triggered. Whatever the clipboard holds at start is not recorded.
void run_clipboard_watcher(const WatcherContext& context, platform::Pasteboard& pasteboard,
                           platform::Workspace& workspace, std::stop_token stop);

// The same on the process's platform (platform::current()); returns at once when it has no
// clipboard.
void run_clipboard_watcher(const WatcherContext& context, std::stop_token stop);

}  // namespace mv::clipboard
