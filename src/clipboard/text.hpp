// Copied text as the history keeps it, and how it appears in diagnostic lines.
#pragma once

#include <string>
#include <string_view>

namespace mv::clipboard {

// Valid UTF-8 unchanged (NUL bytes included); otherwise every ill-formed sequence is replaced by
// U+FFFD, so the stored text can always be written as JSON.
std::string to_valid_utf8(std::string_view bytes);

// The number of characters (code points) of valid UTF-8 text.
size_t count_characters(std::string_view utf8);

// "<N characters>": copied text never appears in a line, only its length.
std::string length_tag(std::string_view utf8);

}  // namespace mv::clipboard
