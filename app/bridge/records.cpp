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

std::vector<TemplateEdit> templateEditListFromJson(std::string_view json) {
    const auto parsed = parse(json);
    std::vector<TemplateEdit> out;
    for (const auto& item : array(parsed)) out.push_back(editFrom(item));
    return out;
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
