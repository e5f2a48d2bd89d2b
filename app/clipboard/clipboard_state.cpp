#include "clipboard/clipboard_state.hpp"

#include <exception>

#include "base/diag.hpp"
#include "bridge/records.hpp"
// The watcher's stoppable entry: the agent stops it before the process tears down what it uses.
#include "morvantellix_core.h"

namespace mvapp {
namespace {

// A core string, released once when this goes.
struct CoreString {
    char* text;
    ~CoreString() { free_c_string(text); }
};

}  // namespace

std::shared_ptr<ClipboardState> ClipboardState::create(const std::string& dbPath) {
    if (dbPath.find('\0') != std::string::npos) {
        mv::print_line("ClipboardState: failed to convert dbPath to C string");
        return nullptr;
    }
    CoreHandle* handle = create_clipboard_state(dbPath.c_str());
    if (handle == nullptr) {
        mv::print_line("ClipboardState: create_clipboard_state returned no handle");
        return nullptr;
    }
    return std::make_shared<ClipboardState>(Key{}, handle);
}

ClipboardState::~ClipboardState() {
    free_core_handle(ptr_);
}

void ClipboardState::clipboardCallbackTrampoline(void* context) {
    if (context == nullptr) return;
    auto* wrapper = static_cast<CallbackWrapper*>(context);
    if (!wrapper->callback) return;
    try {
        wrapper->callback();
    } catch (const std::exception& e) {
        // Nothing may unwind through the core's watcher.
        mv::print_error_line(std::string("ClipboardState: callback failed: ") + e.what());
    } catch (...) {
        mv::print_error_line("ClipboardState: callback failed");
    }
}

void ClipboardState::observe(const std::string& userId, std::function<void()> callback,
                             std::stop_token stop) {
    observeCallbackWrapper_ =
        std::make_shared<CallbackWrapper>(CallbackWrapper{std::move(callback)});
    // The field keeps the wrapper alive for as long as the watcher may call it.
    struct StopFree {
        void operator()(ClipboardWatcherStop* s) const { clipboard_watcher_stop_free(s); }
    };
    std::unique_ptr<ClipboardWatcherStop, StopFree> coreStop(clipboard_watcher_stop_new());
    if (!coreStop) {
        mv::print_error_line("ClipboardState.observe: watcher failed");
        return;
    }
    // Passes a request on the token to the core's stop signal, also one made before this point.
    std::stop_callback forward(stop, [s = coreStop.get()] { clipboard_watcher_stop_request(s); });
    clipboard_observe_until(ptr_, userId.c_str(), &clipboardCallbackTrampoline,
                            observeCallbackWrapper_.get(), coreStop.get());
}

std::optional<std::vector<ClipboardRecord>> ClipboardState::loadPage(uint32_t limit,
                                                                     uint32_t offset) {
    CoreString page{clipboard_load_page(ptr_, limit, offset)};
    if (page.text == nullptr) {
        mv::print_line("ClipboardState.loadPage: clipboard_load_page returned NULL");
        return std::nullopt;
    }
    try {
        return clipboardRecordListFromJson(page.text);
    } catch (const DecodingError& e) {
        mv::print_line(std::string("ClipboardState.loadPage: JSON decode error — ") + e.what());
        return std::nullopt;
    }
}

bool ClipboardState::deleteRecord(const std::string& id) {
    const bool result = clipboard_delete_record(ptr_, id.c_str());
    mv::print_line("ClipboardState.deleteRecord: id=" + id +
                   ", result=" + (result ? "true" : "false"));
    return result;
}

bool ClipboardState::setContent(const std::string& id) {
    return clipboard_set_content(ptr_, id.c_str());
}

}  // namespace mvapp
