// A text as a quoted literal for diagnostic lines and error messages.
#pragma once

#include <string>
#include <string_view>

namespace mv {

// In double quotes; quotes, backslashes and control characters escaped (\n, \r, \t, \0, and
// \u{1f} for the others, C1 controls included), every other character as it is.
std::string quoted(std::string_view s);

}  // namespace mv
