// The application's snippet records and their JSON forms.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mvapp {

// Thrown by the readers below; what() says which key or type was wrong.
class DecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A stored snippet as the overlay and the trigger engine see it (no owner id).
struct Template {
    std::string id;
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

    bool operator==(const Template&) const = default;
};

// All twelve keys are required with their JSON types; other keys are ignored.
Template templateFromJson(std::string_view json);
std::vector<Template> templateListFromJson(std::string_view json);
std::string toJson(const Template& t);

struct TemplatesResponse {
    std::vector<Template> templates;
};
TemplatesResponse templatesResponseFromJson(std::string_view json);
std::string toJson(const TemplatesResponse& r);

// The editor's working record: a list row, the selection, the form's content.
struct TemplateEdit {
    std::string id;
    std::string userId;
    std::string groupName;
    std::string name;
    std::string placeholder;
    std::string description;
    std::string templateText;
    std::string templateDocument;
    int64_t createdAt = 0;
    int64_t shownTs = 0;
    bool isUser = false;

    // Records are identified by their id alone.
    bool operator==(const TemplateEdit& other) const { return id == other.id; }
};
size_t hashValue(const TemplateEdit& t);

// Reads "id", "user_id", "group_name", "name", "placeholder", "description" and "is_user".
TemplateEdit templateEditFromJson(std::string_view json);
std::vector<TemplateEdit> templateEditListFromJson(std::string_view json);

// The full snippet as exchanged with the core: the editor's record with the two texts the editor
// does not show.
struct TemplateEditFull : TemplateEdit {
    std::string prefix;
    std::string metadata;

    // Unlike the editor's record, a full record has no equality.
    bool operator==(const TemplateEditFull&) const = delete;
};

// All thirteen keys in their fixed order; `indent` < 0 gives compact JSON.
std::string toJson(const TemplateEditFull& t, int indent = -1);
// Reads the ten text and boolean keys; the times and metadata are never read.
TemplateEditFull templateEditFullFromJson(std::string_view json);
// The editor's form of a full record: body and documentation kept, times zeroed.
TemplateEdit toTemplateEdit(const TemplateEditFull& full);

}  // namespace mvapp

template <>
struct std::hash<mvapp::TemplateEdit> {
    size_t operator()(const mvapp::TemplateEdit& t) const { return mvapp::hashValue(t); }
};
