// The documentation page: the fixed head, the ten rewriting rules and the paragraph split.
#include "markdown.hpp"

#include <gtest/gtest.h>

#include <QString>

namespace {

using mvapp::markdownToHTML;

// The exact text markdownToHTML writes before every body, compared byte for byte, including the
// four spaces after the body tag; any change to the page's style sheet or indentation has to be
// copied here, or every test in this file fails.
const char* const kHead = R"(<!DOCTYPE html>
<html>
<head>
    <meta charset="UTF-8">
    <style>
        body {
            font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Helvetica, Arial, sans-serif;
            font-size: 14px;
            line-height: 1.6;
            color: rgba(255, 255, 255, 0.9);
            padding: 15px;
            margin: 0;
            background: transparent;
        }
        h1 {
            font-size: 24px;
            font-weight: 700;
            margin: 10px 0;
            color: #fff;
        }
        h2 {
            font-size: 20px;
            font-weight: 600;
            margin: 10px 0;
            color: #fff;
        }
        h3 {
            font-size: 16px;
            font-weight: 600;
            margin: 8px 0;
            color: rgba(255, 255, 255, 0.95);
        }
        p {
            margin: 8px 0;
        }
        strong {
            font-weight: 600;
            color: #fff;
        }
        em {
            font-style: italic;
        }
        code {
            font-family: 'SF Mono', Monaco, 'Courier New', monospace;
            font-size: 12px;
            background: rgba(255, 255, 255, 0.1);
            padding: 2px 6px;
            border-radius: 4px;
            color: #ffa500;
        }
        pre {
            background: rgba(0, 0, 0, 0.3);
            padding: 12px;
            border-radius: 8px;
            overflow-x: auto;
            margin: 10px 0;
        }
        pre code {
            background: none;
            padding: 0;
            color: rgba(255, 255, 255, 0.9);
        }
        ul {
            padding-left: 25px;
            margin: 8px 0;
        }
        li {
            margin: 4px 0;
        }
        a {
            color: #58a6ff;
            text-decoration: none;
        }
        a:hover {
            text-decoration: underline;
        }
    </style>
</head>
<body>
    )";

// What every page ends with after its body; body() strips it together with kHead.
const char* const kTail = "\n</body>\n</html>";

// The one test that checks the whole page: a single plain line becomes one paragraph between the
// fixed head and tail.
TEST(MarkdownPage, WholePageIsHeadThenBodyThenClosingTags) {
    const QString page = markdownToHTML(QStringLiteral("Hello"));
    EXPECT_EQ(page.toStdString(), std::string(kHead) + "<p>Hello</p>" + kTail);
}

// The body between the fixed head and the closing lines.
std::string body(const QString& markdown) {
    // Splits the page into head, body and tail, so each rule case below only has to state its
    // body.
    const std::string page = markdownToHTML(markdown).toStdString();
    const std::string head(kHead), tail(kTail);
    // The size check comes before the tail comparison, and || stops at the first failure, so
    // compare never gets a start position beyond the end of a page shorter than head and tail
    // together.
    if (page.compare(0, head.size(), head) != 0 || page.size() < head.size() + tail.size() ||
        page.compare(page.size() - tail.size(), tail.size(), tail) != 0) {
        // Returning the whole page makes the EXPECT_EQ in Converts fail as well and print the page
        // it got.
        ADD_FAILURE() << "page does not have the fixed head and tail:\n" << page;
        return page;
    }
    // Example: for "Hello" the page is kHead + "<p>Hello</p>" + kTail, so this returns
    // "<p>Hello</p>".
    return page.substr(head.size(), page.size() - head.size() - tail.size());
}

// One rule case: a label that names the test, the Markdown input and the body expected for it.
struct Case {
    const char* what;
    QString markdown;
    std::string html;
};

// GoogleTest prints a failing parameter with this overload, so a failure shows the label instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class MarkdownBody : public testing::TestWithParam<Case> {};

