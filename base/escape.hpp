// Texts made fit for where they are written: a quoted literal in a diagnostic line, the agent's
// list of triggers, a JSON string for the store and the backend, a server's text in one line, a
// value in a query string, a secret text as its length.
//
// All but the last are one escaper: a backslash before what the reader cannot take as it is.
// They differ only in which characters they escape and how they spell a control character
// without a one-letter form, and each is one set of EscapeRules below; what they write is stored
// or compared by others, so each set keeps its exact bytes. Percent-encoding is another encoding
// altogether (every byte outside a small set, as %XX in upper case, no backslash) and stands
// apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// How a control character without a one-letter form is written.
enum class HexForm : uint8_t {
    none,         // as it is
    braces,       // \u{1f}: lower-case digits, no leading zero
    four_digits,  // \u001f: four lower-case digits
};

// Bit `c` of a mask of control characters.
constexpr uint32_t control_bit(char c) {
    return uint32_t{1} << static_cast<unsigned char>(c);
}

struct EscapeRules {
    bool quote_and_backslash = true;  // '"' and '\' get a backslash
    // The controls written in their one-letter form (\0 \b \t \n \f \r), as control_bit()s.
    uint32_t short_forms = 0;
    HexForm other_controls = HexForm::none;  // every other C0 control
    bool del = false;                        // DEL (U+007F) too, in that form
    bool c1 = false;                         // the C1 controls (U+0080..U+009F) too, in that form
};

// A quoted literal in a diagnostic line: \0 \t \n \r, and \u{1f} for the other controls, DEL
// and the C1 controls included; every other character as it is.
inline constexpr EscapeRules kLiteralEscapes{
    true, control_bit('\0') | control_bit('\t') | control_bit('\n') | control_bit('\r'),
    HexForm::braces, true, true};
// The triggers as the agent lists them: \0 \t \n \r only, every other control as it is.
inline constexpr EscapeRules kListEscapes{
    true, control_bit('\0') | control_bit('\t') | control_bit('\n') | control_bit('\r'),
    HexForm::none, false, false};
// JSON (RFC 8259): \b \t \n \f \r, and \u001f for the other C0 controls; DEL, the C1 controls
// and every other character as they are.
inline constexpr EscapeRules kJsonEscapes{true,
                                          control_bit('\b') | control_bit('\t') |
                                              control_bit('\n') | control_bit('\f') |
                                              control_bit('\r'),
                                          HexForm::four_digits, false, false};
// A server's text in a line, not quoted: quotes and backslashes as they are; \t \n \r, and
// \u001f for the other C0 controls and DEL.
inline constexpr EscapeRules kServerTextEscapes{
    false, control_bit('\t') | control_bit('\n') | control_bit('\r'), HexForm::four_digits, true,
    false};

// Appends `text` escaped by `rules`. Works on bytes: non-ASCII and ill-formed UTF-8 pass as they
// are (a C1 control is the two bytes C2 80..C2 9F).
void append_escaped(std::string& out, std::string_view text, const EscapeRules& rules);
// `text` escaped by `rules`, without quotes.
std::string escaped(std::string_view text, const EscapeRules& rules);
// Text from outside (a server's keys and values, another program's window name, a synced
// trigger) as a diagnostic line quotes it: escaped as a server's text, so the line stays one line.
inline std::string one_line(std::string_view text) {
    return escaped(text, kServerTextEscapes);
}
// The same in double quotes.
void append_quoted(std::string& out, std::string_view text, const EscapeRules& rules);
// `text` in double quotes, escaped by `rules`; by default as a literal for diagnostic lines and
// error messages.
std::string quoted(std::string_view text, const EscapeRules& rules = kLiteralEscapes);

// Percent-encodes a value for a query string: every byte except A-Z a-z 0-9 - . _ ~ as %XX.
std::string query_escape(std::string_view value);

// "<N characters>": how a secret text (a copied or pasted text, a snippet's body or
// documentation) appears in a diagnostic line, in the core and in the application alike. N
// counts code points, each ill-formed UTF-8 subpart as one.
std::string length_tag(std::string_view text);
// The same tag for a text known only by its length.
std::string length_tag(size_t characters);

}  // namespace mv
