// UTF-8 as the core, the platform and the application check, repair and walk it, by one rule.
//
// Well-formed: every character is the shortest encoding of a Unicode scalar value (no surrogates
// U+D800..U+DFFF, nothing above U+10FFFF). Anything else is cut into maximal ill-formed subparts:
// the longest start of a sequence that could still have become well-formed, or else a single
// byte. Each subpart stands for one U+FFFD, as Unicode recommends and as the WHATWG decoder and
// Qt's QString::fromUtf8 do: "\xE2\x82" cut short is one, "\xF0\x80\x80" is three.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mv::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at the front of a text: its code point and how many bytes it takes. An ill-formed
// subpart gives U+FFFD, the subpart's size and well_formed false.
struct Character {
    char32_t code_point = 0;
    size_t size = 0;
    bool well_formed = false;
};
// `bytes` must not be empty.
Character first_character(std::string_view bytes);

bool is_valid(std::string_view bytes);
// Valid text unchanged (NUL bytes included); otherwise each ill-formed subpart becomes U+FFFD.
std::string repaired(std::string_view bytes);
// The number of code points of repaired(bytes).
size_t count_code_points(std::string_view bytes);

// Appends the UTF-8 form of `c`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append(std::string& out, char32_t c);

// The greatest position <= `position` that cuts no character (nor ill-formed subpart) in two.
size_t cut_position(std::string_view bytes, size_t position);

}  // namespace mv::utf8
