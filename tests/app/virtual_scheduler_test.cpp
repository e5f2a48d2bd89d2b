// Virtual time: order of tasks, repeating timers and cancellation.
#include "agent/virtual_scheduler.hpp"

#include <gtest/gtest.h>

using namespace mvapp;
using namespace std::chrono_literals;

// Tasks run in order of due time, and tasks due at the same time run in the order they were
// scheduled. Task a runs at 10, schedules c for 20 and posts a task that also runs at 10. At 20, b
// runs before c because b was scheduled first.
TEST(VirtualScheduler, RunsInTimeOrderThenSchedulingOrder) {
    VirtualScheduler s;
    std::vector<std::string> log;
    s.after(20ms, [&] { log.push_back("b@" + std::to_string(s.now().count())); });
    s.after(10ms, [&] {
        log.push_back("a@" + std::to_string(s.now().count()));
        s.after(10ms, [&] { log.push_back("c@" + std::to_string(s.now().count())); });
        s.post([&] { log.push_back("posted@" + std::to_string(s.now().count())); });
    });
    s.advance(15ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a@10", "posted@10"}));
    EXPECT_EQ(s.now(), 15ms);
    s.advance(5ms);
    EXPECT_EQ(log, (std::vector<std::string>{"a@10", "posted@10", "b@20", "c@20"}));
}

TEST(VirtualScheduler, RepeatingTimerStopsWhenCancelledFromItsOwnTick) {
    VirtualScheduler s;
    int ticks = 0;
    Scheduler::TimerId id = 0;
    // The lambda holds id by reference, so it sees the value every() returns before any tick runs.
    // Ticks come at 1000, 2000 and 3000 ms; the third one cancels, and nothing is left pending.
    id = s.every(1000ms, [&] {
        if (++ticks == 3) s.cancel(id);
    });
    EXPECT_TRUE(s.isActive(id));
    s.advance(10'000ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(s.isActive(id));
    EXPECT_TRUE(s.idle());
}
