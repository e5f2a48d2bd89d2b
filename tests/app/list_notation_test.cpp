// The triggers as the agent prints them in a line and shows them in the permission alert.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "agent/app_delegate.hpp"

namespace {

struct NotationCase {
    const char* name;
    std::vector<std::string> texts;
    std::string shown;
};

void PrintTo(const NotationCase& c, std::ostream* os) {
    *os << c.name;
}

class ListNotation : public ::testing::TestWithParam<NotationCase> {};

TEST_P(ListNotation, QuotesEachTextAndEscapesOnlyItsOwnSet) {
    EXPECT_EQ(mvapp::listNotation(GetParam().texts), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ListNotation,
    ::testing::Values(
        NotationCase{"empty_list", {}, "[]"},
        NotationCase{"triggers", {":clip", ":git", ""}, R"([":clip", ":git", ""])"},
        NotationCase{"quotes_and_backslash", {R"(say "hi" \ /)"}, R"(["say \"hi\" \\ /"])"},
        NotationCase{"short_controls", {std::string("a\nb\rc\td\0e", 9)}, R"(["a\nb\rc\td\0e"])"},
        // Other controls, DEL, C1 controls, non-ASCII and ill-formed bytes stay as they are.
        NotationCase{
            "everything_else",
            {"\x01\x08\x0c\x1b\x1f\x7f|\xC2\x80\xC2\x9F|\xC3\xA9\xF0\x9F\x98\x80|\xFF\xE2\x82"},
            "[\"\x01\x08\x0c\x1b\x1f\x7f|\xC2\x80\xC2\x9F|\xC3\xA9\xF0\x9F\x98\x80|\xFF"
            "\xE2\x82\"]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
