// A scheduler in virtual time for tests: nothing runs until the test advances the clock, and
// tasks due at the same time run in the order they were scheduled.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kit/scheduler.hpp"

namespace mvapp {

class VirtualScheduler final : public Scheduler {
  public:
    void after(Millis delay, Task task) override;
    TimerId every(Millis interval, Task task) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;
    Micros clock() const override { return now_; }

    // The virtual time since the scheduler was made.
    Millis now() const { return now_; }
    // Runs every task due up to now + `span` in time order and leaves the clock there.
    void advance(Millis span);
    // Runs the tasks that are due now (posted ones included).
    void runDue() { advance(Millis(0)); }
    // Advances until nothing is pending or `limit` has passed; repeating timers keep it busy,
    // so they stop it only at the limit.
    void runUntilIdle(Millis limit = Millis(60'000));
    bool idle() const { return queue_.empty(); }
    // How many tasks wait (each repeating timer counts once).
    size_t pending() const { return queue_.size(); }

  private:
    struct Key {
        Millis due;
        uint64_t seq;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        Task task;
        TimerId timer = 0;  // set for a tick of a repeating timer
        Millis interval{0};
    };
    void push(Millis due, Entry entry);

    Millis now_{0};
    uint64_t seq_ = 0;
    TimerId nextTimer_ = 1;
    std::map<Key, Entry> queue_;
    std::set<TimerId> active_;
};

}  // namespace mvapp
