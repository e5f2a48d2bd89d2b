// Diagnostic lines: one line per event on standard output or standard error, flushed at once.
#pragma once

#include <string_view>

namespace mv::clipboard {

void out_line(std::string_view line);
void err_line(std::string_view line);

}  // namespace mv::clipboard
