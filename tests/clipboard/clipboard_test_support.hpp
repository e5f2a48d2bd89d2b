// Shared pieces of the clipboard tests: a temporary database folder, captured output lines,
// direct SQL on the file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "morvantellix_core.h"
#include "platform/pasteboard.hpp"

namespace mv::clipboard::test {

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mvclip-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Captures standard output and standard error of one block.
class Output {
  public:
    Output() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
    }
    ~Output() {
        if (!done_) finish();
    }
    // Once the test has failed, what was captured is passed on as well: gtest prints a failure
    // on standard output when it happens, so inside the block it would be captured and lost.
    void finish() {
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        done_ = true;
        if (::testing::Test::HasFailure()) {
            std::fputs(out.c_str(), stdout);
            std::fputs(err.c_str(), stderr);
            std::fflush(stdout);
        }
        out_ = split_lines(out);
        err_ = split_lines(err);
    }
    const std::vector<std::string>& out() {
        if (!done_) finish();
        return out_;
    }
    const std::vector<std::string>& err() {
        if (!done_) finish();
        return err_;
    }

  private:
    bool done_ = false;
    std::vector<std::string> out_, err_;
};

// A second connection on the same file, for set-up and for checks behind the core's back.
class RawDb {
  public:
    explicit RawDb(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        const std::string message = err != nullptr ? err : "";
        sqlite3_free(err);
        ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << message;
    }
    // The first column of every row, as text ("NULL" for NULL).
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.emplace_back(t != nullptr ? std::string(t, sqlite3_column_bytes(st, 0)) : "NULL");
        }
        sqlite3_finalize(st);
        return out;
    }
    // One row; text and icon bound with their lengths (NUL bytes kept).
    void insert(const std::string& id, const std::string& text, int64_t created_at,
                const std::string& app_name = "App", const std::string& icon = "\x89PNG") {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_,
                                     "INSERT INTO clipboard_history (id, user_id, text, app_name, "
                                     "app_icon, created_at) VALUES (?1, 'u1', ?2, ?3, ?4, ?5)",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(st, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, app_name.data(), static_cast<int>(app_name.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 4, icon.data(), static_cast<int>(icon.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 5, created_at);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(st);
    }
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// A core string taken over by the test (NULL stays NULL).
inline std::optional<std::string> take(char* core_string) {
    if (core_string == nullptr) return std::nullopt;
    std::string s(core_string);
    free_core_string(core_string);
    return s;
}

struct HandleCloser {
    void operator()(CoreHandle* h) const { free_core_handle(h); }
};
using Handle = std::unique_ptr<CoreHandle, HandleCloser>;

using namespace std::chrono_literals;

// Waits (generously) until the condition holds.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// The watcher's callback: counts the records stored. While held, the callback waits, and so does
// the watcher's storing (its reading goes on).
struct Calls {
    std::atomic<int> count{0};

    static void callback(void* context) {
        auto* self = static_cast<Calls*>(context);
        {
            std::unique_lock lock(self->mutex);
            self->released.wait(lock, [&] { return !self->held; });
        }
        self->count++;
    }
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        released.notify_all();
    }

  private:
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

// A clipboard seen through a hook: the test can act inside one of the watcher's reads, and count
// the watcher's waits for a change and its reads.
class HookedPasteboard : public platform::Pasteboard {
  public:
    explicit HookedPasteboard(std::shared_ptr<platform::Pasteboard> inner)
        : inner_(std::move(inner)) {}

    int64_t changeCount() override { return inner_->changeCount(); }
    std::optional<std::string> text() override { return inner_->text(); }
    platform::ClipboardContent content() override { return inner_->content(); }
    bool setText(const std::string& text) override { return inner_->setText(text); }
    bool setContent(const platform::ClipboardContent& c) override { return inner_->setContent(c); }
    bool ownedByThisProcess() override { return inner_->ownedByThisProcess(); }
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                          std::stop_token stop) override {
        ++waits_;
        return inner_->waitForChange(seen, timeout, stop);
    }
    platform::ChangeText textOfChange(int64_t count, const platform::TextLimits& limits) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            hook.swap(on_read_);
        }
        if (hook) hook();
        platform::ChangeText change = inner_->textOfChange(count, limits);
        ++reads_;
        if (change.outcome == platform::ChangeText::Outcome::Overtaken) ++overtaken_;
        return change;
    }

    // Runs once, inside the next read of a change, just before the text is asked for.
    void at_next_read(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        on_read_ = std::move(hook);
    }
    bool hook_pending() {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(on_read_);
    }
    int reads() const { return reads_; }
    int overtaken() const { return overtaken_; }
    int waits() const { return waits_; }

  private:
    std::shared_ptr<platform::Pasteboard> inner_;
    std::mutex mutex_;
    std::function<void()> on_read_;
    std::atomic<int> waits_{0};
    std::atomic<int> reads_{0};
    std::atomic<int> overtaken_{0};
};

}  // namespace mv::clipboard::test
