/*
 * Moves Template records in and out of the templates table by position. read_row takes one column
 * per field, in for_each_field order. insert_template_row binds the same fields to ?1 to ?13, then
 * binds the id and both times again. is_user is written as the text "true" or "false", which is
 * what get_user_templates filters on, while read_is_user also accepts integers and other
 * spellings. templates_missing_locally compares two lists by id.
 */
#include "store.hpp"

#include <cctype>
#include <string_view>
#include <unordered_set>

#include "core_types.hpp"
#include "db.hpp"

namespace mv {

// Reading and inserting both pair columns with Template fields by position, so this column order
// must follow the record's field order; "SELECT *" returns the columns in the order declared here.
const char* const kCreateTemplatesTable =
    "CREATE TABLE IF NOT EXISTS templates (\n"
    "                        id TEXT PRIMARY KEY,\n"
    "                        user_id TEXT NOT NULL,\n"
    "                        group_name TEXT NOT NULL,\n"
    "                        is_user BOOLEAN NOT NULL,\n"
    "                        placeholder TEXT NOT NULL,\n"
    "                        prefix TEXT NOT NULL,\n"
    "                        name TEXT NOT NULL,\n"
    "                        description TEXT NOT NULL,\n"
    "                        body TEXT NOT NULL,\n"
    "                        doc TEXT NOT NULL,\n"
    "                        created_at INTEGER NOT NULL,\n"
    "                        shown_ts INTEGER NOT NULL,\n"
    "                        metadata TEXT NOT NULL)";

namespace {

// Placeholder n is the nth column, and insert_template_row binds the record's nth field to it.
constexpr std::string_view kInsertTemplate =
    "INSERT INTO templates (id, user_id, group_name, is_user, placeholder, prefix, name, "
    "description, body, doc, created_at, shown_ts, metadata) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13)";

// The byte count sets the length, so bytes after an embedded NUL are kept; a NULL column gives a
// null pointer and so an empty string.
std::string raw_text(sqlite3_stmt* row, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, col));
    return std::string(p != nullptr ? p : "", static_cast<size_t>(sqlite3_column_bytes(row, col)));
}

}  // namespace

// Example: integer 2 and text "TRUE" are true; text "yes", text "0" and any NULL, real or blob
// column are false.
bool read_is_user(sqlite3_stmt* row, int col) {
    switch (sqlite3_column_type(row, col)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(row, col) != 0;
        case SQLITE_TEXT: {
            const std::string text = raw_text(row, col);
            if (text == "1") return true;
            if (text.size() != 4) return false;
            std::string lower;
            for (char c : text) lower.push_back(static_cast<char>(std::tolower(c)));
            return lower == "true";
        }
        default:
            return false;
    }
}

namespace {

void read_column(sqlite3_stmt* row, int col, std::string& field) {
    field = read_text_column(row, col);
}
void read_column(sqlite3_stmt* row, int col, bool& field) {
    field = read_is_user(row, col);
}
void read_column(sqlite3_stmt* row, int col, int64_t& field) {
    field = read_int_column(row, col);
}

// The row's columns, one a field, in the record's field order.
template <typename R>
R read_row(sqlite3_stmt* row) {
    // col starts at 0 and rises once per field, so a record with fewer fields than the row has
    // columns reads only the leading columns.
    R t;
    int col = 0;
    for_each_field(t, [&](std::string_view, auto& field) { read_column(row, col++, field); });
    return t;
}

void bind_field(Statement& st, int index, const std::string& field) {
    st.bind(index, std::string_view(field));
}
void bind_field(Statement& st, int index, bool field) {
    // Stored as text so that the 'true' filter in get_user_templates matches it, and read back
    // through the text branch of read_is_user.
    st.bind(index, std::string_view(field ? "true" : "false"));
}
void bind_field(Statement& st, int index, int64_t field) {
    st.bind(index, field);
}

}  // namespace

Template row_to_template(sqlite3_stmt* row) {
    return read_row<Template>(row);
}

TemplateSummary row_to_summary(sqlite3_stmt* row) {
    return read_row<TemplateSummary>(row);
}

void insert_template_row(sqlite3* db, const Template& t, std::string_view id, int64_t created_at,
                         int64_t shown_ts) {
    Statement st(db, kInsertTemplate);
    int index = 1;
    for_each_field(t, [&](std::string_view, const auto& field) { bind_field(st, index++, field); });
    // The row's own id and times take the place of the record's.
    st.bind(1, id).bind(11, created_at).bind(12, shown_ts);
    st.run();
}

void insert_template(sqlite3* db, const Template& t) {
    // The clock is read once for each time column.
    const int64_t created_at = now_seconds();
    const int64_t shown_ts = now_seconds();
    insert_template_row(db, t, t.id, created_at, shown_ts);
}

void insert_templates(sqlite3* db, const std::vector<const Template*>& list) {
    // Each record gets its own statement and its own clock readings; a throw stops the loop with
    // the records before it already inserted.
    for (const Template* t : list) insert_template(db, *t);
}

std::vector<Template> get_user_templates(sqlite3* db) {
    Statement st(db, "SELECT * FROM templates WHERE is_user = 'true'");
    std::vector<Template> out;
    while (st.step()) out.push_back(row_to_template(st.get()));
    return out;
}

void set_templates_user_id(sqlite3* db, const std::string& user_id) {
    // With no WHERE clause, every row of the table takes the new user_id.
    Statement st(db, "UPDATE templates SET user_id = ?1");
    st.bind(1, std::string_view(user_id));
    st.run();
}

std::vector<const Template*> templates_missing_locally(const std::vector<Template>& local,
                                                       const std::vector<Template>& remote) {
    // The set holds views into the ids of local, which stay alive for the whole call.
    std::unordered_set<std::string_view> local_ids;
    local_ids.reserve(local.size());
    for (const Template& t : local) local_ids.insert(t.id);
    std::vector<const Template*> missing;
    for (const Template& t : remote) {
        // The result points into remote, keeps remote's order and any repeated ids, and stays
        // valid only while remote is neither destroyed nor resized.
        if (!local_ids.contains(t.id)) missing.push_back(&t);
    }
    return missing;
}

}  // namespace mv
