// Every way the core escapes a text, on the same inputs: a quoted literal for diagnostic lines,
// a JSON string for the store and the backend, a server's text made fit for one line, and a
// query-string value. What they write is stored or compared by others, so it is pinned byte for
// byte.
#include "base/escape.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lib/template.hpp"
#include "supabase_auth/http_client.hpp"

namespace {

// One input text and the exact bytes each of the four escapers must write for it. The name only
// labels the case; it takes no part in the checks.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string quoted;
    std::string json;
    std::string server_text;
    std::string query;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Printing
// only the name keeps raw control and invalid bytes out of test names and failure messages.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

// Bytes that printable_error_text writes in place of text that is not valid UTF-8. In the
// invalid_utf8 case, the pair \xC0\xAF gives two of them, so four groups yield five.
const std::string kReplacement = "\xEF\xBF\xBD";

class Escapers : public ::testing::TestWithParam<EscapeCase> {};

// Each escaper is checked separately on the same text, so a failure shows which form differs. For
// "short_controls", quoted and json both write \n, \r and \t inside quotes, server_text writes
// them without quotes, and query writes %0A, %0D and %09.
TEST_P(Escapers, WriteTheirOwnForm) {
    const auto& c = GetParam();
    EXPECT_EQ(mv::quoted(c.text), c.quoted);
    EXPECT_EQ(mv::json_string(c.text), c.json);
    EXPECT_EQ(mv::backend::printable_error_text(c.text), c.server_text);
    EXPECT_EQ(mv::query_escape(c.text), c.query);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escapers,
    ::testing::Values(
        EscapeCase{"empty", "", R"("")", R"("")", "", ""},
        EscapeCase{"plain", "abc-09_~.", R"("abc-09_~.")", R"("abc-09_~.")", "abc-09_~.",
                   "abc-09_~."},
        EscapeCase{"quotes_and_backslash", R"(say "hi" \ /)", R"("say \"hi\" \\ /")",
                   R"("say \"hi\" \\ /")", R"(say "hi" \ /)", "say%20%22hi%22%20%5C%20%2F"},
        EscapeCase{"short_controls", "a\nb\rc\td", R"("a\nb\rc\td")", R"("a\nb\rc\td")",
                   R"(a\nb\rc\td)", "a%0Ab%0Dc%09d"},
        EscapeCase{"nul", std::string("a\0b", 3), R"("a\0b")", R"("a\u0000b")", R"(a\u0000b)",
                   "a%00b"},
        EscapeCase{"other_c0", "\x01\x08\x0c\x0b\x1b\x1f", R"("\u{1}\u{8}\u{c}\u{b}\u{1b}\u{1f}")",
                   R"("\u0001\b\f\u000b\u001b\u001f")", R"(\u0001\u0008\u000c\u000b\u001b\u001f)",
                   "%01%08%0C%0B%1B%1F"},
        EscapeCase{"del", "a\x7f", R"("a\u{7f}")", "\"a\x7f\"", R"(a\u007f)", "a%7F"},
        EscapeCase{"c1_controls", "\xC2\x80|\xC2\x85|\xC2\x9F|\xC2\xA0",
                   R"("\u{80}|\u{85}|\u{9f}|)"
                   "\xC2\xA0\"",
                   "\"\xC2\x80|\xC2\x85|\xC2\x9F|\xC2\xA0\"", "\xC2\x80|\xC2\x85|\xC2\x9F|\xC2\xA0",
                   "%C2%80%7C%C2%85%7C%C2%9F%7C%C2%A0"},
        EscapeCase{"non_ascii", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                   "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
                   "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
                   "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "%C3%A9%20%E2%82%AC%20%F0%9F%98%80"},
        EscapeCase{"invalid_utf8", "\xFF|\xE2\x82|\xC0\xAF|\xC2", "\"\xFF|\xE2\x82|\xC0\xAF|\xC2\"",
                   "\"\xFF|\xE2\x82|\xC0\xAF|\xC2\"",
                   kReplacement + "|" + kReplacement + "|" + kReplacement + kReplacement + "|" +
                       kReplacement,
                   "%FF%7C%E2%82%7C%C0%AF%7C%C2"},
        EscapeCase{"c2_before_a_quote", "\xC2\"", "\"\xC2\\\"\"", "\"\xC2\\\"\"",
                   kReplacement + "\"", "%C2%22"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
