// The device's row of the backend's users table, and its JSON forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "supabase_auth/strict_json.hpp"

namespace mv::backend {

struct DefaultUser {
    std::string user_id;
    std::string device_uuid;
    std::string email;
    bool is_login = false;
};

// Compact JSON: "user_id", "device_uuid", "email", "is_login".
std::string to_json(const DefaultUser& u);

// Strict readers: an object holding each of the four keys once (any order, other keys skipped),
// three strings and a boolean. Throw RecordError with the reason.
DefaultUser read_default_user(std::string_view json);
DefaultUser default_user_from(const ojson& value);
std::vector<DefaultUser> read_default_user_rows(std::string_view json);

}  // namespace mv::backend
