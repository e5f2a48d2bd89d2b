// The default snippet document built into the library.
#pragma once

#include <string_view>

namespace mv {

// The JSON array of the default snippets, as written in default_templates.json.
std::string_view default_templates();

}  // namespace mv
