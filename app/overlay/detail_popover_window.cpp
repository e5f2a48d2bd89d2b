/*
 * Builds the documentation popover and the page it shows. The constructor makes a panel window
 * that takes no focus, holding a container widget with a text browser inside it. setup sizes both,
 * styles the browser and loads popoverHtml of the snippet's documentation, with popoverStyleSheet
 * set as the document's default style sheet. popoverHtml starts from markdownToHTML's page, strips
 * its style block and rewrites fenced code as one-cell tables, so Qt's rich-text engine gives them
 * padding and a background.
 */
#include "detail_popover_window.hpp"

#include <QPalette>
#include <QRegularExpression>
#include <QTextDocument>

#include "markdown.hpp"

namespace mvapp {

DetailPopoverWindow::DetailPopoverWindow(const QRect& frame)
    : PanelWindow(frame, Qt::WindowDoesNotAcceptFocus), container_(this), browser_(&container_) {
    // Focus is refused three ways: the window flag, showing without activation, and the widget's
    // policy. Showing the popover therefore never pulls the keyboard away from the overlay.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void DetailPopoverWindow::setup(const Template& snippet) {
    const int w = width();
    const int h = height();
    // The container is inset 20 pixels on each side, so the 500×400 popover leaves a 460×360 area,
    // which the browser fills from the container's origin.
    container_.setGeometry(20, 20, w - 40, h - 40);

    browser_.setGeometry(0, 0, w - 40, h - 40);
    setAccessibleName(QStringLiteral("Documentation"));
    browser_.setAccessibleName(QString::fromStdString(snippet.name));
    browser_.setFrameShape(QFrame::NoFrame);
    browser_.setFocusPolicy(Qt::NoFocus);
    // Links are inert: a click neither replaces the page nor opens an external browser.
    browser_.setOpenLinks(false);
    browser_.setOpenExternalLinks(false);
    browser_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent viewport and style sheet let the panel painted by the window show through
    // behind the text.
    browser_.viewport()->setAutoFillBackground(false);
    browser_.setStyleSheet(
        QStringLiteral("QTextBrowser { background: transparent; border: none; }") +
        panelScrollBarStyle());
    QPalette palette = browser_.palette();
    palette.setColor(QPalette::Text, QColor(255, 255, 255, 230));
    palette.setColor(QPalette::Link, QColor(0x58, 0xa6, 0xff));
    browser_.setPalette(palette);
    // The default style sheet is set before setHtml because Qt applies it only to HTML parsed
    // after it is set.
    browser_.document()->setDocumentMargin(6);
    browser_.document()->setDefaultStyleSheet(popoverStyleSheet());
    browser_.setHtml(popoverHtml(QString::fromStdString(snippet.doc)));
}

namespace {

// The page's style rules in the forms Qt's rich-text engine understands: no alpha colours on
// text, no padding or rounded corners outside table cells, and fonts that exist here.
const char* const kQtStyle = R"(
body { font-size: 14px; color: #e6e6e8; }
h1 { font-size: 24px; font-weight: 700; color: #ffffff; margin-top: 2px; margin-bottom: 10px; }
h2 { font-size: 20px; font-weight: 600; color: #ffffff; margin-top: 14px; margin-bottom: 8px; }
h3 { font-size: 16px; font-weight: 600; color: #f2f2f4; margin-top: 12px; margin-bottom: 6px; }
p { margin-top: 6px; margin-bottom: 6px; line-height: 140%; }
strong { font-weight: 600; color: #ffffff; }
em { font-style: italic; }
code { font-family: 'DejaVu Sans Mono', monospace; font-size: 12px; color: #ffa500;
       background-color: #33343a; }
pre { font-family: 'DejaVu Sans Mono', monospace; font-size: 12px; margin: 0; }
pre code { color: #e6e6e8; background-color: transparent; }
ul { margin-top: 8px; margin-bottom: 8px; margin-left: 4px; }
li { margin-top: 2px; margin-bottom: 2px; line-height: 140%; }
a { color: #58a6ff; text-decoration: none; }
)";

}  // namespace

QString popoverHtml(const QString& markdown) {
    QString page = markdownToHTML(markdown);
    // The page's own style sheet gives way to kQtStyle.
    static const QRegularExpression style(QStringLiteral("<style>[\\s\\S]*?</style>"));
    // The non-greedy match over [\s\S] spans newlines, and remove drops every match, so the head's
    // whole style block goes.
    page.remove(style);
    // A code block becomes a one-cell table: cells are what takes padding and a background.
    static const QRegularExpression block(
        QStringLiteral("<pre><code>\\n?([\\s\\S]*?)\\n?</code></pre>"));
    // The optional \n on each side drops the newline right after the opening fence and the one
    // before the closing fence. For example "<pre><code>\nx\n</code></pre>" becomes a cell holding
    // just "x".
    page.replace(
        block, QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" "
                              "cellpadding=\"10\" bgcolor=\"#121317\" style=\"margin-top: 8px; "
                              "margin-bottom: 8px;\"><tr><td><pre><code>\\1</code></pre></td></tr>"
                              "</table>"));
    return page;
}

QString popoverStyleSheet() {
    return QString::fromUtf8(kQtStyle);
}

}  // namespace mvapp
