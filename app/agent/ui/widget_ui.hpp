// The agent's own windows on Qt Widgets: the status icon and its menu, alerts as message boxes.
// The overlays and the editor window come from their own libraries (see main.cpp). They draw and
// forward; the decisions are the AppDelegate's.
#pragma once

#include "kit/agent_ui.hpp"

namespace mvapp {

// The agent's window factories made with Qt Widgets, overlays and editor aside. Needs a
// QApplication.
AgentUi makeWidgetUi();

}  // namespace mvapp
