// The snippet record and its JSON forms: written by template_writer.cpp, read strictly by
// template_reader.cpp, dumped for diagnostic lines by template_dump.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mv {

// A list row: the fields every listing shows, without body, doc and metadata.
struct TemplateSummary {
    std::string id;
    std::string user_id;
    std::string group_name;
    bool is_user = false;
    std::string placeholder;
    std::string prefix;
    std::string name;
    std::string description;
    int64_t created_at = 0;
    int64_t shown_ts = 0;
};

// A stored snippet: a list row with its body, documentation and metadata.
struct Template : TemplateSummary {
    std::string body;
    std::string doc;
    std::string metadata;
};

// The one list of a record's fields, in the order of the table's columns and of the JSON keys:
// calls f(name, field) for each. A TemplateSummary gets the same list without body, doc and
// metadata. The row reader, the insert binding, the JSON writer and reader and the dump all go
// through it.
template <typename R, typename F>
requires std::is_base_of_v<TemplateSummary, std::remove_const_t<R>>
void for_each_field(R& t, F&& f) {
    constexpr bool full = std::is_same_v<std::remove_const_t<R>, Template>;
    f(std::string_view("id"), t.id);
    f(std::string_view("user_id"), t.user_id);
    f(std::string_view("group_name"), t.group_name);
    f(std::string_view("is_user"), t.is_user);
    f(std::string_view("placeholder"), t.placeholder);
    f(std::string_view("prefix"), t.prefix);
    f(std::string_view("name"), t.name);
    f(std::string_view("description"), t.description);
    if constexpr (full) {
        f(std::string_view("body"), t.body);
        f(std::string_view("doc"), t.doc);
    }
    f(std::string_view("created_at"), t.created_at);
    f(std::string_view("shown_ts"), t.shown_ts);
    if constexpr (full) f(std::string_view("metadata"), t.metadata);
}

// Compact JSON with the fields in declaration order.
std::string to_json(const Template& t);
std::string to_json(const std::vector<Template>& list);
std::string to_json(const TemplateSummary& t);
std::string to_json(const std::vector<TemplateSummary>& list);

// A text as one JSON string literal (quoted, escaped as the records are).
std::string json_string(std::string_view text);

// Multi-line dump for diagnostic lines: "Template {\n    id: \"...\",\n ... }".
std::string dump(const Template& t);

// Strict readers. On failure they return nullopt and set *error to
// "<message> at line <l> column <c>".
std::optional<Template> read_template(std::string_view json, std::string* error);
std::optional<std::vector<Template>> read_template_list(std::string_view json, std::string* error);

}  // namespace mv
