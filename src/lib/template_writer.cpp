// The compact JSON of Template and TemplateSummary: every key, in declaration order.
#include <charconv>

#include "base/escape.hpp"
#include "template.hpp"

namespace mv {
namespace {

// 24 bytes hold any int64 in decimal, which takes at most 20 characters with the sign; to_chars
// writes no terminator, so only the text up to res.ptr is appended.
void append_int(std::string& out, int64_t v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The key is written without escaping.
void append_key(std::string& out, std::string_view key) {
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

void append_value(std::string& out, const std::string& value) {
    append_quoted(out, value, kJsonEscapes);
}
void append_value(std::string& out, bool value) {
    out.append(value ? "true" : "false");
}
void append_value(std::string& out, int64_t value) {
    append_int(out, value);
}

template <typename R>
void append_record(std::string& out, const R& t) {
    // The first field opens the object and each later one is preceded by a comma.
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
    // Reserves room for the two long text fields plus the rest.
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

// Escapes text as one JSON string value, quotes included.
std::string json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text, kJsonEscapes);
    return out;
}

}  // namespace mv
