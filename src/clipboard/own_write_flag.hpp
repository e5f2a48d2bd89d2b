// The process-wide own-write flag: set while the history puts a stored text back on the clipboard,
// so the watcher does not record that text again. It holds for three seconds after the latest
// write-back; the watcher skips a change only while it holds and the clipboard is still owned by
// this process's own write, so a copy made elsewhere in those seconds is recorded.
#pragma once

#include <chrono>
#include <mutex>

namespace mv::clipboard {

class OwnWriteFlag {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kHold{3000};

    // The one flag of the process; it exists from first use and is never destroyed.
    static OwnWriteFlag& instance();

    // Sets the flag until now + kHold (a later write-back extends it).
    void set(Clock::time_point now = Clock::now());
    // True while the flag holds. The first read after it lapsed prints "Set LockSave -> FALSE".
    bool active(Clock::time_point now = Clock::now());

  private:
    OwnWriteFlag() = default;

    std::mutex mutex_;
    bool set_ = false;
    Clock::time_point deadline_{};
};

}  // namespace mv::clipboard
