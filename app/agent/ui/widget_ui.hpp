// The agent's windows on Qt Widgets: the status icon and its menu, alerts as message boxes, the
// interim snippet overlay and the editor window. They draw and forward; the decisions are the
// AppDelegate's.
#pragma once

#include "agent/agent_ui.hpp"

namespace mvapp {

// Every window factory of the agent, made with Qt Widgets. Needs a QApplication.
AgentUi makeWidgetUi();

}  // namespace mvapp
