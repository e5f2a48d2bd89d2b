// One handle used by two threads at once: each call's statements run only after the other call's
// statements have finished. The handle's connection is watched with SQLite's trace hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core_test_support.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_core.h"

namespace {

// Counters filled by the trace callback on the handle's connection. Every field is atomic because
// both writer threads can enter the callback.
struct Watch {
    std::atomic<int> running{0};  // statements started and not yet finished
    std::atomic<int> overlaps{0};
    std::atomic<int> statements{0};
};

// SQLITE_TRACE_STMT fires as a statement starts and SQLITE_TRACE_PROFILE as it ends, so running
// rises and falls around each statement. A start that finds running already nonzero means two
// statements ran at the same time.
int on_trace(unsigned type, void* ctx, void*, void*) {
    auto* w = static_cast<Watch*>(ctx);
    if (type == SQLITE_TRACE_STMT) {
        if (w->running.fetch_add(1) != 0) ++w->overlaps;
        ++w->statements;
        // Stay inside the statement a little, so that an unserialised caller would meet it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (std::chrono::steady_clock::now() < until) {
        }
    } else if (type == SQLITE_TRACE_PROFILE) {
        w->running.fetch_sub(1);
    }
    return 0;
}

TEST(HandleLock, CallsFromTwoThreadsRunOneAfterTheOther) {
    coretest::TempDir dir;
    CoreHandle* h = nullptr;
    {
        coretest::OutputCapture quiet;
        h = create_app_state(dir.file("templates.db").c_str());
    }
    ASSERT_NE(h, nullptr);
    Watch watch;
    // Tracing starts after opening, so the seeding statements are not counted.
    sqlite3_trace_v2(h->conn.get(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, on_trace, &watch);

    constexpr int kCalls = 40;
    std::atomic<int> failures{0};
    // Each save and update prints a line from both threads. Calling text() below restores standard
    // output before the assertions.
    coretest::FdCapture out(1);
    auto writer = [&](char tag) {
        for (int i = 0; i < kCalls; ++i) {
            const std::string id = std::string(1, tag) + std::to_string(i);
            const std::string json =
                R"({"id":")" + id +
                R"(","user_id":"","group_name":"T","is_user":true,"placeholder":":t",)"
                R"("prefix":"","name":"n","description":"","body":"b","doc":"",)"
                R"("created_at":0,"shown_ts":0,"metadata":""})";
            if (!save_template_db(h, json.c_str())) ++failures;
            if (!update_shown_ts_db(h, id.c_str(), i)) ++failures;
            const std::string all = coretest::take(get_templates_db(h, ":t", true));
            if (all.empty()) ++failures;
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    out.text();
    // Detaches the hook, so the final read below is not counted.
    sqlite3_trace_v2(h->conn.get(), 0, nullptr, nullptr);

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(watch.overlaps.load(), 0);
    // Each of the 2 × 40 iterations makes three calls with at least one statement each, which
    // gives at least 240.
    EXPECT_GE(watch.statements.load(), 2 * kCalls * 3);
    const std::string all = coretest::take(get_templates_db(h, ":t", false));
    // Only this test's records carry ":t", and each comes back as one JSON object. So 80 braces
    // means every save from both threads was stored.
    EXPECT_EQ(std::count(all.begin(), all.end(), '{'), 2 * kCalls);
    free_core_handle(h);
}

}  // namespace
