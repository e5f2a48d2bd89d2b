/*
 * Computes what one Shift+Tab outdent deletes: the selection when it is not empty, otherwise a tab
 * or a run of spaces ending at the caret.
 */
#include "editor/outdent.hpp"

#include <algorithm>

namespace mvapp {

std::optional<TextRange> outdentRange(const QString& text, TextRange selection) {
    if (selection.length > 0) return selection;
    const int caret = selection.location;
    if (caret <= 0 || caret > text.size()) return std::nullopt;
    if (text.at(caret - 1) == QLatin1Char('\t')) return TextRange{caret - 1, 1};
    int count = 0;
    // The scan stops at the text's start: a caret at 2 after "  " allows two spaces, giving the
    // range (0, 2).
    const int limit = std::min(caret, 4);
    while (count < limit && text.at(caret - 1 - count) == QLatin1Char(' ')) ++count;
    if (count == 0) return std::nullopt;
    return TextRange{caret - count, count};
}

}  // namespace mvapp
