// A dispatcher for tests: tasks posted from any thread run when the test thread pumps them,
// like a main-thread event loop.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/keys.hpp"

namespace mvtest {

class DispatchQueue {
  public:
    platform::Dispatcher dispatcher() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    // Runs every task posted so far, on the calling thread.
    void pump() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace mvtest
