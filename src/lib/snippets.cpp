// The snippet functions of the C interface.
//
// Every function tests its handle first, then its text arguments, and only then touches the
// database, holding the handle's lock for the whole of its database work. Diagnostic lines are
// printed after the lock is released. No exception leaves a function: each one ends in a catch-all
// that returns its failure value.
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/diag.hpp"
#include "core_types.hpp"
#include "db.hpp"
#include "default_templates.hpp"
#include "morvantellix_core.h"
#include "store.hpp"
#include "template.hpp"

namespace mv {
namespace {

// Returned by every reader for a NULL handle in place of JSON.
constexpr const char* kNullState = "null state";

// Used for log lines, and by update_template_db as the text stored in is_user, so changing it
// changes stored values.
const char* bool_text(bool b) {
    return b ? "true" : "false";
}

// The rollback's own error is swallowed so that the caller can still return its failure value.
void rollback(sqlite3* db) {
    try {
        exec(db, "ROLLBACK");
    } catch (const DbError&) {
        // Nothing more can be done; the connection drops the transaction when it closes.
    }
}

// AlreadyThere means another connection committed the table between the caller's check and BEGIN
// IMMEDIATE.
enum class Setup { Created, AlreadyThere, Failed };

// Creates the templates table and fills it with the default snippets, all in one transaction: a
// failure leaves neither the table nor part of the snippets behind, and of two processes opening a
// new store at once only the first creates and seeds it (the second finds the table once the first
// has committed).
Setup create_and_seed(sqlite3* db) {
    try {
        // BEGIN IMMEDIATE takes the write lock at once, so a second process waits here, up to the
        // busy time-out, instead of checking for the table before the first one commits.
        exec(db, "BEGIN IMMEDIATE");
    } catch (const DbError& e) {
        print_line(std::string("Templates already exists or error:") + e.what());
        return Setup::Failed;
    }
    try {
        // Checked again under the write lock, because the caller's earlier check ran without it.
        if (table_exists(db, "templates")) {
            exec(db, "COMMIT");
            return Setup::AlreadyThere;
        }
    } catch (const DbError&) {
        rollback(db);
        return Setup::Failed;
    }
    try {
        exec(db, kCreateTemplatesTable);
    } catch (const DbError& e) {
        print_line(std::string("Templates already exists or error:") + e.what());
        rollback(db);
        return Setup::Failed;
    }

    std::string error;
    // The built-in document is parsed inside the transaction, so a malformed one also rolls back
    // the new table and a later open tries the whole setup again.
    const auto defaults = read_template_list(default_templates(), &error);
    if (!defaults) {
        print_error_line("Wrong format .json: " + error);
        rollback(db);
        return Setup::Failed;
    }
    // One pair of clock readings for every seeded row.
    const int64_t created_at = now_seconds();
    const int64_t shown_ts = now_seconds();
    print_line("Fetch templates result size: " + std::to_string(defaults->size()));
    try {
        for (const Template& t : *defaults) {
            // Each row gets a fresh UUID; one failed insert leaves the loop and the rollback
            // undoes the earlier rows and the table.
            insert_template_row(db, t, new_uuid_lower(), created_at, shown_ts);
        }
        exec(db, "COMMIT");
    } catch (const DbError& e) {
        print_error_line(std::string("Fetch templates failed!: ") + e.what());
        rollback(db);
        return Setup::Failed;
    }
    print_line("DB Templates created");
    return Setup::Created;
}

CoreHandle* create_app_state_impl(const char* db_path) {
    if (!valid_text_arg(db_path)) return nullptr;
    Connection conn;
    try {
        conn = open_connection(db_path);
    } catch (const DbError& e) {
        print_line(std::string("Failed to create AppState:") + e.what());
        return nullptr;
    }
    struct stat info {};
    // db_exists is only printed in the log line below; nothing else depends on it.
    const bool db_exists = ::stat(db_path, &info) == 0;

    bool has_table = false;
    try {
        has_table = table_exists(conn.get(), "templates");
    } catch (const DbError&) {
        return nullptr;  // not a database, or unreadable: conn closes
    }
    // Created and AlreadyThere both give a handle; only Failed gives NULL, and conn closes on that
    // return.
    if (!has_table) {
        switch (create_and_seed(conn.get())) {
            case Setup::Failed:
                return nullptr;
            case Setup::AlreadyThere:
                has_table = true;
                break;
            case Setup::Created:
                break;
        }
    }
    // Printed only when the table was found, either here or by create_and_seed; a store seeded by
    // this call logs "DB Templates created" instead.
    if (has_table) {
        print_line(std::string("Database already exists!!!! DbExists:") + bool_text(db_exists) +
                   " TableExists:" + bool_text(true));
    }
    // The connection moves into the handle only after setup has succeeded.
    auto handle = std::make_unique<CoreHandle>();
    handle->conn = std::move(conn);
    return handle.release();
}

// Runs a reader: "null state" for a NULL handle, "" for a bad argument or a database error (after
// printing failure_line with the error).
template <typename Work>
char* run_reader(CoreHandle* handle, bool args_ok, const char* failure_line, Work&& work) {
    // The outer catch-all turns any other exception, such as a std::bad_alloc while building the
    // result, into "" without a line.
    try {
        if (handle == nullptr) return make_core_string(kNullState);
        // args_ok is computed by the caller before this call, so a bad argument never takes the
        // lock.
        if (!args_ok) return make_core_string("");
        std::string result;
        try {
            // The guard lives inside the try, so the lock is released before the catch prints the
            // failure line.
            std::lock_guard<std::mutex> guard(handle->lock);
            result = work(handle->conn.get());
        } catch (const DbError& e) {
            print_line(std::string(failure_line) + e.what());
            return make_core_string("");
        }
        return make_core_string(result);
    } catch (...) {
        return make_core_string("");
    }
}

// Runs a writer's database work; prints failure_line with the error when it fails.
template <typename Work>
bool run_writer(CoreHandle* handle, const char* failure_line, Work&& work) {
    // The handle must not be NULL; every caller checks it first. Exceptions other than DbError
    // pass to the caller's catch-all, which also answers false.
    try {
        std::lock_guard<std::mutex> guard(handle->lock);
        work(handle->conn.get());
        return true;
    } catch (const DbError& e) {
        print_line(std::string(failure_line) + e.what());
        return false;
    }
}

// Maps every row through row_to_template; when param is given it is bound as ?1.
std::string select_templates(sqlite3* db, std::string_view sql, const char* param = nullptr) {
    Statement st(db, sql);
    if (param != nullptr) st.bind(1, std::string_view(param));
    std::vector<Template> rows;
    while (st.step()) rows.push_back(row_to_template(st.get()));
    return to_json(rows);
}

}  // namespace
}  // namespace mv

