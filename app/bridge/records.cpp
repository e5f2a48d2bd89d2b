/*
 * Converts snippet records between JSON and the bridge's structs through one field list per record
 * kind. forEachField names each field with its key, and recordFrom, recordTo and the streaming
 * EditListReader all walk that list, so key names, order and required types live in one place.
 * Reading is strict: each read field must be present with its JSON type, and other keys are
 * ignored. Every failure is a DecodingError. Writing uses ordered JSON so keys come out in list
 * order, while a full editor record's times and metadata are written but never read.
 */
#include "bridge/records.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

namespace mvapp {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

json parse(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        throw DecodingError(e.what());
    }
}

const json& field(const json& object, const char* key) {
    if (!object.is_object()) throw DecodingError("expected an object");
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError(std::string("missing key \"") + key + "\"");
    return *it;
}

std::string text(const json& object, const char* key) {
    const json& v = field(object, key);
    if (!v.is_string()) throw DecodingError(std::string("\"") + key + "\" is not a string");
    return v.get<std::string>();
}

bool boolean(const json& object, const char* key) {
    const json& v = field(object, key);
    if (!v.is_boolean()) throw DecodingError(std::string("\"") + key + "\" is not a boolean");
    return v.get<bool>();
}

int64_t integer(const json& object, const char* key) {
    const json& v = field(object, key);
    // Unsigned numbers are checked first: values up to INT64_MAX are returned and larger ones are
    // rejected as out of range. Floats such as 3.5 then fail the integer test below.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            throw DecodingError(std::string("\"") + key + "\" is out of range");
        return static_cast<int64_t>(v.get<uint64_t>());
    }
    if (!v.is_number_integer())
        throw DecodingError(std::string("\"") + key + "\" is not an integer");
    return v.get<int64_t>();
}

const json& array(const json& value) {
    if (!value.is_array()) throw DecodingError("expected an array");
    return value;
}

// Whether a record's field is read from JSON as well as written: a full record's times and
// metadata are written for the core but never read back.
enum class Use { readWrite, writeOnly };

// The overlay's record: each field with its JSON key, in the order the keys are written.
template <typename R, typename F>
requires std::is_same_v<std::remove_const_t<R>, Template>
void forEachField(R& t, F&& f) {
    // This order is the key order toJson writes for a Template, and every field here, times and
    // metadata included, is also read.
    f("id", t.id);
    f("group_name", t.group_name);
    f("is_user", t.is_user);
    f("placeholder", t.placeholder);
    f("prefix", t.prefix);
    f("name", t.name);
    f("description", t.description);
    f("body", t.body);
    f("doc", t.doc);
    f("created_at", t.created_at);
    f("shown_ts", t.shown_ts);
    f("metadata", t.metadata);
}

// The editor's records, one list for both: a full record's fields in the order its keys are
// written; the editor's record reads the seven it shares with the list rows.
template <typename R, typename F>
requires std::is_base_of_v<TemplateEdit, std::remove_const_t<R>>
void forEachField(R& t, F&& f) {
    // full is true only for TemplateEditFull, so a plain TemplateEdit handles seven keys: id,
    // user_id, group_name, name, placeholder, description and is_user.
    constexpr bool full = std::is_same_v<std::remove_const_t<R>, TemplateEditFull>;
    f("id", t.id);
    f("user_id", t.userId);
    f("group_name", t.groupName);
    f("name", t.name);
    f("placeholder", t.placeholder);
    if constexpr (full) f("prefix", t.prefix);
    f("description", t.description);
    if constexpr (full) {
        f("body", t.templateText);
        f("doc", t.templateDocument);
    }
    f("is_user", t.isUser);
    if constexpr (full) {
        // recordFrom skips writeOnly fields, so a full record decoded from JSON keeps its
        // default-constructed times and metadata whatever the text holds.
        f("created_at", t.createdAt, Use::writeOnly);
        f("shown_ts", t.shownTs, Use::writeOnly);
        f("metadata", t.metadata, Use::writeOnly);
    }
}

