// Shared pieces of the clipboard-window tests: a history database in a temporary folder, made
// through the core's C interface and filled behind its back with plain SQL, and a wait that
// turns the Qt event loop.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>

#include "morvantellix_core.h"

namespace cliptest {

class HistoryFile {
  public:
    // A new file in a temporary folder, or the file at `path`.
    explicit HistoryFile(std::string path = {}) : path_(std::move(path)) {
        if (path_.empty()) path_ = dir_.filePath("templates.db").toStdString();
        // The core makes the table, as the agent's first start does.
        CoreHandle* handle = create_clipboard_state(path_.c_str());
        EXPECT_NE(handle, nullptr);
        free_core_handle(handle);
        sqlite3_open(path_.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~HistoryFile() { sqlite3_close(db_); }
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    const std::string& path() const { return path_; }

    // One row; an empty icon is stored as NULL.
    void add(const std::string& id, const std::string& text, const std::string& app,
             int64_t createdAt, const std::string& icon = {}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_,
                           "INSERT INTO clipboard_history (id, user_id, text, app_name, app_icon, "
                           "created_at) VALUES (?1, '', ?2, ?3, ?4, ?5)",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, app.c_str(), -1, SQLITE_TRANSIENT);
        if (icon.empty()) {
            sqlite3_bind_null(st, 4);
        } else {
            sqlite3_bind_blob(st, 4, icon.data(), static_cast<int>(icon.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(st, 5, createdAt);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_finalize(st);
    }

    // `n` records "r<i>" one second apart, the newest at `newest`.
    void addMany(int n, int64_t newest, const std::string& app = "Editor") {
        exec("BEGIN");
        for (int i = 0; i < n; ++i)
            add("r" + std::to_string(i), "text " + std::to_string(i), app, newest - i);
        exec("COMMIT");
    }

    void exec(const std::string& sql) {
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }

    int64_t count(const std::string& where = "1") {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, ("SELECT count(*) FROM clipboard_history WHERE " + where).c_str(),
                           -1, &st, nullptr);
        int64_t n = -1;
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }

  private:
    QTemporaryDir dir_;
    std::string path_;
    sqlite3* db_ = nullptr;
};

// Turns the event loop until `done` holds or `timeout` passes.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace cliptest
