/*
 * Reads the backend's User and AuthResponse answers into records and writes them back as JSON
 * objects. Parsing goes through parse_strict, and a failure becomes a RecordError. record_fields
 * then picks out the listed names, each marked required or optional, and the typed field readers
 * convert each value. AuthResponse reads its nested user with user_from and writes it with
 * user_value.
 */
#include "auth_records.hpp"

namespace mv::backend {
namespace {

// Keys are written in this list's order, the same order user_value writes them back.
User user_from(const ojson& value) {
    const auto f = record_fields(value, "User",
                                 {{"id", true},
                                  {"email", true},
                                  {"email_confirmed_at", false},
                                  {"created_at", true},
                                  {"user_metadata", false}});
    User u;
    u.id = string_field(f[0], "id");
    u.email = string_field(f[1], "email");
    u.email_confirmed_at = optional_string_field(f[2], "email_confirmed_at");
    u.created_at = string_field(f[3], "created_at");
    // record_fields gives one pointer per listed name, in list order; an absent optional field
    // gives nullptr, which is kept as JSON null.
    u.user_metadata = f[4] == nullptr ? ojson(nullptr) : *f[4];
    return u;
}

// Returns the parsed value, or throws RecordError carrying parse_strict's message.
ojson parse_or_throw(std::string_view json) {
    std::string error;
    auto value = parse_strict(json, &error);
    if (!value) throw RecordError(error);
    return std::move(*value);
}

ojson user_value(const User& u) {
    ojson o = ojson::object();
    o["id"] = u.id;
    o["email"] = u.email;
    // An unset confirmation time is written as null, so the key is present either way.
    o["email_confirmed_at"] = u.email_confirmed_at ? ojson(*u.email_confirmed_at) : ojson(nullptr);
    o["created_at"] = u.created_at;
    o["user_metadata"] = u.user_metadata;
    return o;
}

}  // namespace

User read_user(std::string_view json) {
    return user_from(parse_or_throw(json));
}

AuthResponse read_auth_response(std::string_view json) {
    const ojson value = parse_or_throw(json);
    const auto f = record_fields(value, "AuthResponse",
                                 {{"access_token", true},
                                  {"token_type", true},
                                  {"expires_in", true},
                                  {"refresh_token", true},
                                  {"user", true}});
    AuthResponse r;
    r.access_token = string_field(f[0], "access_token");
    r.token_type = string_field(f[1], "token_type");
    r.expires_in = int64_field(f[2], "expires_in");
    r.refresh_token = string_field(f[3], "refresh_token");
    r.user = user_from(*f[4]);
    return r;
}

std::string to_json(const User& u) {
    return user_value(u).dump();
}

std::string to_json(const AuthResponse& r) {
    ojson o = ojson::object();
    o["access_token"] = r.access_token;
    o["token_type"] = r.token_type;
    o["expires_in"] = r.expires_in;
    o["refresh_token"] = r.refresh_token;
    o["user"] = user_value(r.user);
    return o.dump();
}

}  // namespace mv::backend
