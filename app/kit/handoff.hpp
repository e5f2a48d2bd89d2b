// Tasks handed from one thread to another through Qt: to an object's thread, run from its event
// loop, or to a thread pool. Every task the application hands to another thread through Qt goes
// through here (the serial worker keeps a queue of its own).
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
#include <functional>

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

}  // namespace mvapp::handoff
