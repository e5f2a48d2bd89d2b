// The clipboard_history table: its schema, records, JSON form and statements. Every function
// throws mv::DbError and expects the caller to hold the handle's lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/db.hpp"

namespace mv::clipboard {

struct ClipboardRecord {
    std::string id;
    std::string user_id;
    std::string text;
    std::string app_name;
    std::string app_icon;  // PNG bytes; empty when none is stored
    int64_t created_at = 0;
};

// Records older than this many seconds are purged before a new one is stored.
constexpr int64_t kRetentionSeconds = 7 * 86400;

// Checks for the table and creates it when missing, printing "Table exists: {}" and
// "Create table if_not_exists"; also makes sure the paging index exists.
void ensure_history_table(sqlite3* db);

// One compact JSON object with the keys id, user_id, text, app_name, app_icon (Base64),
// created_at.
std::string record_json(const ClipboardRecord& record);

// The JSON array of a page, newest first (ties broken by the later insert first).
std::string load_page_json(sqlite3* db, uint32_t limit, uint32_t offset);

// The record with this id; DbError("Query returned no rows") when there is none.
ClipboardRecord get_clipboard_record(sqlite3* db, std::string_view id);

// Deletes the record with this id; returns the number of rows removed.
int delete_clipboard_record(sqlite3* db, std::string_view id);

// Deletes the records created before cutoff; returns the number of rows removed.
int purge_clipboard_history(sqlite3* db, int64_t cutoff);

void insert_clipboard_record(sqlite3* db, const ClipboardRecord& record);

// Purges the records created before cutoff and inserts the record, in one transaction (one write
// to disk instead of two). A failed purge does not keep the record from being stored. Every
// database error is handed to report; true when the record was stored.
bool purge_and_insert(sqlite3* db, int64_t cutoff, const ClipboardRecord& record,
                      const std::function<void(const DbError&)>& report);

}  // namespace mv::clipboard
