// How the agent ends: at once, whatever is still pending. Every way of quitting (the menu's Quit
// and Ctrl+Q, SIGTERM and SIGINT, the end of the main loop, the X connection lost) comes here:
// the agent's teardown runs, the single-agent lock is let go, standard output and error are
// flushed, and the process ends with std::_Exit. Nothing is unwound or waited for: not a modal
// alert's loop, not the hand-off's blocking pool, not a clipboard or keychain worker. Work still
// waiting is abandoned rather than half done: settings are written whole at each change, an
// unfinished SQLite transaction is rolled back by the next open, and keyring items are written
// one by one, so the store, the settings and the keyring stay as they were before it.
#pragma once

#include <functional>
#include <utility>

#include "agent/single_instance.hpp"

namespace mvapp {

class QuitAtOnce {
  public:
    // Arms the ends that do not pass through now(): exit() from anywhere (Qt's own after it lost
    // its X connection among them) ends the same way, with a failure status and without the
    // teardown (it may run on any thread, and the display may be gone). One at a time.
    explicit QuitAtOnce(SingleInstance& instance);
    ~QuitAtOnce();  // disarms
    QuitAtOnce(const QuitAtOnce&) = delete;
    QuitAtOnce& operator=(const QuitAtOnce&) = delete;

    // What now() runs first, on the main thread: the agent's own teardown.
    void setTeardown(std::function<void()> teardown) { teardown_ = std::move(teardown); }

    // Runs the teardown and ends the process with `status`. Main thread only.
    [[noreturn]] void now(int status);

    // Lets the lock go and ends the process with `status`, from any thread; a second call while
    // the first ends the process ends it too.
    [[noreturn]] void end(int status);

  private:
    SingleInstance& instance_;
    std::function<void()> teardown_;
};

}  // namespace mvapp
