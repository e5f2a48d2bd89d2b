// The one scheduling seam of the agent: every delay goes through it. The agent runs it on the Qt
// event loop (QtScheduler); tests run it in virtual time (tests/support).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace mvapp {

using Millis = std::chrono::milliseconds;
using Micros = std::chrono::microseconds;
using Task = std::function<void()>;

class Scheduler {
  public:
    using TimerId = uint64_t;
    virtual ~Scheduler() = default;
    // Runs `task` once on the main thread after `delay` (0: on the next turn of the loop).
    virtual void after(Millis delay, Task task) = 0;
    // Runs `task` every `interval` until cancelled; the id is never 0.
    virtual TimerId every(Millis interval, Task task) = 0;
    // Stops a repeating timer; an unknown or stopped id is ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;
    // A monotonic clock of the main loop (its origin is arbitrary).
    virtual Micros clock() const = 0;

    // Queues `task` for the next turn of the main loop. The agent's scheduler accepts this call
    // from any thread (the key tap posts its keys with it).
    virtual void post(Task task) { after(Millis(0), std::move(task)); }
};

}  // namespace mvapp
