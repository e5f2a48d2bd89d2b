// One background thread that runs tasks in the order they were given, so that calls which wait on
// other programs (the clipboard's owner) never hold up the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mvapp {

class SerialWorker {
  public:
    SerialWorker();
    // Finishes the task in progress; tasks not yet started are dropped.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void run(std::function<void()> task);

  private:
    void loop(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    std::jthread thread_;  // last: starts once the queue exists
};

}  // namespace mvapp
