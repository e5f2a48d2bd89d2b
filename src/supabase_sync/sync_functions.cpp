// The synchronisation function of the C interface.
#include <string>

#include "base/diag.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_account.h"
#include "supabase_sync.hpp"

using mv::print_line;
using mv::backend::SupabaseSync;
using mv::backend::SyncError;

// Null arguments return false with no message. The client is built before the texts are checked,
// so a configuration failure is printed even when an argument is invalid; an invalid token is
// passed as an empty one, and the later check then returns false with no message. unauthorized is
// cleared first and set only from a SyncError of the run, and catch (...) keeps every exception
// from crossing the C boundary.
extern "C" bool sync_templates(const char* db_path, const char* user_id, const char* access_token,
                               bool* unauthorized) {
    try {
        if (unauthorized != nullptr) *unauthorized = false;
        if (db_path == nullptr || user_id == nullptr || access_token == nullptr) return false;
        std::optional<SupabaseSync> sync;
        try {
            sync.emplace(
                SupabaseSync::from_config(mv::valid_text_arg(access_token) ? access_token : ""));
        } catch (const SyncError& e) {
            print_line(std::string("Sync result fail ") + e.what());
            return false;
        }
        if (!mv::valid_text_arg(db_path) || !mv::valid_text_arg(user_id) ||
            !mv::valid_text_arg(access_token)) {
            return false;
        }
        try {
            sync->sync_all(db_path, user_id);
            print_line("Sync result success");
            return true;
        } catch (const SyncError& e) {
            print_line(std::string("Sync result fail ") + e.what());
            if (unauthorized != nullptr) *unauthorized = e.unauthorized();
            return false;
        } catch (const std::exception& e) {
            print_line(std::string("Sync result fail ") + e.what());
            return false;
        }
    } catch (...) {
        return false;
    }
}
