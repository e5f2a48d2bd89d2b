/*
 * Reads and writes the account records as JSON with nlohmann::json. Each decoder parses the text
 * without exceptions into one object, then reads its keys in a fixed order. It stops at the first
 * missing or mistyped key, leaving that fault's message in Decoded::error and no value. The
 * encoders build ordered objects so the keys come out in the records' order, and
 * describeWithoutTokens builds a one-line log text.
 */
#include "account/account_records.hpp"

#include <nlohmann/json.hpp>

#include "base/escape.hpp"

namespace mvapp {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Parses one JSON object; the parser's message on failure.
std::optional<json> parseObject(const std::string& text, std::string& error) {
    // The false argument turns off exceptions, so a syntax error gives a discarded value instead
    // of throwing. Empty input is discarded too and only gets its own message.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        error = text.empty() ? "The data is empty" : "The data is not valid JSON";
        return std::nullopt;
    }
    // Valid JSON that is an array, string or number is refused here, because every reader expects
    // an object.
    if (!value.is_object()) {
        error = "Expected to decode a dictionary but found another type";
        return std::nullopt;
    }
    return value;
}

// A missing key and a non-string value (null included) are separate faults, each naming the key in
// error. On failure out is left untouched.
bool readString(const json& object, const char* key, std::string& out, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = std::string("No value associated with key \"") + key + "\"";
        return false;
    }
    if (!it->is_string()) {
        error = std::string("Expected a string for key \"") + key + "\"";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Stops at the first bad key, so error names only that one. user may already hold the earlier
// fields, but the callers then leave value unset.
bool readUser(const json& object, User& user, std::string& error) {
    return readString(object, "id", user.id, error) &&
           readString(object, "email", user.email, error) &&
           readString(object, "created_at", user.createdAt, error);
}

}  // namespace

Decoded<User> decodeUserRecord(const std::string& text) {
    Decoded<User> result;
    auto object = parseObject(text, result.error);
    if (!object) return result;
    User user;
    if (readUser(*object, user, result.error)) result.value = std::move(user);
    return result;
}

Decoded<AuthResponse> decodeAuthResponse(const std::string& text) {
    Decoded<AuthResponse> result;
    auto object = parseObject(text, result.error);
    if (!object) return result;
    AuthResponse answer;
    if (!readString(*object, "access_token", answer.accessToken, result.error) ||
        !readString(*object, "token_type", answer.tokenType, result.error)) {
        return result;
    }
    auto expires = object->find("expires_in");
    // A float such as 3600.5 is refused, while signed and unsigned integers both pass.
    if (expires == object->end() || !expires->is_number_integer()) {
        result.error = "Expected an integer for key \"expires_in\"";
        return result;
    }
    // An unsigned value above INT64_MAX, for example 9223372036854775808, would not convert to
    // int64_t intact, so it is reported as a fault.
    if (expires->is_number_unsigned() && expires->get<uint64_t>() > INT64_MAX) {
        result.error = "Number does not fit for key \"expires_in\"";
        return result;
    }
    answer.expiresIn = expires->get<int64_t>();
    if (!readString(*object, "refresh_token", answer.refreshToken, result.error)) return result;
    auto user = object->find("user");
    // The nested user must be an object, and it is then read with the same key rules as a
    // top-level User.
    if (user == object->end() || !user->is_object()) {
        result.error = "Expected a dictionary for key \"user\"";
        return result;
    }
    if (!readUser(*user, answer.user, result.error)) return result;
    result.value = std::move(answer);
    return result;
}

Decoded<DefaultUser> decodeDefaultUser(const std::string& text) {
    Decoded<DefaultUser> result;
    auto object = parseObject(text, result.error);
    if (!object) return result;
    DefaultUser user;
    if (!readString(*object, "user_id", user.userId, result.error) ||
        !readString(*object, "device_uuid", user.deviceUuid, result.error) ||
        !readString(*object, "email", user.email, result.error)) {
        return result;
    }
    auto login = object->find("is_login");
    // Only a JSON true or false passes; 0, 1 and "true" are refused.
    if (login == object->end() || !login->is_boolean()) {
        result.error = "Expected a boolean for key \"is_login\"";
        return result;
    }
    user.isLogin = login->get<bool>();
    result.value = std::move(user);
    return result;
}

// The texts come from JSON or from the user; invalid UTF-8 is replaced rather than thrown on.
std::string encode(const User& user) {
    ordered object;
    object["id"] = user.id;
    object["email"] = user.email;
    object["created_at"] = user.createdAt;
    return object.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

std::string encode(const DefaultUser& user) {
    ordered object;
    object["user_id"] = user.userId;
    object["device_uuid"] = user.deviceUuid;
    object["email"] = user.email;
    object["is_login"] = user.isLogin;
    return object.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

std::string describeWithoutTokens(const AuthResponse& answer) {
    // The texts are the backend's: escaped, so that the description stays one line.
    return "AuthResponse(tokenType: " + mv::one_line(answer.tokenType) +
           ", expiresIn: " + std::to_string(answer.expiresIn) +
           ", user: User(id: " + mv::one_line(answer.user.id) +
           ", email: " + mv::one_line(answer.user.email) +
           ", createdAt: " + mv::one_line(answer.user.createdAt) + "))";
}

}  // namespace mvapp
