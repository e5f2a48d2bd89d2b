// One thread that runs calls one at a time, in the order they were made, while each caller waits
// for its own call at most a fixed bound.
//
// A call that never returns holds the thread: the calls behind it wait their bound in turn and
// end as not done, and no thread is added for them. A caller that stopped waiting leaves its call
// in the queue; what becomes of it when the thread reaches it is the caller's choice (Abandoned).
// The destructor waits for nothing: the thread keeps only what it shares with the calls and ends
// by itself once the queue is empty, or with the process when a call never returns.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform::detail {

class SerialWorker {
  public:
    // What the thread does with a call whose caller stopped waiting before the call started.
    enum class Abandoned {
        skip,  // drop it: the caller was told it failed
        run,   // run it anyway, in its turn
    };
    // How a call ended for its caller.
    enum class End {
        done,        // ran within the bound
        timedOut,    // not done within the bound (still queued, or still running)
        notStarted,  // no thread could be started for the worker
    };

    explicit SerialWorker(std::chrono::milliseconds bound);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues `call` behind every earlier one and waits at most the bound for it to end. An
    // exception from the call counts as done with the result not set.
    End run(std::function<void()> call, Abandoned abandoned);

    // `call`'s result when it was done in time; `late` when it timed out; `failed` when it
    // threw or could not be queued.
    template <typename Result>
    Result call(std::function<Result()> call, Abandoned abandoned, Result late, Result failed) {
        // The call owns its result slot: it may still run after this caller has gone.
        auto result = std::make_shared<std::optional<Result>>();
        const End end = run([result, call = std::move(call)] { *result = call(); }, abandoned);
        if (end == End::timedOut) return late;
        // Done: the worker's hand-over of the call, under its lock, orders this read after the
        // call's write.
        if (end == End::done && *result) return std::move(**result);
        return failed;
    }

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform::detail
