// The snippet record and its JSON forms: written by template_writer.cpp, read strictly by
// template_reader.cpp, dumped for diagnostic lines by template_dump.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct Template {
    std::string id;
    std::string user_id;
    std::string group_name;
    bool is_user = false;
    std::string placeholder;
    std::string prefix;
    std::string name;
    std::string description;
    std::string body;
    std::string doc;
    int64_t created_at = 0;
    int64_t shown_ts = 0;
    std::string metadata;
};

// A list row: a Template without body, doc and metadata.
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
