/*
 * A virtual clock for tests: after() and every() queue tasks at now_ plus a delay, keyed by due
 * time and a running sequence number that keeps entries with equal due times apart, and advance()
 * or runUntilIdle() run them in due order while moving now_ forward. Timer id 0 marks a one-shot
 * task; every() ids are tracked in active_ until cancelled.
 */
#include "agent/virtual_scheduler.hpp"

namespace mvapp {

void VirtualScheduler::push(Millis due, Entry entry) {
    queue_.emplace(Key{due, seq_++}, std::move(entry));
}

void VirtualScheduler::after(Millis delay, Task task) {
    push(now_ + delay, Entry{std::move(task), 0, Millis(0)});
}

Scheduler::TimerId VirtualScheduler::every(Millis interval, Task task) {
    const TimerId id = nextTimer_++;
    active_.insert(id);
    push(now_ + interval, Entry{std::move(task), id, interval});
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    active_.erase(id);
    for (auto it = queue_.begin(); it != queue_.end();) {
        it = it->second.timer == id ? queue_.erase(it) : std::next(it);
    }
}

bool VirtualScheduler::isActive(TimerId id) const {
    return active_.count(id) != 0;
}

// Tasks pushed by a tick and due within the span run in the same call; for example every(100ms) at
// 0 and advance(250ms) ticks at 100 and 200, leaves the next tick at 300 and ends at 250.
void VirtualScheduler::advance(Millis span) {
    const Millis end = now_ + span;
    while (!queue_.empty() && queue_.begin()->first.due <= end) {
        auto node = queue_.extract(queue_.begin());
        now_ = node.key().due;
        Entry entry = std::move(node.mapped());
        if (entry.timer != 0) {
            // Re-arm before the tick, so a tick that cancels its own timer stops it for good.
            push(now_ + entry.interval, Entry{entry.task, entry.timer, entry.interval});
        }
        entry.task();
    }
    now_ = end;
}

// Stops once nothing is due within `limit`, and leaves now_ at the last tick rather than at the
// end of `limit`; a periodic timer keeps it ticking up to the limit.
void VirtualScheduler::runUntilIdle(Millis limit) {
    const Millis end = now_ + limit;
    while (!queue_.empty() && queue_.begin()->first.due <= end) {
        advance(queue_.begin()->first.due - now_);
    }
}

}  // namespace mvapp
