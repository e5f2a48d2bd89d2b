// The application's account records and their JSON forms: the signed-in User, the sign-in
// answer AuthResponse, and the device's row DefaultUser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mvapp {

struct User {
    std::string id;
    std::string email;
    std::string createdAt;
    bool operator==(const User&) const = default;
};

struct AuthResponse {
    std::string accessToken;
    std::string tokenType;
    int64_t expiresIn = 0;
    std::string refreshToken;
    User user;
};

struct DefaultUser {
    std::string userId;
    std::string deviceUuid;
    std::string email;
    bool isLogin = false;
    bool operator==(const DefaultUser&) const = default;
};

// The outcome of reading one record: the value, or the decoder's description of the fault.
template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// Readers: one JSON object with the record's keys (other keys ignored), texts as strings,
// "expires_in" an integer, "is_login" a boolean. Anything else gives the error.
Decoded<User> decodeUserRecord(const std::string& json);
Decoded<AuthResponse> decodeAuthResponse(const std::string& json);
Decoded<DefaultUser> decodeDefaultUser(const std::string& json);

// Writers, compact, keys in the records' order.
std::string encode(const User& user);
std::string encode(const DefaultUser& user);

// The sign-in answer for the log: the user and the token type, never a token.
std::string describeWithoutTokens(const AuthResponse& answer);

}  // namespace mvapp
