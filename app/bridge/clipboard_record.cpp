/*
 * Decodes clipboard history entries from the core's JSON and encodes them again, checking each of
 * the six keys for presence and JSON type. Every failure is a DecodingError that names the key,
 * and inside a list it is prefixed with the index of the bad element. Encoding writes compact JSON
 * in a fixed key order. sortNewestFirst orders records by createdAt, largest first.
 */
#include "bridge/clipboard_record.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/records.hpp"

namespace mvapp {
namespace {

using nlohmann::json;

const json& member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw DecodingError(std::string("key not found: \"") + key + "\"");
    return *it;
}

std::string textMember(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string())
        throw DecodingError(std::string("expected text for \"") + key + "\", found " +
                            value.type_name());
    return value.get<std::string>();
}

int64_t integerMember(const json& object, const char* key) {
    const json& value = member(object, key);
    // Only JSON integers pass, so 5.0 (a float) is rejected. Unsigned values above INT64_MAX, such
    // as 9223372036854775808, throw instead of being read as int64_t.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            throw DecodingError(std::string("number out of range for \"") + key + "\"");
        return value.get<int64_t>();
    }
    throw DecodingError(std::string("expected an integer for \"") + key + "\", found " +
                        value.type_name());
}

ClipboardRecord fromObject(const json& object) {
    if (!object.is_object())
        throw DecodingError(std::string("expected an object, found ") + object.type_name());
    ClipboardRecord r;
    r.id = textMember(object, "id");
    r.userId = textMember(object, "user_id");
    r.text = textMember(object, "text");
    r.appName = textMember(object, "app_name");
    r.appIcon = textMember(object, "app_icon");
    r.createdAt = integerMember(object, "created_at");
    return r;
}

json parse(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        // Syntax errors become DecodingError too, so callers catch one exception type for both bad
        // text and bad shape.
        throw DecodingError(e.what());
    }
}

}  // namespace

ClipboardRecord clipboardRecordFromJson(std::string_view text) {
    return fromObject(parse(text));
}

std::vector<ClipboardRecord> clipboardRecordListFromJson(std::string_view text) {
    const json list = parse(text);
    if (!list.is_array())
        throw DecodingError(std::string("expected an array, found ") + list.type_name());
    std::vector<ClipboardRecord> out;
    out.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            out.push_back(fromObject(list[i]));
        } catch (const DecodingError& e) {
            // Rethrown with its position: a third element without "text" gives index 2: key not
            // found: "text". The first bad element stops the whole list.
            throw DecodingError("index " + std::to_string(i) + ": " + e.what());
        }
    }
    return out;
}

std::string toJson(const ClipboardRecord& r) {
    nlohmann::ordered_json out;
    out["id"] = r.id;
    out["user_id"] = r.userId;
    out["text"] = r.text;
    out["app_name"] = r.appName;
    out["app_icon"] = r.appIcon;
    out["created_at"] = r.createdAt;
    // The replace handler substitutes invalid UTF-8 in stored texts instead of throwing while
    // dumping.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

void sortNewestFirst(std::vector<ClipboardRecord>& records) {
    // stable_sort keeps records with equal times in input order; times 5, 9, 5 come out as 9, then
    // the two 5s as they arrived.
    std::stable_sort(records.begin(), records.end(),
                     [](const ClipboardRecord& a, const ClipboardRecord& b) {
                         return a.createdAt > b.createdAt;
                     });
}

}  // namespace mvapp
