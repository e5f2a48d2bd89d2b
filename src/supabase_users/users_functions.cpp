// The device-user functions of the C interface.
#include <optional>
#include <string>

#include "base/diag.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_account.h"
#include "supabase_users.hpp"

using mv::make_core_string;
using mv::print_line;
using mv::valid_text_arg;
using mv::backend::DefaultUser;
using mv::backend::SupabaseUsers;
using mv::backend::UsersError;

namespace {

// Turns a read's result into a core string: the row's JSON, or an empty string plus a printed line
// when no row matched.
char* user_data_json(const std::optional<DefaultUser>& row) {
    if (!row) {
        print_line("Error getting user data");
        return make_core_string("");
    }
    return make_core_string(mv::backend::to_json(*row));
}

}  // namespace

extern "C" {

// The new row has only device_uuid set, to new_uuid_lower() followed by "_default". It returns the
// JSON of the row as sent, not the backend's echo.
char* create_default_user(void) {
    try {
        SupabaseUsers users = SupabaseUsers::from_config();
        DefaultUser row;
        row.device_uuid = mv::new_uuid_lower() + "_default";
        try {
            users.create_user_row(row);
            return make_core_string(mv::backend::to_json(row));
        } catch (const UsersError& e) {
            print_line(std::string("Create user error ") + e.what());
            return make_core_string("");
        }
    } catch (...) {
        return make_core_string("");
    }
}

// Lookup by user_id comes first when it is non-empty. Only a failed request (UsersError) falls
// back to the device uuid; a request that succeeds but finds no row returns an empty string
// without trying the uuid.
char* get_user_data(const char* user_id, const char* device_uuid) {
    try {
        // A null argument gives an empty string before any settings are read.
        if (user_id == nullptr || device_uuid == nullptr) return make_core_string("");
        SupabaseUsers users = SupabaseUsers::from_config();
        if (!valid_text_arg(user_id)) return make_core_string("");
        const std::string uid(user_id);
        if (!uid.empty()) {
            try {
                return user_data_json(users.get_user_row_by_user_id(uid));
            } catch (const UsersError& e) {
                print_line(std::string("Error getting user data by user_id:") + e.what() +
                           " Try getting by device UUID");
            }
        }
        // device_uuid is validated only when it is actually used: for an empty user_id or after
        // the first lookup failed.
        if (!valid_text_arg(device_uuid)) return make_core_string("");
        try {
            return user_data_json(users.get_user_row_by_device_uuid(device_uuid));
        } catch (const UsersError& e) {
            print_line(std::string("Error getting user data by device UUID:") + e.what());
            return make_core_string("");
        }
    } catch (...) {
        return make_core_string("");
    }
}

// Returns true only when the backend echoed at least one updated row. A null or empty token leaves
// token empty, and the update then fails before sending, so this returns false after printing the
// no-access-token error.
bool update_user_by_device(const char* user_json, const char* access_token) {
    try {
        SupabaseUsers users = SupabaseUsers::from_config();
        if (!valid_text_arg(user_json)) return false;
        std::string token;
        // A token that is present must pass valid_text_arg; a missing or empty one is passed on as
        // empty rather than rejected here.
        if (access_token != nullptr && access_token[0] != '\0') {
            if (!valid_text_arg(access_token)) return false;
            token = access_token;
        }
        DefaultUser row;
        try {
            // The JSON must pass the strict reader: all four keys, three strings and a boolean.
            // Anything else is printed as an error line and gives false.
            row = mv::backend::read_default_user(user_json);
        } catch (const mv::backend::RecordError& e) {
            mv::print_error_line(std::string("User invalid - Wrong format .json: ") + e.what());
            return false;
        }
        try {
            users.update_user_row_by_device_uuid(row, token);
            return true;
        } catch (const UsersError& e) {
            print_line(std::string("Error update by device_uid:") + e.what());
            return false;
        }
    } catch (...) {
        return false;
    }
}

}  // extern "C"
