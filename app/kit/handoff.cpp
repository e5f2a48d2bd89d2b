#include "kit/handoff.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <utility>

namespace mvapp::handoff {

namespace {

std::mutex& gate() {
    static std::mutex lock;
    return lock;
}

// The task as Qt carries it. Run on the receiving thread, it passes the gate, then takes the task
// out and runs it, so the task is also destroyed there. None of this runs while Qt holds a lock of
// its own.
struct Passage {
    std::function<void()> task;

    void operator()() {
        { std::lock_guard passed(gate()); }
        const std::function<void()> run = std::move(task);
        if (run) run();
    }
};

}  // namespace

void toThreadOf(QObject& context, std::function<void()> task) {
    std::lock_guard held(gate());
    QMetaObject::invokeMethod(&context, Passage{std::move(task)}, Qt::QueuedConnection);
}

void toPool(QThreadPool& pool, std::function<void()> task) {
    std::lock_guard held(gate());
    pool.start(Passage{std::move(task)});
}

QThreadPool& blockingPool() {
    static QThreadPool pool;
    static const bool made = [] {
        // Its tasks mostly wait rather than compute, so the count does not follow the cores alone.
        pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), 4));
        // As with Qt's global pool, a program that ends by unwinding waits for its tasks as its
        // application ends: a task still running after it would outlive what it uses. (The
        // agent does not end that way: it abandons what is pending and ends without unwinding.)
        qAddPostRoutine([] { blockingPool().waitForDone(); });
        return true;
    }();
    (void)made;
    return pool;
}

void offMain(QObject* context, std::function<void()> work, std::function<void()> done) {
    const bool wantsResult = context != nullptr && done;
    QPointer<QObject> guard(context);
    toPool(blockingPool(),
           [work = std::move(work), done = std::move(done), guard, wantsResult]() mutable {
               work();
               if (!wantsResult) return;
               auto* app = QCoreApplication::instance();
               if (app == nullptr) return;
               // The guard is only looked at on the main thread, where its object lives.
               toThreadOf(*app, [done = std::move(done), guard] {
                   if (guard) done();
               });
           });
}

SerialQueue::SerialQueue() : thread_([this](std::stop_token stop) { loop(stop); }) {}

SerialQueue::~SerialQueue() {
    thread_.request_stop();
    wake_.notify_all();
}

void SerialQueue::run(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::loop(std::stop_token stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace mvapp::handoff
