#include "bridge/records.hpp"

#include <functional>
#include <nlohmann/json.hpp>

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

Template templateFrom(const json& o) {
    Template t;
    t.id = text(o, "id");
    t.group_name = text(o, "group_name");
    t.is_user = boolean(o, "is_user");
    t.placeholder = text(o, "placeholder");
    t.prefix = text(o, "prefix");
    t.name = text(o, "name");
    t.description = text(o, "description");
    t.body = text(o, "body");
    t.doc = text(o, "doc");
    t.created_at = integer(o, "created_at");
    t.shown_ts = integer(o, "shown_ts");
    t.metadata = text(o, "metadata");
    return t;
}

ordered templateTo(const Template& t) {
    ordered o;
    o["id"] = t.id;
    o["group_name"] = t.group_name;
    o["is_user"] = t.is_user;
    o["placeholder"] = t.placeholder;
    o["prefix"] = t.prefix;
    o["name"] = t.name;
    o["description"] = t.description;
    o["body"] = t.body;
    o["doc"] = t.doc;
    o["created_at"] = t.created_at;
    o["shown_ts"] = t.shown_ts;
    o["metadata"] = t.metadata;
    return o;
}

TemplateEdit editFrom(const json& o) {
    TemplateEdit t;
    t.id = text(o, "id");
    t.userId = text(o, "user_id");
    t.groupName = text(o, "group_name");
    t.name = text(o, "name");
    t.placeholder = text(o, "placeholder");
    t.description = text(o, "description");
    t.isUser = boolean(o, "is_user");
    return t;
}

std::string dumpJson(const ordered& o, int indent) {
    return o.dump(indent, ' ', false, ordered::error_handler_t::replace);
}

}  // namespace

Template templateFromJson(std::string_view json) {
    return templateFrom(parse(json));
}

std::vector<Template> templateListFromJson(std::string_view json) {
    const auto parsed = parse(json);
    std::vector<Template> out;
    for (const auto& item : array(parsed)) out.push_back(templateFrom(item));
    return out;
}

std::string toJson(const Template& t) {
    return dumpJson(templateTo(t), -1);
}

TemplatesResponse templatesResponseFromJson(std::string_view json) {
    const auto parsed = parse(json);
    TemplatesResponse r;
    for (const auto& item : array(field(parsed, "templates")))
        r.templates.push_back(templateFrom(item));
    return r;
}

std::string toJson(const TemplatesResponse& r) {
    ordered list = ordered::array();
    for (const auto& t : r.templates) list.push_back(templateTo(t));
    ordered o;
    o["templates"] = std::move(list);
    return dumpJson(o, -1);
}

size_t hashValue(const TemplateEdit& t) {
    // Equal records (same id) must hash alike, so only the id is fed.
    return std::hash<std::string>{}(t.id);
}

TemplateEdit templateEditFromJson(std::string_view json) {
    return editFrom(parse(json));
}

namespace {

// Reads the editor's list rows straight from the text, without building a document first (the
// list can hold tens of thousands of rows): the same rules as editFrom, the seven keys required
// with their types, other keys (of any value) skipped, the last of a repeated key kept.
class EditListReader : public nlohmann::json_sax<json> {
  public:
    std::vector<TemplateEdit> rows;
    std::string error;

    bool null() override { return scalar(Kind::other); }
    bool boolean(bool value) override {
        if (!scalar(Kind::boolean)) return false;
        if (depth_ == 2 && field_ == kIsUser) row_.isUser = value;
        return true;
    }
    bool number_integer(number_integer_t) override { return scalar(Kind::other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::other); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other); }
    bool string(string_t& value) override {
        if (!scalar(Kind::string)) return false;
        if (depth_ == 2 && field_ >= 0 && field_ != kIsUser) *textField(field_) = std::move(value);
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
        for (int i = 0; i < kFields; ++i) {
            if (name == kKeys[i]) field_ = i;
        }
        return true;
    }
    bool end_object() override {
        if (--depth_ != 1) return true;
        for (int i = 0; i < kFields; ++i) {
            if (!(seen_ & (1u << i))) return fail(std::string("missing key \"") + kKeys[i] + "\"");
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
    static constexpr int kFields = 7;
    static constexpr int kIsUser = 6;
    static constexpr const char* kKeys[kFields] = {
        "id", "user_id", "group_name", "name", "placeholder", "description", "is_user"};

    std::string* textField(int i) {
        std::string* fields[] = {&row_.id,   &row_.userId,      &row_.groupName,
                                 &row_.name, &row_.placeholder, &row_.description};
        return fields[i];
    }
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }
    bool wrongType() {
        return fail(std::string("\"") + kKeys[field_] +
                    (field_ == kIsUser ? "\" is not a boolean" : "\" is not a string"));
    }
    bool scalar(Kind kind) {
        if (depth_ == 0) return fail("expected an array");
        if (depth_ == 1) return fail("expected an object");
        if (depth_ == 2 && field_ >= 0) {
            if (kind != (field_ == kIsUser ? Kind::boolean : Kind::string)) return wrongType();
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
    if (!json::sax_parse(text.begin(), text.end(), &reader)) {
        throw DecodingError(reader.error.empty() ? "invalid JSON" : reader.error);
    }
    return std::move(reader.rows);
}

std::string toJson(const TemplateEditFull& t, int indent) {
    ordered o;
    o["id"] = t.id;
    o["user_id"] = t.userId;
    o["group_name"] = t.groupName;
    o["name"] = t.name;
    o["placeholder"] = t.placeholder;
    o["prefix"] = t.prefix;
    o["description"] = t.description;
    o["body"] = t.templateText;
    o["doc"] = t.templateDocument;
    o["is_user"] = t.isUser;
    o["created_at"] = t.createdAt;
    o["shown_ts"] = t.shownTs;
    o["metadata"] = t.metadata;
    return dumpJson(o, indent);
}

TemplateEditFull templateEditFullFromJson(std::string_view json) {
    const auto o = parse(json);
    TemplateEditFull t;
    t.id = text(o, "id");
    t.userId = text(o, "user_id");
    t.groupName = text(o, "group_name");
    t.name = text(o, "name");
    t.placeholder = text(o, "placeholder");
    t.prefix = text(o, "prefix");
    t.description = text(o, "description");
    t.templateText = text(o, "body");
    t.templateDocument = text(o, "doc");
    t.isUser = boolean(o, "is_user");
    return t;
}

TemplateEdit toTemplateEdit(const TemplateEditFull& full) {
    TemplateEdit t;
    t.id = full.id;
    t.userId = full.userId;
    t.groupName = full.groupName;
    t.name = full.name;
    t.placeholder = full.placeholder;
    t.description = full.description;
    t.templateText = full.templateText;
    t.templateDocument = full.templateDocument;
    t.isUser = full.isUser;
    return t;
}

}  // namespace mvapp
