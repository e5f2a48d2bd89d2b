// The multi-line dump of a Template for diagnostic lines.
#include "base/quoted.hpp"
#include "core_types.hpp"
#include "template.hpp"

namespace mv {

std::string dump(const Template& t) {
    std::string out = "Template {\n";
    auto text = [&](std::string_view name, std::string_view value) {
        out += "    ";
        out += name;
        out += ": ";
        out += quoted(value);
        out += ",\n";
    };
    auto plain = [&](std::string_view name, const std::string& value) {
        out += "    ";
        out += name;
        out += ": ";
        out += value;
        out += ",\n";
    };
    text("id", t.id);
    text("user_id", t.user_id);
    text("group_name", t.group_name);
    plain("is_user", t.is_user ? "true" : "false");
    text("placeholder", t.placeholder);
    text("prefix", t.prefix);
    text("name", t.name);
    text("description", t.description);
    plain("body", length_tag(t.body));  // snippets can hold secrets: lengths only
    plain("doc", length_tag(t.doc));
    plain("created_at", std::to_string(t.created_at));
    plain("shown_ts", std::to_string(t.shown_ts));
    text("metadata", t.metadata);
    out += "}";
    return out;
}

}  // namespace mv
