#include "kit/qt_scheduler.hpp"

#include "kit/handoff.hpp"

namespace mvapp {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {
    clock_.start();
}
QtScheduler::~QtScheduler() = default;

void QtScheduler::after(Millis delay, Task task) {
    // Precise timers: the insertion's pauses are a few milliseconds long.
    QTimer::singleShot(delay, Qt::PreciseTimer, context_.get(), std::move(task));
}

void QtScheduler::post(Task task) {
    handoff::toThreadOf(*context_, std::move(task));
}

Scheduler::TimerId QtScheduler::every(Millis interval, Task task) {
    const TimerId id = next_++;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(interval);
    QObject::connect(timer.get(), &QTimer::timeout, context_.get(), std::move(task));
    timer->start();
    timers_.emplace(id, std::move(timer));
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    // The timer may be the one whose tick is running now: delete it later.
    it->second.release()->deleteLater();
    timers_.erase(it);
}

bool QtScheduler::isActive(TimerId id) const {
    return timers_.count(id) != 0;
}

Micros QtScheduler::clock() const {
    return Micros(clock_.nsecsElapsed() / 1000);
}

}  // namespace mvapp
