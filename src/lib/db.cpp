/*
 * Wraps SQLite's C interface for the rest of the core. open_connection sets up a connection,
 * Statement prepares, binds, steps and finalises one query, and the column readers turn a value of
 * the current row into a C++ value only when its storage type matches. Every SQLite failure
 * becomes a DbError carrying SQLite's message and its extended result code, so callers need one
 * catch. A Statement only borrows the sqlite3 pointer, so it must not outlive the Connection that
 * owns it.
 */
#include "db.hpp"

#include "base/utf8.hpp"

namespace mv {

namespace {

// Read-write, create when missing, URI file names, no connection mutex (the handle's lock
// serialises every use of a connection).
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

// Another connection's lock is waited on for up to five seconds before a step fails with a busy
// error.
constexpr int kBusyTimeoutMs = 5000;

// Gives the type names used in column errors; any unknown type code reads as "Null".
const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

}  // namespace

Connection open_connection(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
    // raw is wrapped before the result is checked, because SQLite can hand back a handle even when
    // the open fails, and that handle still has to be closed.
    Connection conn(raw);
    if (rc != SQLITE_OK) {
        // The connection is closed again by conn's destructor.
        throw DbError(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc), rc);
    }
    // With this setting, DbError::code() carries the extended code, for example a specific
    // constraint kind rather than the plain constraint code.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // Statements are prepared for each call and finalised before it returns, so no statement
    // cache is kept on the connection.
    return conn;
}

bool table_exists(sqlite3* db, const char* table) {
    Statement st(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?1;");
    st.bind(1, std::string_view(table));
    // A single matching row is enough; the name itself is never read.
    return st.step();
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    // On a failed prepare the destructor never runs, so the statement is finalised here before
    // throwing.
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DbError(sqlite3_errmsg(db), rc);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

namespace {
void check_bind(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db), rc);
}
}  // namespace

Statement& Statement::bind(int index, std::string_view text) {
    // The length is given, so a text holding U+0000 is kept whole.
    check_bind(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    check_bind(db_, sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind_blob(int index, const void* data, size_t size) {
    // A non-NULL pointer keeps an empty blob a blob rather than NULL.
    static const char empty = 0;
    check_bind(
        db_, sqlite3_bind_blob64(stmt_, index, size == 0 ? &empty : data, size, SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, such as a busy error after the time-out or a constraint violation, throws.
    throw DbError(sqlite3_errmsg(db_), rc);
}

// Rows are stepped through and dropped; for a statement that is not an INSERT, UPDATE or DELETE,
// sqlite3_changes still reports the count of the last such statement on the connection.
int Statement::run() {
    while (step()) {
    }
    return sqlite3_changes(db_);
}

namespace {
[[noreturn]] void column_type_error(sqlite3_stmt* stmt, int col) {
    const char* name = sqlite3_column_name(stmt, col);
    // For example "Invalid column type Null at index: 7, name: doc" for a NULL doc read as text.
    throw DbError(std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt, col)) +
                  " at index: " + std::to_string(col) + ", name: " + (name ? name : ""));
}
}  // namespace

std::string read_text_column(sqlite3_stmt* row, int col) {
    if (sqlite3_column_type(row, col) != SQLITE_TEXT) column_type_error(row, col);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, col));
    const int n = sqlite3_column_bytes(row, col);
    // A NULL pointer from SQLite gives an empty string; the length is taken from SQLite, so
    // embedded NUL bytes are kept.
    std::string out(p != nullptr ? p : "", p != nullptr ? static_cast<size_t>(n) : 0);
    if (!utf8::is_valid(out)) {
        const char* name = sqlite3_column_name(row, col);
        throw DbError("Conversion error from type Text at index: " + std::to_string(col) +
                      ", name: " + (name ? name : "") + ", invalid UTF-8");
    }
    return out;
}

int64_t read_int_column(sqlite3_stmt* row, int col) {
    // Strict: a REAL, or a text such as "5", throws instead of being converted.
    if (sqlite3_column_type(row, col) != SQLITE_INTEGER) column_type_error(row, col);
    return sqlite3_column_int64(row, col);
}

std::string Statement::column_text(int col) const {
    return read_text_column(stmt_, col);
}

int64_t Statement::column_int64(int col) const {
    return read_int_column(stmt_, col);
}

std::string Statement::column_blob(int col) const {
    if (sqlite3_column_type(stmt_, col) != SQLITE_BLOB) column_type_error(stmt_, col);
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    return std::string(p != nullptr ? p : "", p != nullptr ? static_cast<size_t>(n) : 0);
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // SQLite's own error text is preferred and is freed before the throw, so it never leaks.
        std::string msg = err != nullptr ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw DbError(msg, rc);
    }
}

}  // namespace mv
