// Tasks handed between threads: where they run, in what order, and what happens to a task whose
// object is gone.
#include "kit/handoff.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace mvapp;

namespace {

// Runs the current thread's event loop in slices of up to 10 ms until done holds; gives false
// after 30 s so a test fails instead of hanging.
bool processEventsUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30'000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

// One pool thread posts 200 tasks to the thread of context, here the main thread; all must run
// there, in the order they were posted.
TEST(Handoff, PoolWorkRunsOffTheMainThreadAndItsResultsComeBackInOrder) {
    QObject context;
    QThreadPool pool;
    QThread* const main = QThread::currentThread();
    std::atomic<QThread*> worker{nullptr};
    std::vector<int> arrived;
    bool allOnMain = true;
    handoff::toPool(pool, [&] {
        worker = QThread::currentThread();
        for (int i = 0; i < 200; ++i) {
            handoff::toThreadOf(context, [&, i] {
                allOnMain = allOnMain && QThread::currentThread() == main;
                arrived.push_back(i);
            });
        }
    });
    // The tasks run only while this thread processes events.
    ASSERT_TRUE(processEventsUntil([&] { return arrived.size() == 200; }));
    EXPECT_NE(worker.load(), main);
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(arrived[i], i);
}

// A task posted from another thread to an object that is destroyed before events are processed
// must never run, and its captured copy must be released.
TEST(Handoff, ATaskForAnObjectDestroyedFirstNeverRunsAndIsFreed) {
    auto context = std::make_unique<QObject>();
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    bool ran = false;
    std::thread poster([&, captured = std::move(captured)]() mutable {
        handoff::toThreadOf(*context, [&ran, captured] { ran = *captured == 7; });
        // The poster drops its own copy, leaving the queued task as the only owner, so watch
        // expires only if that task is freed.
        captured.reset();
    });
    poster.join();
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

// 16 threads post 100 tasks each, each with its own index n in 0..1599; every slot must be hit
// exactly once, so no task is lost or delivered twice.
TEST(Handoff, EveryTaskFromManyThreadsArrivesOnce) {
    QObject context;
    constexpr int kThreads = 16;
    constexpr int kTasks = 100;
    std::vector<int> counts(kThreads * kTasks, 0);
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                handoff::toThreadOf(context, [&, n = t * kTasks + i] {
                    ++counts[n];
                    ++total;
                });
            }
        });
    }
    for (auto& p : posters) p.join();
    ASSERT_TRUE(processEventsUntil([&] { return total == kThreads * kTasks; }));
    // One more pass after the total is reached would run any duplicate still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(total, kThreads * kTasks);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), kThreads * kTasks);
}

TEST(Handoff, OffMainWorksOnTheBlockingPoolAndAnswersOnTheMainThreadWhileItsContextLives) {
    QThread* const main = QThread::currentThread();
    std::atomic<QThread*> worker{nullptr};
    std::atomic<bool> onBlockingPool{false};
    QThread* answeredOn = nullptr;
    QObject context;
    handoff::offMain(
        &context,
        [&] {
            worker = QThread::currentThread();
            // A nonzero count of active threads in the blocking pool while this work runs shows
            // that the work is on that pool.
            onBlockingPool = handoff::blockingPool().activeThreadCount() > 0;
        },
        [&] { answeredOn = QThread::currentThread(); });
    ASSERT_TRUE(processEventsUntil([&] { return answeredOn != nullptr; }));
    EXPECT_NE(worker.load(), main);
    EXPECT_TRUE(onBlockingPool);
    EXPECT_EQ(answeredOn, main);

    // Gone before the answer, or none given: the work still runs, the answer never does.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> worked{0};
    bool answered = false;
    auto gone = std::make_unique<QObject>();
    handoff::offMain(
        gone.get(),
        [&worked, released] {
            // Holds the work until its context has been destroyed, so the answer would be due
            // after the context is gone.
            released.wait();
            ++worked;
        },
        [&answered] { answered = true; });
    // With no context at all the work still runs, but there is nothing to answer on.
    handoff::offMain(
        nullptr, [&worked] { ++worked; }, [&answered] { answered = true; });
    gone.reset();
    release.set_value();
    // Waits for both works to finish, then processes events so that any answer posted for the main
    // thread would run before the checks.
    handoff::blockingPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(worked, 2);
    EXPECT_FALSE(answered);
}

TEST(Handoff, SerialQueueRunsItsTasksInOrderOneAtATimeOffTheMainThread) {
    QThread* const main = QThread::currentThread();
    std::vector<int> ran;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> offMain{true};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        // The queue lives only in this block; its tasks must still finish after the block ends.
        handoff::SerialQueue queue;
        // The first task holds the queue until every other task has been given.
        queue.run([released] { released.wait(); });
        for (int i = 0; i < 100; ++i) {
            queue.run([&, i] {
                // running rises above zero only if two tasks run at the same time.
                if (running.fetch_add(1) != 0) overlapped = true;
                if (QThread::currentThread() == main) offMain = false;
                ran.push_back(i);
                std::this_thread::yield();
                running.fetch_sub(1);
            });
        }
        release.set_value();
    }  // the tasks already given run before the queue is gone
    // After the queue is destroyed, every task has run, in order, none overlapping and none on the
    // main thread.
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(ran[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(offMain);
}
