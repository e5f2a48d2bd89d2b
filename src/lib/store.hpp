// The templates table: schema and the statements shared by the C functions and the sync.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "template.hpp"

namespace mv {

extern const char* const kCreateTemplatesTable;

// Row (of a "SELECT *" on templates) to records. Throw DbError on a mistyped column.
Template row_to_template(sqlite3_stmt* row);
TemplateSummary row_to_summary(sqlite3_stmt* row);
bool read_is_user(sqlite3_stmt* row, int col = 3);

// Each throws DbError.
void insert_template(sqlite3* db, const Template& t);  // both times are set to now
// Inserts t under the given id and times (seeding stamps all rows with one pair of readings).
void insert_template_row(sqlite3* db, const Template& t, std::string_view id, int64_t created_at,
                         int64_t shown_ts);
void insert_templates(sqlite3* db, const std::vector<const Template*>& list);
std::vector<Template> get_user_templates(sqlite3* db);
void set_templates_user_id(sqlite3* db, const std::string& user_id);

std::vector<const Template*> templates_missing_locally(const std::vector<Template>& local,
                                                       const std::vector<Template>& remote);

}  // namespace mv