using namespace mv;

extern "C" {

CoreHandle* create_app_state(const char* db_path) {
    try {
        // create_app_state_impl catches only DbError; this catch-all keeps every other exception
        // from crossing the C boundary.
        return create_app_state_impl(db_path);
    } catch (...) {
        return nullptr;
    }
}

char* get_all_templates_db(CoreHandle* handle) {
    return run_reader(handle, true, "Failed to get all templates database ERR:", [](sqlite3* db) {
        return select_templates(db, "SELECT * FROM templates ORDER BY created_at DESC");
    });
}

char* get_templates_list_db(CoreHandle* handle) {
    return run_reader(handle, true, "Failed to get all templates database ERR:", [](sqlite3* db) {
        // Reads the listed columns, leaving out body, doc and metadata, for row_to_summary.
        Statement st(db,
                     "SELECT id, user_id, group_name, is_user, placeholder, prefix, name, "
                     "description, created_at, shown_ts FROM templates ORDER BY created_at DESC");
        std::vector<TemplateSummary> rows;
        while (st.step()) rows.push_back(row_to_summary(st.get()));
        return to_json(rows);
    });
}

char* get_placeholders_db(CoreHandle* handle) {
    return run_reader(handle, true, "Failed to get placeholders database ERR:", [](sqlite3* db) {
        // DISTINCT gives each placeholder once, in no set order; a NULL placeholder fails
        // read_text_column and turns the whole answer into "".
        Statement st(db, "SELECT DISTINCT placeholder FROM templates");
        std::string out = "[";
        bool first = true;
        // Rows "mail" and "sig" give ["mail","sig"], each entry quoted by json_string; no rows
        // give [].
        while (st.step()) {
            if (!first) out.push_back(',');
            first = false;
            out += json_string(read_text_column(st.get(), 0));
        }
        out.push_back(']');
        return out;
    });
}

char* get_template_by_id_db(CoreHandle* handle, const char* id) {
    return run_reader(handle, valid_text_arg(id),
                      "Failed to get templates database ERR:", [id](sqlite3* db) {
                          Statement st(db,
                                       "SELECT * FROM templates WHERE id = ?1 ORDER BY "
                                       "created_at DESC");
                          st.bind(1, std::string_view(id));
                          // A missing id is raised as a DbError, so run_reader prints the failure
                          // line and answers "".
                          if (!st.step()) throw DbError("Query returned no rows");
                          return to_json(row_to_template(st.get()));
                      });
}

char* get_documentation_db(CoreHandle* handle, const char* id) {
    return run_reader(handle, valid_text_arg(id),
                      "Failed to get documentation database ERR:", [id](sqlite3* db) {
                          Statement st(db, "SELECT doc FROM templates WHERE id = ?1");
                          st.bind(1, std::string_view(id));
                          // Unlike get_template_by_id_db, a missing id answers the JSON literal
                          // null; a stored doc that is not text fails and answers "".
                          if (!st.step()) return std::string("null");
                          return json_string(read_text_column(st.get(), 0));
                      });
}

char* get_templates_db(CoreHandle* handle, const char* placeholder, bool sort_by_shown) {
    return run_reader(
        handle, valid_text_arg(placeholder),
        "Failed to get_templates_db() ERR:", [placeholder, sort_by_shown](sqlite3* db) {
            // sort_by_shown picks only the order; both queries filter on the same bound
            // placeholder.
            return select_templates(db,
                                    sort_by_shown
                                        ? "SELECT * FROM templates WHERE placeholder = ?1 "
                                          "ORDER BY shown_ts DESC"
                                        : "SELECT * FROM templates WHERE placeholder = ?1 "
                                          "ORDER BY created_at DESC",
                                    placeholder);
        });
}

bool save_template_db(CoreHandle* handle, const char* template_json) {
    try {
        if (handle == nullptr || !valid_text_arg(template_json)) return false;
        std::string error;
        // Parsing happens before the lock is taken, so a malformed document never holds up other
        // threads using the handle.
        const auto t = read_template(template_json, &error);
        if (!t) {
            print_error_line("SaveTemplateDb - Wrong format .json: " + error);
            return false;
        }
        print_line("PARSED Template:" + dump(*t));
        if (!run_writer(handle, "Failed to save template ERR:", [&](sqlite3* db) {
                insert_template(db, *t);
            })) {
            return false;
        }
        print_line("Successfully saved template!");
        return true;
    } catch (...) {
        return false;
    }
}

bool update_template_db(CoreHandle* handle, const char* template_json) {
    try {
        if (handle == nullptr || !valid_text_arg(template_json)) return false;
        std::string error;
        const auto t = read_template(template_json, &error);
        if (!t) {
            print_error_line("UpdateTemplateDb - Wrong format .json: " + error);
            return false;
        }
        print_line("[Update] PARSED Template:" + dump(*t));
        const bool ok = run_writer(handle, "Failed to update template ERR:", [&](sqlite3* db) {
            // ?12 appears before ?11 in the SQL text; the binds follow the parameter numbers, not
            // the order in the text.
            Statement st(db,
                         "UPDATE templates SET group_name = ?1, is_user = ?2, placeholder = ?3, "
                         "prefix = ?4, name = ?5, description = ?6, body = ?7, doc = ?8, "
                         "created_at = ?9, shown_ts = ?10, metadata = ?12 WHERE id = ?11");
            // Both timestamps are set to the current time rather than taken from the JSON.
            const int64_t created_at = now_seconds();
            const int64_t shown_ts = now_seconds();
            st.bind(1, t->group_name)
                .bind(2, std::string_view(bool_text(t->is_user)))
                .bind(3, t->placeholder)
                .bind(4, t->prefix)
                .bind(5, t->name)
                .bind(6, t->description)
                .bind(7, t->body)
                .bind(8, t->doc)
                .bind(9, created_at)
                .bind(10, shown_ts)
                .bind(11, t->id)
                .bind(12, t->metadata);
            // An id with no row updates nothing, and the call still answers true.
            st.run();
        });
        if (!ok) return false;
        print_line("Successfully updated template!");
        return true;
    } catch (...) {
        return false;
    }
}

bool delete_template_db(CoreHandle* handle, const char* template_json) {
    try {
        if (handle == nullptr || !valid_text_arg(template_json)) return false;
        // Only the parsed id is used; a parse failure answers false with no diagnostic line,
        // because no error text is collected.
        const auto t = read_template(template_json, nullptr);
        if (!t) return false;
        print_line("[Delete] PARSED Template:" + dump(*t));
        int rows = 0;
        if (!run_writer(handle, "Failed to delete template ERR:", [&](sqlite3* db) {
                Statement st(db, "DELETE FROM templates WHERE id=?1");
                st.bind(1, t->id);
                rows = st.run();
            })) {
            return false;
        }
        // rows is 0 when the id was not present, and the call still answers true.
        print_line("rows_deleted: " + std::to_string(rows));
        print_line("Successfully deleted template!");
        return true;
    } catch (...) {
        return false;
    }
}

bool delete_group_templates_db(CoreHandle* handle, const char* group_name) {
    try {
        if (handle == nullptr || !valid_text_arg(group_name)) return false;
        int rows = 0;
        if (!run_writer(handle, "Failed to delete all group templates: ", [&](sqlite3* db) {
                // Removes every snippet whose group_name matches exactly; the count is only
                // logged.
                Statement st(db, "DELETE FROM templates WHERE group_name = ?1");
                st.bind(1, std::string_view(group_name));
                rows = st.run();
            })) {
            return false;
        }
        print_line("rows_deleted: " + std::to_string(rows));
        return true;
    } catch (...) {
        return false;
    }
}

bool update_shown_ts_db(CoreHandle* handle, const char* id, int64_t time) {
    try {
        if (handle == nullptr || !valid_text_arg(id)) return false;
        if (!run_writer(handle, "Failed to update shown_ts ERR:", [&](sqlite3* db) {
                // time is stored as given, with no check against the clock; an unknown id changes
                // nothing and still answers true.
                Statement st(db, "UPDATE templates SET shown_ts = ?1 WHERE id=?2");
                st.bind(1, time).bind(2, std::string_view(id));
                st.run();
            })) {
            return false;
        }
        print_line("Successfully updated shown ts!");
        return true;
    } catch (...) {
        return false;
    }
}

}  // extern "C"
