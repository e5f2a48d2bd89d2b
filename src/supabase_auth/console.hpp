// Diagnostic lines of the account and sync functions.
#pragma once

#include <string_view>

namespace mv::backend {

// Writes one line (text and a line break) and flushes.
void print_line(std::string_view text);
void print_error_line(std::string_view text);  // the same on standard error

}  // namespace mv::backend
