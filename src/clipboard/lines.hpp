// The clipboard's diagnostic lines, written through the core's one line writer (base/diag.hpp).
#pragma once

#include <string_view>

#include "base/diag.hpp"

namespace mv::clipboard {

inline void out_line(std::string_view line) {
    mv::print_line(line);
}
inline void err_line(std::string_view line) {
    mv::print_error_line(line);
}

}  // namespace mv::clipboard
