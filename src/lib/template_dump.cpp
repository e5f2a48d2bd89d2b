// The multi-line dump of a Template for diagnostic lines.
#include "base/escape.hpp"
#include "core_types.hpp"
#include "template.hpp"

namespace mv {

namespace {

std::string shown(std::string_view name, const std::string& value) {
    // Snippets can hold secrets: the body and the documentation appear as their lengths only.
    if (name == "body" || name == "doc") return length_tag(value);
    return quoted(value);
}
std::string shown(std::string_view, bool value) {
    return value ? "true" : "false";
}
std::string shown(std::string_view, int64_t value) {
    return std::to_string(value);
}

}  // namespace

std::string dump(const Template& t) {
    std::string out = "Template {\n";
    for_each_field(t, [&](std::string_view name, const auto& value) {
        out += "    ";
        out += name;
        out += ": ";
        out += shown(name, value);
        out += ",\n";
    });
    out += "}";
    return out;
}

}  // namespace mv
