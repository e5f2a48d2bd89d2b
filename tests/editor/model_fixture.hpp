// A snippet store of the test's own in a temporary folder, and direct SQL on it for what the
// application cannot do itself: emptying the store, refusing writes, holding the write lock.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "bridge/app_state.hpp"
#include "bridge/records.hpp"

namespace mvtest {

// A second connection to the store file.
class Sql {
  public:
    explicit Sql(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~Sql() { sqlite3_close(db_); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;
    bool exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    long long count(const std::string& where = "1") {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, ("SELECT COUNT(*) FROM templates WHERE " + where).c_str(), -1, &st,
                           nullptr);
        long long n = -1;
        if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }

  private:
    sqlite3* db_ = nullptr;
};

class StoreFixture : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string path = (dir.path() + "/templates.db").toStdString();
    mvapp::VirtualScheduler scheduler;
    std::vector<std::string> lines;
    mv::ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};

    // Creates (and seeds) the store, then leaves only the given snippets in it.
    void storeOnly(const std::vector<mvapp::TemplateEdit>& snippets) {
        {
            auto state = mvapp::AppState::create(path);
            Sql sql(path);
            ASSERT_TRUE(sql.exec("DELETE FROM templates"));
            for (const auto& s : snippets) ASSERT_TRUE(state->saveTemplate(s));
        }
    }

    static mvapp::TemplateEdit snippet(std::string name, std::string placeholder,
                                       std::string group = "", bool isUser = true) {
        mvapp::TemplateEdit t;
        t.name = std::move(name);
        t.placeholder = std::move(placeholder);
        t.groupName = std::move(group);
        t.templateText = "body of " + t.name;
        t.templateDocument = "doc of " + t.name;
        t.description = "about " + t.name;
        t.isUser = isUser;
        return t;
    }

    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

}  // namespace mvtest
