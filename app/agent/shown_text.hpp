// Another program's name (from its window) as the agent's diagnostic lines show it: on one line,
// whatever it holds.
#pragma once

#include <string>

#include "base/escape.hpp"
#include "platform/workspace.hpp"

namespace mvapp {

// An application's name in a line, "Unknown" when it has none.
inline std::string shownName(const platform::Application& app) {
    const std::string name = app.name();
    return name.empty() ? "Unknown" : mv::one_line(name);
}

}  // namespace mvapp
