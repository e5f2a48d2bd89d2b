// Copied text as the history keeps it, and how it appears in diagnostic lines.
#pragma once

#include <string>
#include <string_view>

#include "lib/core_types.hpp"

namespace mv::clipboard {

// Valid UTF-8 unchanged (NUL bytes included); otherwise every ill-formed sequence is replaced by
// U+FFFD, so the stored text can always be written as JSON.
std::string to_valid_utf8(std::string_view bytes);

// Copied text appears in a line only as its length: length_tag (lib/core_types.hpp).
using mv::length_tag;

}  // namespace mv::clipboard
