// The one UTF-8 rule: well-formed text stays as it is, each maximal ill-formed subpart becomes one
// U+FFFD (the Unicode recommendation the WHATWG decoder follows).
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv::utf8 {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Code points of well-formed text, counted without the module: every byte that is not a
// continuation byte starts one.
size_t lead_bytes(const std::string& valid) {
    size_t n = 0;
    for (char c : valid) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Printable form of a byte string for failure messages.
std::string hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

struct Case {
    const char* what;
    std::string in;
    std::string repaired;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"empty", "", ""},
        {"ASCII with NUL bytes", std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"edges of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"U+FFFD itself", R, R},
        // Overlong forms: the lead (C0, C1) or the second byte already rules them out.
        {"overlong '/' in two bytes", "\xC0\xAF", times(2, R)},
        {"overlong C1", "\xC1\xBF", times(2, R)},
        {"overlong in three bytes", "\xE0\x80\xAF", times(3, R)},
        {"largest overlong in three bytes", "\xE0\x9F\xBF", times(3, R)},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", times(4, R)},
        {"largest overlong in four bytes", "\xF0\x8F\xBF\xBF", times(4, R)},
        {"overlong cut short", "\xF0\x80\x80", times(3, R)},
        // Surrogates.
        {"high surrogate U+D800", "\xED\xA0\x80", times(3, R)},
        {"low surrogate U+DFFF", "\xED\xBF\xBF", times(3, R)},
        {"surrogate pair in CESU-8", "\xED\xA0\xBD\xED\xB8\x80", times(6, R)},
        // Beyond U+10FFFF.
        {"U+110000", "\xF4\x90\x80\x80", times(4, R)},
        {"lead F5", "\xF5\x80\x80\x80", times(4, R)},
        {"lead F7", "\xF7\xBF\xBF\xBF", times(4, R)},
        {"old five-byte form", "\xF8\x88\x80\x80\x80", times(5, R)},
        {"old six-byte form", "\xFC\x84\x80\x80\x80\x80", times(6, R)},
        {"FE and FF",
         "a\xFE\xFF"
         "b",
         "a" + times(2, R) + "b"},
        // Cut short: the started part is one subpart, at the end and in the middle.
        {"two-byte lead at the end", "ok\xC3", "ok" + R},
        {"three bytes cut after two, at the end", "\xE2\x82", R},
        {"four bytes cut after three, at the end", "\xF0\x9F\x98", R},
        {"four bytes cut after two, at the end", "\xF0\x9F", R},
        {"U+10FFFF cut short", "\xF4\x8F\xBF", R},
        {"cut short in the middle", "a\xE2\x82z", "a" + R + "z"},
        {"cut short before a character", "\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
        {"cut short before another lead", "\xF0\x9F\x98\xF0\x9F\x98\x80", R + "\xF0\x9F\x98\x80"},
        {"E0 with a second byte out of range", "\xE0\x80", times(2, R)},
        // Stray continuation bytes: one each.
        {"one stray byte", "\x80", R},
        {"three stray bytes", "\x80\x80\xBF", times(3, R)},
        {"stray byte after a character", "\xC3\xA9\xA9", "\xC3\xA9" + R},
        // The example of the Unicode standard (chapter 3, U+FFFD substitution).
        {"Unicode's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + times(3, R) + "b" + R + "c" + times(2, R) + "d"},
    };
    return all;
}

TEST(Utf8, EachIllFormedSubpartBecomesOneReplacementCharacter) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + hex(c.in));
        EXPECT_EQ(hex(repaired(c.in)), hex(c.repaired));
        EXPECT_EQ(is_valid(c.in), c.in == c.repaired);
        EXPECT_TRUE(is_valid(c.repaired));
        EXPECT_EQ(count_code_points(c.in), lead_bytes(c.repaired));
    }
}

// Walking the text character by character gives the same parts as the repair, and a cut at
// cut_position never splits one: both halves repair to the whole's repair.
TEST(Utf8, CharactersAndCutsFollowTheSameSubparts) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + hex(c.in));
        std::string rebuilt;
        std::vector<size_t> starts;
        for (size_t i = 0; i < c.in.size();) {
            starts.push_back(i);
            const Character ch = first_character(std::string_view(c.in).substr(i));
            ASSERT_GE(ch.size, 1u);
            append(rebuilt, ch.code_point);
            i += ch.size;
        }
        starts.push_back(c.in.size());
        EXPECT_EQ(hex(rebuilt), hex(c.repaired));

        for (size_t p = 0; p <= c.in.size(); ++p) {
            size_t expected = 0;
            for (size_t s : starts)
                if (s <= p) expected = s;
            const size_t cut = cut_position(c.in, p);
            EXPECT_EQ(cut, expected) << "at " << p;
            EXPECT_EQ(hex(repaired(c.in.substr(0, cut)) + repaired(c.in.substr(cut))),
                      hex(c.repaired))
                << "at " << p;
        }
    }
    EXPECT_EQ(cut_position("abc", 10), 3u);
}

// The plain bit layout of `c` in `size` bytes, with no check: shortest or overlong forms,
// surrogates and values above U+10FFFF alike.
std::string bit_layout(char32_t c, int size) {
    static const unsigned lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    std::string out;
    if (size == 1) return std::string(1, static_cast<char>(c));
    out += static_cast<char>(lead[size] | (c >> (6 * (size - 1))));
    for (int k = size - 2; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    return out;
}

int shortest_size(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Every value up to 0x1FFFFF in its shortest layout, and every overlong layout one size longer:
// valid exactly for scalar values in their shortest form; anything else is one replacement per
// byte, since no byte of it can continue a well-formed start.
TEST(Utf8, EveryEncodableValueIsCheckedByTheScalarValueRule) {
    int failures = 0;
    const auto check = [&](char32_t c, int size) {
        const std::string bytes = bit_layout(c, size);
        const bool scalar = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        const bool valid = scalar && size == shortest_size(c);
        bool ok = is_valid(bytes) == valid;
        if (valid) {
            const Character ch = first_character(bytes);
            ok = ok && ch.well_formed && ch.code_point == c && ch.size == bytes.size();
            std::string encoded;
            append(encoded, c);
            ok = ok && encoded == bytes && repaired(bytes) == bytes;
        } else {
            ok = ok && repaired(bytes) == times(static_cast<int>(bytes.size()), R);
        }
        if (!ok && ++failures <= 10)
            ADD_FAILURE() << std::hex << "U+" << uint32_t{c} << " in " << size;
    };
    for (char32_t c = 0; c <= 0x1FFFFF; ++c) {
        check(c, shortest_size(c));
        if (shortest_size(c) < 4) check(c, shortest_size(c) + 1);
    }
    EXPECT_EQ(failures, 0);
}

TEST(Utf8, AppendWritesUnencodableValuesAsTheReplacementCharacter) {
    for (char32_t c :
         {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        std::string out = "x";
        append(out, c);
        EXPECT_EQ(out, "x" + R) << std::hex << uint32_t{c};
    }
}

}  // namespace
}  // namespace mv::utf8