void readField(const json& o, const char* key, std::string& field) {
    field = text(o, key);
}
void readField(const json& o, const char* key, bool& field) {
    field = boolean(o, key);
}
void readField(const json& o, const char* key, int64_t& field) {
    field = integer(o, key);
}

// Every field the record reads is required, with its JSON type; other keys are ignored.
template <typename R>
R recordFrom(const json& o) {
    R t;
    // The defaulted Use lets the field list's two- and three-argument calls both reach this
    // lambda. Overload resolution on the field's type picks the readField for string, bool or
    // int64_t.
    forEachField(t, [&](const char* key, auto& field, Use use = Use::readWrite) {
        if (use == Use::readWrite) readField(o, key, field);
    });
    return t;
}

// Every field, in the list's order.
template <typename R>
ordered recordTo(const R& t) {
    ordered o;
    // Writing ignores Use, so writeOnly fields appear in the output.
    forEachField(t,
                 [&](const char* key, const auto& field, Use = Use::readWrite) { o[key] = field; });
    return o;
}

std::string dumpJson(const ordered& o, int indent) {
    return o.dump(indent, ' ', false, ordered::error_handler_t::replace);
}

}  // namespace

Template templateFromJson(std::string_view json) {
    return recordFrom<Template>(parse(json));
}

std::vector<Template> templateListFromJson(std::string_view json) {
    const auto parsed = parse(json);
    std::vector<Template> out;
    for (const auto& item : array(parsed)) out.push_back(recordFrom<Template>(item));
    return out;
}

std::string toJson(const Template& t) {
    return dumpJson(recordTo(t), -1);
}

TemplatesResponse templatesResponseFromJson(std::string_view json) {
    const auto parsed = parse(json);
    TemplatesResponse r;
    // The top level must be an object holding a "templates" array; a missing key, a non-object or
    // a non-array each throw.
    for (const auto& item : array(field(parsed, "templates")))
        r.templates.push_back(recordFrom<Template>(item));
    return r;
}

std::string toJson(const TemplatesResponse& r) {
    // Starting from an explicit empty array makes zero templates serialize as an empty array
    // rather than null.
    ordered list = ordered::array();
    for (const auto& t : r.templates) list.push_back(recordTo(t));
    ordered o;
    o["templates"] = std::move(list);
    return dumpJson(o, -1);
}

size_t hashValue(const TemplateEdit& t) {
    // Equal records (same id) must hash alike, so only the id is fed.
    return std::hash<std::string>{}(t.id);
}

TemplateEdit templateEditFromJson(std::string_view json) {
    return recordFrom<TemplateEdit>(parse(json));
}

namespace {

// Reads the editor's list rows straight from the text, without building a document first (the
// list can hold tens of thousands of rows): the same rules and the same field list as
// recordFrom<TemplateEdit>, every key read required with its type, other keys (of any value)
// skipped, the last of a repeated key kept.
class EditListReader : public nlohmann::json_sax<json> {
  public:
    std::vector<TemplateEdit> rows;
    std::string error;

