/*
 * Converts selection text between ISO 8859-1 and UTF-8: each Latin-1 byte becomes the code point
 * of the same value, and the reverse reads one UTF-8 character at a time.
 */
#include "text.hpp"

#include "base/utf8.hpp"

namespace platform::x11 {

std::string latin1ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) mv::utf8::append(out, static_cast<unsigned char>(c));
    return out;
}

std::string utf8ToLatin1(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const mv::utf8::Character c = mv::utf8::first_character(std::string_view(utf8).substr(i));
        // For example, é (U+00E9) becomes the byte 0xE9, while € (U+20AC) becomes '?'.
        out += c.well_formed && c.code_point <= 0xFF ? static_cast<char>(c.code_point) : '?';
        i += c.size;
    }
    return out;
}

}  // namespace platform::x11
