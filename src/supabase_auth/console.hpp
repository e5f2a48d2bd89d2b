// The account and sync functions' diagnostic lines, written through the core's one line writer
// (base/diag.hpp).
#pragma once

#include <string_view>

#include "base/diag.hpp"

namespace mv::backend {

using mv::print_error_line;
using mv::print_line;

}  // namespace mv::backend
