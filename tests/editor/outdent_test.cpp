// Shift+Tab's outdent on UTF-16 positions: the selection, one tab, or up to four spaces before
// the caret, never across another character.
#include "editor/outdent.hpp"

#include <gtest/gtest.h>

using mvapp::outdentRange;
using mvapp::TextRange;

TEST(Outdent, Table) {
    const struct {
        const char* label;
        QString text;
        TextRange selection;
        std::optional<TextRange> removed;
    } cases[] = {
        {"selection goes whatever it is", "ab cd", {1, 3}, TextRange{1, 3}},
        {"caret at the start", "    x", {0, 0}, std::nullopt},
        {"tab before the caret", "a\t", {2, 0}, TextRange{1, 1}},
        {"only one tab", "\t\t", {2, 0}, TextRange{1, 1}},
        {"six spaces: four", "ab      ", {8, 0}, TextRange{4, 4}},
        {"then the other two", "ab  ", {4, 0}, TextRange{2, 2}},
        {"then nothing", "ab", {2, 0}, std::nullopt},
        {"two spaces at the start", "  ", {2, 0}, TextRange{0, 2}},
        {"letter before the caret", "a    ", {1, 0}, std::nullopt},
        {"spaces then a tab stop at the tab", "\t  ", {3, 0}, TextRange{1, 2}},
        {"other blanks do not count", QStringLiteral("a\u00a0"), {2, 0}, std::nullopt},
        {"line break does not count", "a\n", {2, 0}, std::nullopt},
        // An emoji is two UTF-16 units; the spaces after it are counted from the caret.
        {"after an emoji", QStringLiteral("👍  "), {4, 0}, TextRange{2, 2}},
        {"emoji right before the caret", QStringLiteral("  👍"), {4, 0}, std::nullopt},
        // A combining mark is a unit of its own and not a space.
        {"after a combining mark", QStringLiteral("e\u0301 "), {3, 0}, TextRange{2, 1}},
        {"caret beyond the text", "ab", {5, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outdentRange(c.text, c.selection), c.removed) << c.label;
    }
}
