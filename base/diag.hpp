// The diagnostic lines of the core and the platform: the one way they reach standard output and
// standard error. Each call writes one whole line (text and line break) in a single write under
// one lock and flushes it, so lines from several threads never mix and stdout keeps its order
// with stderr.
#pragma once

#include <string_view>

namespace mv {

void print_line(std::string_view line);        // standard output
void print_error_line(std::string_view line);  // standard error

}  // namespace mv