// Each Case becomes its own test, so one broken rule fails alone.
TEST_P(MarkdownBody, Converts) {
    EXPECT_EQ(body(GetParam().markdown), GetParam().html);
}

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The cases pin the converter's quirks as they are, for example no escaping of & and <, and
// paragraph tags wrapped around headings and fenced blocks; a change to the converter that fixes
// one of them has to change its case here.
INSTANTIATE_TEST_SUITE_P(
    Rules, MarkdownBody,
    testing::Values(
        Case{"h1", q("# Title"), "<h1>Title</h1>"}, Case{"h2", q("## Title"), "<h2>Title</h2>"},
        Case{"h3", q("### Title"), "<h3>Title</h3>"},
        Case{"four hashes are text", q("#### Deep"), "<p>#### Deep</p>"},
        Case{"hash without space is text", q("#Tag"), "<p>#Tag</p>"},
        Case{"heading then text in one piece", q("# Title\nbody"), "<h1>Title</h1>\nbody"},
        Case{"strong and em in one paragraph", q("Some **bold** and *soft* text"),
             "<p>Some <strong>bold</strong> and <em>soft</em> text</p>"},
        Case{"two list lines are two lists", q("- one\n- two"),
             "<ul><li>one</li></ul>\n<ul><li>two</li></ul>"},
        Case{"asterisk list line", q("* item"), "<ul><li>item</li></ul>"},
        Case{"second asterisk makes emphasis first", q("* item *x"), "<p><em> item </em>x</p>"},
        Case{"link", q("See [the docs](https://example.com/a?b=1) now"),
             "<p>See <a href=\"https://example.com/a?b=1\">the docs</a> now</p>"},
        Case{"fenced block keeps its line feeds", q("```\ngit push\n```"),
             "<pre><code>\ngit push\n</code></pre>"},
        Case{"inline code", q("Run `git status` first"),
             "<p>Run <code>git status</code> first</p>"},
        Case{"bold across lines stays text", q("**a\nb**"), "<p>**a\nb**</p>"},
        Case{"code across lines stays text", q("`a\nb`"), "<p>`a\nb`</p>"},
        Case{"two paragraphs", q("First\n\nSecond"), "<p>First</p>\n<p>Second</p>"},
        Case{"three line feeds wrap the heading too", q("Para\n\n\n# Head"),
             "<p>Para</p>\n<p>\n<h1>Head</h1></p>"},
        Case{"empty pieces become empty paragraphs", q("a\n\n\n\nb"),
             "<p>a</p>\n<p></p>\n<p>b</p>"},
        Case{"empty text", q(""), "<p></p>"},
        Case{"no escaping", q("a & b < c > d"), "<p>a & b < c > d</p>"},
        Case{"fenced block with an empty line is split", q("```\na\n\nb\n```"),
             "<pre><code>\na\n<p>b\n</code></pre></p>"},
        Case{"heading inside a fence is still a heading", q("```\n# x\n```"),
             "<pre><code>\n<h1>x</h1>\n</code></pre>"},
        // Every Unicode line end ends a line: '.' never crosses it and '^' starts after it.
        Case{"carriage return ends the heading", q("# Title\r\nbody"), "<h1>Title</h1>\r\nbody"},
        Case{"line separator starts a line", q("# A\u2028# B"), "<h1>A</h1>\u2028<h1>B</h1>"},
        Case{"paragraph separator stops bold", q("**a\u2029b**"), "<p>**a\u2029b**</p>"},
        Case{"form feed stops emphasis", q("*a\fb*"), "<p>*a\fb*</p>"},
        Case{"non-ASCII text", q("# Café ☕\n\n**naïve**"),
             "<h1>Café ☕</h1>\n<p><strong>naïve</strong></p>"}),
    [](const testing::TestParamInfo<Case>& info) {
        // Builds the test name from the label: each character that is not a letter or digit
        // becomes '_', so "two paragraphs" gives "two_paragraphs"; two labels that map to the same
        // name would clash, which GoogleTest rejects.
        std::string name;
        // The cast to unsigned char keeps std::isalnum defined for the bytes of non-ASCII labels.
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
