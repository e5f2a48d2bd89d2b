/*
 * Writes the DefaultUser record as a JSON object and reads it back, one record or a list of rows,
 * through the strict reader and record_fields.
 */
#include "default_user.hpp"

namespace mv::backend {
namespace {

// The parse error text, with its position, becomes the RecordError message.
ojson parse_or_throw(std::string_view json) {
    std::string error;
    auto value = parse_strict(json, &error);
    if (!value) throw RecordError(error);
    return std::move(*value);
}

}  // namespace

std::string to_json(const DefaultUser& u) {
    ojson o = ojson::object();
    o["user_id"] = u.user_id;
    o["device_uuid"] = u.device_uuid;
    o["email"] = u.email;
    o["is_login"] = u.is_login;
    return o.dump();
}

DefaultUser default_user_from(const ojson& value) {
    // The array form that record_fields accepts is refused here, so only an object holding all
    // four keys reads.
    if (!value.is_object()) throw RecordError("invalid type: expected struct DefaultUser");
    const auto f = record_fields(
        value, "DefaultUser",
        {{"user_id", true}, {"device_uuid", true}, {"email", true}, {"is_login", true}});
    DefaultUser u;
    u.user_id = string_field(f[0], "user_id");
    u.device_uuid = string_field(f[1], "device_uuid");
    u.email = string_field(f[2], "email");
    u.is_login = bool_field(f[3], "is_login");
    return u;
}

DefaultUser read_default_user(std::string_view json) {
    return default_user_from(parse_or_throw(json));
}

std::vector<DefaultUser> read_default_user_rows(std::string_view json) {
    const ojson value = parse_or_throw(json);
    // The top level must be an array, and each row goes through default_user_from, so the first
    // bad row fails the whole read.
    if (!value.is_array()) throw RecordError("invalid type: expected a sequence of rows");
    std::vector<DefaultUser> rows;
    rows.reserve(value.size());
    for (const ojson& row : value) rows.push_back(default_user_from(row));
    return rows;
}

}  // namespace mv::backend
