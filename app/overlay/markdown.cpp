/*
 * Turns documentation markdown into an HTML page. An ordered table of regex substitutions runs
 * over the whole text. The result is split into pieces at blank lines, and each piece that does
 * not start with a heading, list or pre tag is wrapped in <p>. A constant head and closing tags
 * then frame the pieces. The order of the table matters wherever one pattern could also match
 * another's markup.
 */
#include "markdown.hpp"

#include <QRegularExpression>
#include <QStringList>
#include <array>

namespace {

// One substitution; the replacement refers to the pattern's capture groups as \1 and \2.
struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

// "(*ANY)" makes every Unicode line end (LF, CR, CRLF, VT, FF, NEL, LS, PS) a line end for '^',
// '$' and '.', as in the ICU engine the rules were first written for.
QRegularExpression anyNewline(const char* pattern) {
    // UseUnicodePropertiesOption makes classes such as \s match Unicode whitespace, not only
    // ASCII.
    return QRegularExpression(QStringLiteral("(*ANY)") + QString::fromUtf8(pattern),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// Bold must run before italic: on "**a**", the italic pattern alone would give "<em>*a</em>*".
// Fenced code must run before inline code, whose pattern would otherwise eat the backticks of
// "```". (?m) lets ^ and $ match at every line. A link such as "[t](u)" becomes <a href="u">t</a>.
const std::array<Rule, 10>& rules() {
    static const std::array<Rule, 10> table = {{
        {anyNewline(R"((?m)^### (.+)$)"), QStringLiteral("<h3>\\1</h3>")},
        {anyNewline(R"((?m)^## (.+)$)"), QStringLiteral("<h2>\\1</h2>")},
        {anyNewline(R"((?m)^# (.+)$)"), QStringLiteral("<h1>\\1</h1>")},
        {anyNewline(R"(\*\*(.+?)\*\*)"), QStringLiteral("<strong>\\1</strong>")},
        {anyNewline(R"(\*(.+?)\*)"), QStringLiteral("<em>\\1</em>")},
        {anyNewline(R"(```([\s\S]+?)```)"), QStringLiteral("<pre><code>\\1</code></pre>")},
        {anyNewline(R"(`(.+?)`)"), QStringLiteral("<code>\\1</code>")},
        {anyNewline(R"(\[(.+?)\]\((.+?)\))"), QStringLiteral("<a href=\"\\2\">\\1</a>")},
        {anyNewline(R"((?m)^[\*\-] (.+)$)"), QStringLiteral("<li>\\1</li>")},
        {anyNewline(R"((<li>.+</li>))"), QStringLiteral("<ul>\\1</ul>")},
    }};
    return table;
}

// Built once, through the static at its use. Each line is followed by a newline, and four trailing
// spaces indent the first converted piece inside <body>.
QString headText() {
    static const char* const lines[] = {
        "<!DOCTYPE html>",
        "<html>",
        "<head>",
        "    <meta charset=\"UTF-8\">",
        "    <style>",
        "        body {",
        ("            font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, "
         "Helvetica, Arial, sans-serif;"),
        "            font-size: 14px;",
        "            line-height: 1.6;",
        "            color: rgba(255, 255, 255, 0.9);",
        "            padding: 15px;",
        "            margin: 0;",
        "            background: transparent;",
        "        }",
        "        h1 {",
        "            font-size: 24px;",
        "            font-weight: 700;",
        "            margin: 10px 0;",
        "            color: #fff;",
        "        }",
        "        h2 {",
        "            font-size: 20px;",
        "            font-weight: 600;",
        "            margin: 10px 0;",
        "            color: #fff;",
        "        }",
        "        h3 {",
        "            font-size: 16px;",
        "            font-weight: 600;",
        "            margin: 8px 0;",
        "            color: rgba(255, 255, 255, 0.95);",
        "        }",
        "        p {",
        "            margin: 8px 0;",
        "        }",
        "        strong {",
        "            font-weight: 600;",
        "            color: #fff;",
        "        }",
        "        em {",
        "            font-style: italic;",
        "        }",
        "        code {",
        "            font-family: 'SF Mono', Monaco, 'Courier New', monospace;",
        "            font-size: 12px;",
        "            background: rgba(255, 255, 255, 0.1);",
        "            padding: 2px 6px;",
        "            border-radius: 4px;",
        "            color: #ffa500;",
        "        }",
        "        pre {",
        "            background: rgba(0, 0, 0, 0.3);",
        "            padding: 12px;",
        "            border-radius: 8px;",
        "            overflow-x: auto;",
        "            margin: 10px 0;",
        "        }",
        "        pre code {",
        "            background: none;",
        "            padding: 0;",
        "            color: rgba(255, 255, 255, 0.9);",
        "        }",
        "        ul {",
        "            padding-left: 25px;",
        "            margin: 8px 0;",
        "        }",
        "        li {",
        "            margin: 4px 0;",
        "        }",
        "        a {",
        "            color: #58a6ff;",
        "            text-decoration: none;",
        "        }",
        "        a:hover {",
        "            text-decoration: underline;",
        "        }",
        "    </style>",
        "</head>",
        "<body>",
    };
    QString head;
    for (const char* line : lines) {
        head += QString::fromUtf8(line);
        head += QLatin1Char('\n');
    }
    head += QStringLiteral("    ");
    return head;
}

// Only the start of a piece is looked at: a piece that begins with <h1>, <h2>, <h3>, <ul> or <pre>
// stays unwrapped even if plain text follows it.
bool isBlock(const QString& piece) {
    return piece.startsWith(QLatin1String("<h")) || piece.startsWith(QLatin1String("<ul")) ||
           piece.startsWith(QLatin1String("<pre"));
}

}  // namespace

namespace mvapp {

QString markdownToHTML(const QString& markdown) {
    QString text = markdown;
    for (const Rule& rule : rules()) text.replace(rule.pattern, rule.replacement);

    // Only exactly "\n\n" splits, and empty parts are kept: "a\n\n\n\nb" gives "a", "" and "b", so
    // the empty piece becomes "<p></p>". CRLF blank lines do not split.
    QStringList pieces = text.split(QStringLiteral("\n\n"), Qt::KeepEmptyParts);
    for (QString& piece : pieces) {
        if (!isBlock(piece)) piece = QStringLiteral("<p>") + piece + QStringLiteral("</p>");
    }

    static const QString head = headText();
    // Pieces are joined with single newlines, and the body and html elements are closed after
    // them.
    return head + pieces.join(QLatin1Char('\n')) + QStringLiteral("\n</body>\n</html>");
}

}  // namespace mvapp
