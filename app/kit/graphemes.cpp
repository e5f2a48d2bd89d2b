/*
 * Splits UTF-8 text into user-perceived characters: the text is decoded, brought to composed form,
 * then cut at each grapheme boundary that Qt's finder reports.
 */
#include "kit/graphemes.hpp"

#include <QString>
#include <QTextBoundaryFinder>

namespace mvapp {

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    // Composed form turns, for example, an e followed by a combining accent into one code point,
    // so equal characters compare equal as strings.
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                          .normalized(QString::NormalizationForm_C);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) out.push_back(s.mid(start, end - start).toStdString());
        start = end;
    }
    return out;
}

}  // namespace mvapp
