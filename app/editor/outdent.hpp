// Shift+Tab in the snippet editors: what one level of outdent removes before the caret.
// Positions and lengths are UTF-16 code units, as QString counts them.
#pragma once

#include <QString>
#include <optional>

namespace mvapp {

struct TextRange {
    int location = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// The range to delete for the selection (location, length) of `text`: the selection itself when
// it is not empty; else one tab just before the caret; else up to four spaces (U+0020) just
// before it, stopping at the first other character. nullopt when nothing is to be removed.
std::optional<TextRange> outdentRange(const QString& text, TextRange selection);

}  // namespace mvapp
