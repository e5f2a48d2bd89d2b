// Standard Base64 ("A-Z a-z 0-9 + /", padded with "=") for icon bytes in JSON.
#pragma once

#include <string>
#include <string_view>

namespace mv::clipboard {

std::string base64_encode(std::string_view bytes);

}  // namespace mv::clipboard
