// Diagnostic lines of the core: one whole line per call, written and flushed at once so that lines
// from several threads never mix and stdout keeps its order with stderr.
#pragma once

#include <string_view>

namespace mv {

void print_line(std::string_view line);        // standard output
void print_error_line(std::string_view line);  // standard error

}  // namespace mv
