/*
 * run queues tasks under the mutex; the loop takes one at a time and runs it outside the lock, so
 * run never waits on a task.
 */
#include "kit/serial_worker.hpp"

namespace mvapp {

SerialWorker::SerialWorker() : thread_([this](std::stop_token stop) { loop(stop); }) {}

SerialWorker::~SerialWorker() {
    thread_.request_stop();
    wake_.notify_all();
}

void SerialWorker::run(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWorker::loop(std::stop_token stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // False, ending the thread, only when stop is requested and no task is queued.
            if (!wake_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace mvapp
