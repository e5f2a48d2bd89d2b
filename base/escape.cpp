/*
 * Implements one byte-wise escaper driven by EscapeRules. append_escaped looks only at bytes that
 * may need escaping, copies each untouched run with one append, then writes the escape. The
 * escaped and quoted helpers wrap it with a reserve or quotes. query_escape and length_tag stand
 * apart; length_tag counts code points through utf8.
 */
#include "base/escape.hpp"

#include "base/utf8.hpp"

namespace mv {
namespace {

constexpr const char* kLowerHex = "0123456789abcdef";

// True only when the 0xC2 at i is followed by a byte in 0x80..0x9F, a C1 control in UTF-8; a 0xC2
// at the very end gives false.
bool is_c1_at(std::string_view text, size_t i) {
    if (static_cast<unsigned char>(text[i]) != 0xC2 || i + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    return next >= 0x80 && next <= 0x9F;
}

char short_form(unsigned char c) {
    switch (c) {
        case '\0':
            return '0';
        case '\b':
            return 'b';
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\f':
            return 'f';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

void append_hex(std::string& out, unsigned code, HexForm form) {
    if (form == HexForm::braces) {
        out.append("\\u{");
        if (code >= 0x10) out.push_back(kLowerHex[code >> 4]);
        out.push_back(kLowerHex[code & 0x0F]);
        out.push_back('}');
    } else {
        out.append("\\u00");
        out.push_back(kLowerHex[code >> 4]);
        out.push_back(kLowerHex[code & 0x0F]);
    }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, const EscapeRules& rules) {
    const bool hex = rules.other_controls != HexForm::none;
    size_t run = 0;  // start of the pending run written as it is
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Only C0 controls, the quote, the backslash, DEL and 0xC2 can need escaping; any other
        // byte stays in the pending run.
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F && c != 0xC2) continue;
        if (c < 0x20) {
            const bool letter = (rules.short_forms & control_bit(static_cast<char>(c))) != 0;
            // A control with no short form under HexForm::none stays raw in the run, which is what
            // kListEscapes relies on.
            if (!letter && !hex) continue;
            out.append(text.data() + run, i - run);
            run = i + 1;
            if (letter) {
                out.push_back('\\');
                out.push_back(short_form(c));
            } else {
                append_hex(out, c, rules.other_controls);
            }
        } else if (c == '"' || c == '\\') {
            if (!rules.quote_and_backslash) continue;
            out.append(text.data() + run, i - run);
            run = i + 1;
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == 0x7F) {
            if (!rules.del || !hex) continue;
            out.append(text.data() + run, i - run);
            run = i + 1;
            append_hex(out, c, rules.other_controls);
        } else {  // 0xC2, the lead byte of a C1 control
            // With HexForm::none, or a 0xC2 not followed by 80..9F, both bytes stay raw.
            if (!rules.c1 || !hex || !is_c1_at(text, i)) continue;
            out.append(text.data() + run, i - run);
            run = i + 2;
            append_hex(out, static_cast<unsigned char>(text[i + 1]), rules.other_controls);
            ++i;
        }
    }
    // Flushes the last untouched run; when nothing was escaped, this one append copies the whole
    // text.
    out.append(text.data() + run, text.size() - run);
}

std::string escaped(std::string_view text, const EscapeRules& rules) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, rules);
    return out;
}

void append_quoted(std::string& out, std::string_view text, const EscapeRules& rules) {
    out.push_back('"');
    append_escaped(out, text, rules);
    out.push_back('"');
}

std::string quoted(std::string_view text, const EscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text, rules);
    return out;
}

std::string query_escape(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string length_tag(std::string_view text) {
    return length_tag(utf8::count_code_points(text));
}

std::string length_tag(size_t characters) {
    return "<" + std::to_string(characters) + " characters>";
}

}  // namespace mv
