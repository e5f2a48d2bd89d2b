// ClipboardState: the application's owner of one clipboard handle of the core. It opens the
// handle on a database path, runs the clipboard watcher on it, reads pages of the history,
// deletes records and puts a stored text back on the clipboard; the handle is released when the
// object goes. The core serialises every use of the handle, so one object may be used from
// several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/clipboard_record.hpp"

struct CoreHandle;

namespace mvapp {

class ClipboardState {
  public:
    // nullptr (after a line saying why) when the path cannot be passed on or the core gives no
    // handle.
    static std::shared_ptr<ClipboardState> create(const std::string& dbPath);
    ~ClipboardState();
    ClipboardState(const ClipboardState&) = delete;
    ClipboardState& operator=(const ClipboardState&) = delete;

    // Runs the watcher on the calling thread until `stop` is requested (never, with the default
    // token). `callback` runs on this thread after each stored record. The object must outlive
    // the call: hold it by a shared pointer in the thread that runs it.
    void observe(const std::string& userId, std::function<void()> callback,
                 std::stop_token stop = {});

    // Up to `limit` records from `offset`, newest first; nullopt (after a line) when the core
    // failed to read them or they do not decode. An empty page is an empty list.
    std::optional<std::vector<ClipboardRecord>> loadPage(uint32_t limit, uint32_t offset);
    // True when the deletion ran, also when no record had the id.
    bool deleteRecord(const std::string& id);
    // Puts the record's text back on the clipboard without recording it again; true when it is
    // there.
    bool setContent(const std::string& id);

    CoreHandle* ptr() const { return ptr_; }

    // Only create() makes one (the key cannot be had elsewhere).
    class Key {
        friend class ClipboardState;
        Key() = default;
    };
    ClipboardState(Key, CoreHandle* handle) : ptr_(handle) {}

  private:
    struct CallbackWrapper {
        std::function<void()> callback;
    };
    static void clipboardCallbackTrampoline(void* context);

    CoreHandle* ptr_;
    std::shared_ptr<CallbackWrapper> observeCallbackWrapper_;
};

}  // namespace mvapp
