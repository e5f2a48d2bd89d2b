// Turns the small markdown subset of a snippet's documentation into a complete HTML page.
#pragma once

#include <QString>

namespace mvapp {

// The page for the documentation popover: a fixed head with the popover's style sheet, then the
// converted text. The text is not HTML-escaped: characters such as '<' and '&' pass unchanged.
QString markdownToHTML(const QString& markdown);

}  // namespace mvapp
