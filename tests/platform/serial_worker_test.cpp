// The serial worker with calls that block on a latch: order, the bound, no thread per call, what
// becomes of calls whose callers stopped waiting, and a destructor that waits for nothing.
#include "platform/detail/serial_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "thread_count.hpp"

namespace {

using platform::detail::SerialWorker;
using Abandoned = SerialWorker::Abandoned;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kBound = 200ms;

// Waits (at most ten seconds) until `condition` holds.
template <typename Condition>
bool eventually(Condition condition) {
    return mvtest::waitUntil(condition, 10s);
}

// A small store the calls work on, as a keychain's items, with the order the calls ran in.
struct Items {
    std::mutex mutex;
    std::map<std::string, std::string> values;
    std::vector<std::string> ran;

    std::function<int()> write(const std::string& key, const std::string& value,
                               std::latch* hold = nullptr) {
        return [this, key, value, hold] {
            if (hold) hold->wait();
            std::lock_guard lock(mutex);
            values[key] = value;
            ran.push_back("write " + value);
            return 1;
        };
    }
    std::function<int()> erase(const std::string& key) {
        return [this, key] {
            std::lock_guard lock(mutex);
            ran.push_back("erase " + key);
            return static_cast<int>(values.erase(key));
        };
    }
    std::optional<std::string> at(const std::string& key) {
        std::lock_guard lock(mutex);
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> history() {
        std::lock_guard lock(mutex);
        return ran;
    }
};

constexpr int kLate = -1;
constexpr int kFailed = -2;

TEST(SerialWorker, AnswersFailuresAndOrder) {
    SerialWorker worker(kBound);
    Items items;
    EXPECT_EQ(worker.call(items.write("k", "a"), Abandoned::skip, kLate, kFailed), 1);
    EXPECT_EQ(worker.call(items.erase("k"), Abandoned::run, kLate, kFailed), 1);
    EXPECT_EQ(worker.call(items.erase("k"), Abandoned::run, kLate, kFailed), 0);
    EXPECT_EQ(worker.call<int>([]() -> int { throw std::runtime_error("x"); }, Abandoned::skip,
                               kLate, kFailed),
              kFailed);
    // Calls from several threads each get their own answer.
    std::vector<std::thread> callers;
    std::vector<int> answers(8, 0);
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&, i] {
            answers[i] = worker.call<int>([i] { return i * 10; }, Abandoned::skip, kLate, kFailed);
        });
    }
    for (auto& caller : callers) caller.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(answers[i], i * 10);
    EXPECT_EQ(items.history(), (std::vector<std::string>{"write a", "erase k", "erase k"}));
}

// A call that never returns (an unlock prompt nobody answers) holds the worker: every call behind
// it ends at the bound, no thread is added for any of them, and once it returns the calls left
// behind run in their order; writes whose callers were told they failed never land.
TEST(SerialWorker, StuckCallHoldsTheWorkerAndTheCallsBehindItTimeOutInTurn) {
    SerialWorker worker(kBound);
    Items items;
    std::latch prompt(1);
    mvtest::startRuntimeThreads();
    const long before = mvtest::threadCount();
    EXPECT_EQ(worker.call(items.write("token", "stuck", &prompt), Abandoned::skip, kLate, kFailed),
              kLate);
    const long withWorker = mvtest::threadCount();
    EXPECT_LE(withWorker, before + 1);

    struct Call {
        const char* name;
        std::function<int()> work;
        Abandoned abandoned;
    };
    const std::vector<Call> behind = {
        {"removal", items.erase("token"), Abandoned::run},
        {"write", items.write("token", "told it failed"), Abandoned::skip},
        {"other write", items.write("other", "told it failed"), Abandoned::skip},
    };
    for (int round = 0; round < 5; ++round) {
        for (const Call& c : behind) {
            SCOPED_TRACE(c.name);
            const auto start = Clock::now();
            EXPECT_EQ(worker.call(c.work, c.abandoned, kLate, kFailed), kLate);
            const auto waited = Clock::now() - start;
            EXPECT_GE(waited, kBound);
            EXPECT_LT(waited, kBound + 2s);
        }
    }
    EXPECT_EQ(mvtest::threadCount(), withWorker);
    EXPECT_EQ(items.history(), std::vector<std::string>{});

    // The prompt is answered: the stuck write lands, then the removals made after it.
    prompt.count_down();
    EXPECT_EQ(worker.call(items.erase("nothing"), Abandoned::skip, kLate, kFailed), 0);
    std::vector<std::string> expected = {"write stuck"};
    for (int round = 0; round < 5; ++round) expected.push_back("erase token");
    expected.push_back("erase nothing");
    EXPECT_EQ(items.history(), expected);
    EXPECT_FALSE(items.at("token"));
    EXPECT_FALSE(items.at("other"));
    EXPECT_EQ(mvtest::threadCount(), withWorker);
}

// The worker's owner goes (the process exits) while a call is stuck: nothing waits for the call,
// and the thread ends by itself once the call returns and the queue is empty.
TEST(SerialWorker, DestructorWaitsForNothing) {
    Items items;
    std::latch prompt(1);
    mvtest::startRuntimeThreads();
    const long before = mvtest::threadCount();
    {
        auto worker = std::make_unique<SerialWorker>(kBound);
        EXPECT_EQ(
            worker->call(items.write("token", "stuck", &prompt), Abandoned::skip, kLate, kFailed),
            kLate);
        // A removal left behind still runs in its turn.
        EXPECT_EQ(worker->call(items.erase("token"), Abandoned::run, kLate, kFailed), kLate);
        const auto start = Clock::now();
        worker.reset();
        EXPECT_LT(Clock::now() - start, kBound);
    }
    EXPECT_EQ(mvtest::threadCount(), before + 1);
    prompt.count_down();
    EXPECT_TRUE(eventually([&] { return items.history().size() == 2; }));
    EXPECT_TRUE(eventually([&] { return mvtest::threadCount() == before; }));
    EXPECT_FALSE(items.at("token"));
}

}  // namespace
