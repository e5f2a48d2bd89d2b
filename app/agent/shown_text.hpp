// Texts from outside the agent as its diagnostic lines show them: another program's name (from its
// window) and a trigger (which a sync may have brought) keep to one line, whatever they hold.
#pragma once

#include <string>
#include <string_view>

#include "base/escape.hpp"
#include "platform/workspace.hpp"

namespace mvapp {

// A trigger in a line: its control characters escaped.
inline std::string shownTrigger(std::string_view trigger) {
    return mv::escaped(trigger, mv::kServerTextEscapes);
}

// An application's name in a line, "Unknown" when it has none.
inline std::string shownName(const platform::Application& app) {
    const std::string name = app.name();
    return name.empty() ? "Unknown" : mv::escaped(name, mv::kServerTextEscapes);
}

}  // namespace mvapp
