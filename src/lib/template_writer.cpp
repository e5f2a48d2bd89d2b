// The compact JSON of Template and TemplateSummary: every key, in declaration order.
#include <charconv>

#include "template.hpp"

namespace mv {
namespace {

void append_json_string(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;  // start of the pending unescaped run
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\r':
                out.append("\\r");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0F]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void append_int(std::string& out, int64_t v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void append_key(std::string& out, std::string_view key) {
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

void append_text_field(std::string& out, std::string_view key, std::string_view value) {
    append_key(out, key);
    append_json_string(out, value);
    out.push_back(',');
}

// The ten fields both record forms share, up to `description`, with a trailing comma.
template <typename R>
void append_head(std::string& out, const R& t) {
    out.push_back('{');
    append_text_field(out, "id", t.id);
    append_text_field(out, "user_id", t.user_id);
    append_text_field(out, "group_name", t.group_name);
    append_key(out, "is_user");
    out.append(t.is_user ? "true," : "false,");
    append_text_field(out, "placeholder", t.placeholder);
    append_text_field(out, "prefix", t.prefix);
    append_text_field(out, "name", t.name);
    append_text_field(out, "description", t.description);
}

void append_times(std::string& out, int64_t created_at, int64_t shown_ts) {
    append_key(out, "created_at");
    append_int(out, created_at);
    out.push_back(',');
    append_key(out, "shown_ts");
    append_int(out, shown_ts);
}

void append_record(std::string& out, const Template& t) {
    append_head(out, t);
    append_text_field(out, "body", t.body);
    append_text_field(out, "doc", t.doc);
    append_times(out, t.created_at, t.shown_ts);
    out.push_back(',');
    append_key(out, "metadata");
    append_json_string(out, t.metadata);
    out.push_back('}');
}

void append_record(std::string& out, const TemplateSummary& t) {
    append_head(out, t);
    append_times(out, t.created_at, t.shown_ts);
    out.push_back('}');
}

template <typename R>
std::string list_to_json(const std::vector<R>& list) {
    std::string out;
    out.reserve(64 + list.size() * 256);
    out.push_back('[');
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_record(out, list[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace

std::string to_json(const Template& t) {
    std::string out;
    out.reserve(256 + t.body.size() + t.doc.size());
    append_record(out, t);
    return out;
}

std::string to_json(const std::vector<Template>& list) {
    return list_to_json(list);
}

std::string to_json(const TemplateSummary& t) {
    std::string out;
    append_record(out, t);
    return out;
}

std::string to_json(const std::vector<TemplateSummary>& list) {
    return list_to_json(list);
}

std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

}  // namespace mv
