// User-perceived characters (grapheme clusters): how the trigger buffer, the paste round and the
// password rule count characters. Qt's boundary finder draws the lines, so this lives here on
// QtCore rather than in base/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mvapp {

// The user-perceived characters of a UTF-8 text, each as UTF-8, in canonical composed form.
std::vector<std::string> graphemes(std::string_view text);

}  // namespace mvapp
