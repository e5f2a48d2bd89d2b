// Tasks handed from one thread to another through Qt: to an object's thread, run from its event
// loop, or to a thread pool. Every task the application hands to another thread through Qt goes
// through here (the serial worker keeps a queue of its own).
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

}  // namespace mvapp::handoff
