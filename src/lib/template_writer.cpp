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

void append_value(std::string& out, const std::string& value) {
    append_json_string(out, value);
}
void append_value(std::string& out, bool value) {
    out.append(value ? "true" : "false");
}
void append_value(std::string& out, int64_t value) {
    append_int(out, value);
}

template <typename R>
void append_record(std::string& out, const R& t) {
    char separator = '{';
    for_each_field(t, [&](std::string_view key, const auto& value) {
        out.push_back(separator);
        separator = ',';
        append_key(out, key);
        append_value(out, value);
    });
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
