#include "text.hpp"

#include <cstdint>

#include "lib/core_types.hpp"

namespace mv::clipboard {
namespace {

// The sequence starting at bytes[i]: its length when it is well-formed, otherwise 0 with
// *ill_formed set to the bytes of the longest prefix that could still have been well-formed (at
// least 1), so that one replacement character stands for each maximal ill-formed part.
size_t sequence_length(std::string_view bytes, size_t i, size_t* ill_formed) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    *ill_formed = 1;
    if (c < 0x80) return 1;
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    size_t k = 1;
    for (; k < len && i + k < bytes.size(); ++k) {
        const auto cc = static_cast<uint8_t>(bytes[i + k]);
        if (k == 1 ? (cc < lo || cc > hi) : (cc & 0xC0) != 0x80) break;
    }
    if (k == len) return len;
    *ill_formed = k;
    return 0;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    if (mv::valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t i = 0;
    while (i < bytes.size()) {
        size_t ill_formed = 1;
        const size_t len = sequence_length(bytes, i, &ill_formed);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            i += ill_formed;
        }
    }
    return out;
}

}  // namespace mv::clipboard
