// SQLite connections and statements with RAII. Internal to the core: errors are thrown as DbError
// and caught at the C interface.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mv {

// A database error; what() is SQLite's own message (or "Query returned no rows").
class DbError : public std::runtime_error {
  public:
    explicit DbError(const std::string& message, int code = SQLITE_ERROR)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens the database file with the system's connection settings (read-write, create, URI names,
// no connection mutex, extended result codes, 5000 ms busy time-out). Throws DbError.
Connection open_connection(const std::string& path);

// True when a table of that name exists. Throws DbError.
bool table_exists(sqlite3* db, const char* table);

// One prepared statement, finalised when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);  // throws DbError
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, int64_t value);
    Statement& bind_blob(int index, const void* data, size_t size);

    // Steps once: true when a row is ready, false when done. Throws DbError.
    bool step();
    // Runs to completion; returns sqlite3_changes afterwards.
    int run();

    sqlite3_stmt* get() const { return stmt_; }
    int column_type(int col) const { return sqlite3_column_type(stmt_, col); }
    // Strict column readers: throw DbError when the value has another type.
    std::string column_text(int col) const;
    int64_t column_int64(int col) const;
    std::string column_blob(int col) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Strict readers for a column of the current row of any statement: a text column must hold
// valid UTF-8 text, an integer column an integer. Throw DbError otherwise.
std::string read_text_column(sqlite3_stmt* row, int col);
int64_t read_int_column(sqlite3_stmt* row, int col);

// Runs SQL without results (BEGIN, COMMIT, CREATE ...). Throws DbError.
void exec(sqlite3* db, const char* sql);

}  // namespace mv