    // Scalars are accepted only inside a row. Null and numbers are of kind other, so they pass
    // under an unknown key but fail with a type message under a known one.
    bool null() override { return scalar(Kind::other); }
    bool boolean(bool value) override {
        if (!scalar(Kind::boolean)) return false;
        // Depth 2 is directly inside a row, and field_ >= 0 means the last key was one the row
        // reads.
        if (depth_ == 2 && field_ >= 0) assign(value);
        return true;
    }
    bool number_integer(number_integer_t) override { return scalar(Kind::other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::other); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other); }
    bool string(string_t& value) override {
        if (!scalar(Kind::string)) return false;
        if (depth_ == 2 && field_ >= 0) assign(std::move(value));
        return true;
    }
    bool binary(binary_t&) override { return scalar(Kind::other); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return fail("expected an array");
        if (depth_ == 1) {
            row_ = TemplateEdit{};
            seen_ = 0;
            field_ = -1;
        } else if (depth_ == 2 && field_ >= 0) {
            return wrongType();
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ != 2) return true;
        field_ = -1;
        const auto& keys = rowKeys();
        for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
            // An unknown key leaves field_ at -1, so its value, of any kind, is skipped.
            if (name == keys[i].name) field_ = i;
        }
        return true;
    }
    bool end_object() override {
        if (--depth_ != 1) return true;
        const auto& keys = rowKeys();
        for (size_t i = 0; i < keys.size(); ++i) {
            // seen_ holds one bit per row key, set when a value of the right kind arrives. A row
            // lacking "is_user" (position 6) leaves bit 6 clear and fails here.
            if (!(seen_ & (1u << i))) {
                return fail(std::string("missing key \"") + keys[i].name + "\"");
            }
        }
        rows.push_back(std::move(row_));
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ == 1) return fail("expected an object");
        if (depth_ == 2 && field_ >= 0) return wrongType();
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        return fail(e.what());
    }

  private:
    enum class Kind { string, boolean, other };
    struct Key {
        const char* name;
        Kind kind;
    };
    // Only string and bool overloads exist, so the fields a TemplateEdit row reads must all be one
    // of those two types.
    static Kind kindOf(const std::string&) { return Kind::string; }
    static Kind kindOf(bool) { return Kind::boolean; }

    // The keys a row reads, by position, taken from the record's field list.
    static const std::vector<Key>& rowKeys() {
        // Built once from a default TemplateEdit, so positions follow the forEachField order and
        // bit i of seen_ and index field_ refer to the same key.
        static const std::vector<Key> keys = [] {
            std::vector<Key> out;
            TemplateEdit sample;
            forEachField(sample, [&](const char* name, const auto& field, Use = Use::readWrite) {
                out.push_back({name, kindOf(field)});
            });
            return out;
        }();
        return keys;
    }
    // Stores a value in the pending field, whose kind scalar() has checked.
    template <typename V>
    void assign(V&& value) {
        int i = 0;
        forEachField(row_, [&](const char*, auto& field, Use = Use::readWrite) {
            // Only fields of the value's type can take it, so the string branch compiles only for
            // string fields. i counts every field, so it stays aligned with rowKeys' positions.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>,
                                         std::remove_cvref_t<V>>) {
                if (i == field_) field = std::forward<V>(value);
            }
            ++i;
        });
    }
    bool fail(std::string message) {
        // Only the first message is kept, and returning false tells the parser to stop.
        if (error.empty()) error = std::move(message);
        return false;
    }
    bool wrongType() {
        const Key& key = rowKeys()[field_];
        return fail(std::string("\"") + key.name +
                    (key.kind == Kind::boolean ? "\" is not a boolean" : "\" is not a string"));
    }
    bool scalar(Kind kind) {
        if (depth_ == 0) return fail("expected an array");
        if (depth_ == 1) return fail("expected an object");
        if (depth_ == 2 && field_ >= 0) {
            // A known key with the wrong kind fails: "is_user": "yes" gives the error that
            // "is_user" is not a boolean.
            if (kind != rowKeys()[field_].kind) return wrongType();
            seen_ |= 1u << field_;
        }
        return true;
    }

    int depth_ = 0;
    int field_ = -1;
    unsigned seen_ = 0;
    TemplateEdit row_;
};

}  // namespace

std::vector<TemplateEdit> templateEditListFromJson(std::string_view text) {
    EditListReader reader;
    // sax_parse returns false both for syntax errors and for the reader's own failures, and an
    // empty message falls back to "invalid JSON".
    if (!json::sax_parse(text.begin(), text.end(), &reader)) {
        throw DecodingError(reader.error.empty() ? "invalid JSON" : reader.error);
    }
    return std::move(reader.rows);
}

std::string toJson(const TemplateEditFull& t, int indent) {
    return dumpJson(recordTo(t), indent);
}

TemplateEditFull templateEditFullFromJson(std::string_view json) {
    return recordFrom<TemplateEditFull>(parse(json));
}

TemplateEdit toTemplateEdit(const TemplateEditFull& full) {
    // Copying keeps only the TemplateEdit part of the full record, and its times are then zeroed
    // as well.
    TemplateEdit t = full;
    t.createdAt = 0;
    t.shownTs = 0;
    return t;
}

}  // namespace mvapp
