// Tasks handed from one thread to another: through Qt to an object's thread, run from its event
// loop, or to a thread pool; or to a serial queue with a thread of its own. Every task the
// application hands to another thread goes through here.
//
// Blocking work (a database read that may wait out a lock, a call to the backend) runs on the one
// pool for it, blockingPool(), best through offMain(). Never on Qt's global pool: Qt's own work
// (painting among it) runs there, and a task waiting on a lock or the network must not hold up a
// repaint.
//
// Qt's own locks order the hand-over with the task's run. Each hand-over here also passes one
// process-wide lock, held while Qt takes the task and taken again before the task runs, so that
// the order is visible to tools that cannot see inside Qt (ThreadSanitizer with a Qt not built for
// it). It costs one uncontended lock on each side.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mvapp::handoff {

// Runs `task` from the event loop of `context`'s thread; dropped if `context` is destroyed first.
void toThreadOf(QObject& context, std::function<void()> task);

// Runs `task` on one of `pool`'s threads.
void toPool(QThreadPool& pool, std::function<void()> task);

// The pool for work that blocks: waits on a database lock or on the network.
QThreadPool& blockingPool();

// Runs `work` on the blocking pool, then `done` on the main thread, as long as `context` (an object
// of the main thread) is still alive then. With no `context` or no `done`, only `work` runs.
void offMain(QObject* context, std::function<void()> work, std::function<void()> done);

// One thread of its own that runs tasks in the order they were given, one at a time, so that calls
// which wait on other programs (the clipboard's owner) never hold up the main thread. It differs
// from the pool on purpose: its tasks depend on the ones before them having finished, a slow owner
// must not take threads from the blocking pool's reads, and its end is a join, which waits for its
// tasks in a way every tool sees.
class SerialQueue {
  public:
    SerialQueue();
    // Runs the tasks already given, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void run(std::function<void()> task);

  private:
    void loop(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    std::jthread thread_;  // last: starts once the queue exists
};

}  // namespace mvapp::handoff
