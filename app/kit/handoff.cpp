#include "kit/handoff.hpp"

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

}  // namespace mvapp::handoff
