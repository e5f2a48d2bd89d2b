#include "platform/detail/serial_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::detail {

namespace {

struct Job {
    enum class State { queued, running, ended, abandoned };
    std::function<void()> work;
    SerialWorker::Abandoned abandoned;
    State state = State::queued;
};

}  // namespace

// What the thread and the callers share; the thread holds it for as long as it runs.
struct SerialWorker::Shared {
    const std::chrono::milliseconds bound;
    std::mutex mutex;
    std::condition_variable queued;  // a job came, or the worker is gone
    std::condition_variable ended;   // a job ended
    std::deque<std::shared_ptr<Job>> jobs;
    bool threadStarted = false;
    bool ownerGone = false;

    explicit Shared(std::chrono::milliseconds b) : bound(b) {}

    // The thread's loop: ends once the owner is gone and nothing is queued.
    static void serve(const std::shared_ptr<Shared>& shared) {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->queued.wait(lock, [&] { return !shared->jobs.empty() || shared->ownerGone; });
            if (shared->jobs.empty()) break;
            auto job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            if (job->state == Job::State::abandoned && job->abandoned == Abandoned::skip) continue;
            job->state = Job::State::running;
            lock.unlock();
            try {
                job->work();
            } catch (...) {
                // The caller sees the call done without a result.
            }
            // The call's captures go here, outside the lock.
            job->work = nullptr;
            lock.lock();
            job->state = Job::State::ended;
            shared->ended.notify_all();
        }
    }
};

SerialWorker::SerialWorker(std::chrono::milliseconds bound)
    : shared_(std::make_shared<Shared>(bound)) {}

SerialWorker::~SerialWorker() {
    std::lock_guard lock(shared_->mutex);
    shared_->ownerGone = true;
    shared_->queued.notify_all();
}

SerialWorker::End SerialWorker::run(std::function<void()> call, Abandoned abandoned) {
    auto job = std::make_shared<Job>(Job{std::move(call), abandoned});
    std::unique_lock lock(shared_->mutex);
    if (!shared_->threadStarted) {
        // Started with the first call; never joined (a call may never return).
        try {
            std::thread(Shared::serve, shared_).detach();
        } catch (const std::system_error&) {
            return End::notStarted;
        }
        shared_->threadStarted = true;
    }
    shared_->jobs.push_back(job);
    shared_->queued.notify_one();
    if (shared_->ended.wait_for(lock, shared_->bound,
                                [&] { return job->state == Job::State::ended; })) {
        return End::done;
    }
    if (job->state == Job::State::queued) job->state = Job::State::abandoned;
    return End::timedOut;
}

}  // namespace platform::detail
