#include "history.hpp"

#include <nlohmann/json.hpp>

#include "base/diag.hpp"
#include "base64.hpp"
#include "lib/db.hpp"

namespace mv::clipboard {
namespace {

// The schema text is kept by SQLite as written, so its layout is part of the file format.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS clipboard_history (\n"
    "                    id TEXT PRIMARY KEY,\n"
    "                    user_id TEXT NOT NULL,\n"
    "                    text TEXT NOT NULL,\n"
    "                    app_name TEXT NOT NULL,\n"
    "                    app_icon BLOB,\n"
    "                    created_at INTEGER NOT NULL\n"
    "                )";

// Pages are read newest first; scanning this index backwards gives created_at DESC, rowid DESC.
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS clipboard_history_created_at ON clipboard_history (created_at)";

constexpr const char* kSelectColumns =
    "SELECT id, user_id, text, app_name, app_icon, created_at FROM clipboard_history";

ClipboardRecord read_record(const Statement& st) {
    ClipboardRecord r;
    r.id = st.column_text(0);
    r.user_id = st.column_text(1);
    r.text = st.column_text(2);
    r.app_name = st.column_text(3);
    // A missing icon (NULL or any non-blob value) is an empty icon, never an error.
    if (st.column_type(4) == SQLITE_BLOB) r.app_icon = st.column_blob(4);
    r.created_at = st.column_int64(5);
    return r;
}

nlohmann::ordered_json record_object(const ClipboardRecord& r) {
    nlohmann::ordered_json j;
    j["id"] = r.id;
    j["user_id"] = r.user_id;
    j["text"] = r.text;
    j["app_name"] = r.app_name;
    j["app_icon"] = base64_encode(r.app_icon);
    j["created_at"] = r.created_at;
    return j;
}

std::string dump(const nlohmann::ordered_json& j) {
    // Text written by another program may not be UTF-8; such bytes become U+FFFD, never a failure.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

void ensure_history_table(sqlite3* db) {
    const bool exists = table_exists(db, "clipboard_history");
    mv::print_line(std::string("Table exists: ") + (exists ? "true" : "false"));
    if (!exists) {
        mv::print_line("Create table if_not_exists");
        exec(db, kCreateTable);
    }
    exec(db, kCreateIndex);
}

std::string record_json(const ClipboardRecord& record) {
    return dump(record_object(record));
}

std::string load_page_json(sqlite3* db, uint32_t limit, uint32_t offset) {
    Statement st(db, std::string(kSelectColumns) +
                         " ORDER BY created_at DESC, rowid DESC LIMIT ?1 OFFSET ?2");
    st.bind(1, static_cast<int64_t>(limit));
    st.bind(2, static_cast<int64_t>(offset));
    nlohmann::ordered_json page = nlohmann::ordered_json::array();
    while (st.step()) page.push_back(record_object(read_record(st)));
    return dump(page);
}

ClipboardRecord get_clipboard_record(sqlite3* db, std::string_view id) {
    Statement st(db, std::string(kSelectColumns) + " WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) throw DbError("Query returned no rows", SQLITE_DONE);
    return read_record(st);
}

int delete_clipboard_record(sqlite3* db, std::string_view id) {
    Statement st(db, "DELETE FROM clipboard_history WHERE id = ?1");
    st.bind(1, id);
    return st.run();
}

int purge_clipboard_history(sqlite3* db, int64_t cutoff) {
    Statement st(db, "DELETE FROM clipboard_history WHERE created_at < ?1");
    st.bind(1, cutoff);
    return st.run();
}

void insert_clipboard_record(sqlite3* db, const ClipboardRecord& r) {
    Statement st(db,
                 "INSERT INTO clipboard_history (id, user_id, text, app_name, app_icon, "
                 "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.bind(1, r.id);
    st.bind(2, r.user_id);
    st.bind(3, r.text);
    st.bind(4, r.app_name);
    st.bind_blob(5, r.app_icon.data(), r.app_icon.size());
    st.bind(6, r.created_at);
    st.run();
}

bool purge_and_insert(sqlite3* db, int64_t cutoff, const ClipboardRecord& record,
                      const std::function<void(const DbError&)>& report) {
    try {
        exec(db, "BEGIN IMMEDIATE");
    } catch (const DbError& e) {
        // The file is locked (or unwritable): neither statement could run now.
        report(e);
        return false;
    }
    // Rolls back whatever is left open on any way out but the commit.
    struct Rollback {
        sqlite3* db;
        ~Rollback() {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } rollback{db};

    try {
        purge_clipboard_history(db, cutoff);
    } catch (const DbError& e) {
        report(e);  // old records go at a later change; this one is stored all the same
    }
    try {
        insert_clipboard_record(db, record);
        if (!sqlite3_get_autocommit(db)) exec(db, "COMMIT");
    } catch (const DbError& e) {
        report(e);
        return false;
    }
    return true;
}

}  // namespace mv::clipboard
