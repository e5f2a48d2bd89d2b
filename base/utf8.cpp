#include "base/utf8.hpp"

#include <cstdint>

namespace mv::utf8 {

Character first_character(std::string_view bytes) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    if (lead < 0x80) return {lead, 1, true};
    size_t size = 0;
    char32_t c = 0;
    // The range of the second byte; it is narrower after some leads, which rules out overlong
    // forms, surrogates and values above U+10FFFF as soon as the second byte is seen.
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};  // 0x80..0xC1, 0xF5..0xFF never start one
    }
    for (size_t k = 1; k < size; ++k) {
        if (k >= bytes.size()) return {kReplacementCharacter, k, false};
        const auto b = static_cast<uint8_t>(bytes[k]);
        if (b < low || b > high) return {kReplacementCharacter, k, false};
        c = (c << 6) | (b & 0x3F);
        low = 0x80, high = 0xBF;
    }
    return {c, size, true};
}

bool is_valid(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Character c = first_character(bytes.substr(i));
        if (!c.well_formed) return false;
        i += c.size;
    }
    return true;
}

std::string repaired(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t i = 0;
    while (i < bytes.size()) {
        const Character c = first_character(bytes.substr(i));
        if (c.well_formed) {
            out.append(bytes.substr(i, c.size));
        } else {
            append(out, kReplacementCharacter);
        }
        i += c.size;
    }
    return out;
}

size_t count_code_points(std::string_view bytes) {
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); ++count) {
        i += static_cast<uint8_t>(bytes[i]) < 0x80 ? 1 : first_character(bytes.substr(i)).size;
    }
    return count;
}

void append(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t cut_position(std::string_view bytes, size_t position) {
    if (position >= bytes.size()) return bytes.size();
    // A character or subpart is at most four bytes long and starts with a byte that is not a
    // continuation byte (10xxxxxx); a stray continuation byte is a subpart of its own.
    for (size_t back = 1; back <= 3 && back <= position; ++back) {
        const size_t start = position - back;
        if ((static_cast<uint8_t>(bytes[start]) & 0xC0) == 0x80) continue;
        const Character c = first_character(bytes.substr(start));
        return start + c.size > position ? start : position;
    }
    return position;
}

}  // namespace mv::utf8
