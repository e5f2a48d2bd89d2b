// What the editor window gets from the agent, and the seam through which the clipboard and
// account screens come into it. main.cpp composes the panels; the editor knows none of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/scheduler.hpp"

class QWidget;

namespace mvapp {

struct EditorContext {
    Scheduler& scheduler;
    std::string dbPath;                     // the agent's templates.db
    std::function<void()> refreshTriggers;  // rebuilds the agent's trigger list now
};

// Makes a tab's panel. Called each time the tab is selected; the panel is destroyed when another
// tab is selected (or the window closes), so whatever the panel owns lives exactly that long.
using TabPanelFactory = std::function<std::unique_ptr<QWidget>(const EditorContext&)>;

// Runs each time the editor window is shown. `view` is the window's root view: objects parented
// to it go with the window.
using EditorShownHook = std::function<void(QWidget& view, const EditorContext&)>;

struct EditorTabPanels {
    TabPanelFactory clipboard;  // empty: the tab shows an empty panel
    TabPanelFactory account;
    EditorShownHook onShown;  // may be empty
};

}  // namespace mvapp
