// The session records of a sign-in: AuthResponse and the backend's authentication User, read
// strictly from the backend's answers and written as compact JSON for the application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "strict_json.hpp"

namespace mv::backend {

struct User {
    std::string id;
    std::string email;
    std::optional<std::string> email_confirmed_at;
    std::string created_at;
    ojson user_metadata;  // null when the backend gave none
};

struct AuthResponse {
    std::string access_token;
    std::string token_type;
    int64_t expires_in = 0;
    std::string refresh_token;
    User user;
};

// Readers of the backend's answers. Throw RecordError with the reason (and position for JSON
// syntax errors).
User read_user(std::string_view json);
AuthResponse read_auth_response(std::string_view json);

// Compact JSON, keys in declaration order.
std::string to_json(const User& u);
std::string to_json(const AuthResponse& r);

}  // namespace mv::backend
