// What the end-to-end tests of the built agent share: its database reached through the core's C
// interface before it starts, its start-up, and window geometry read with xdotool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "x_session.hpp"

struct CoreHandle;

namespace mvtest {

// One user snippet as a test adds it.
// Every member has an initializer, so a designated initializer may leave any out (GCC warns of
// one without).
struct Snippet {
    std::string id{};
    std::string placeholder{};
    std::string name{};
    std::string description{};
    std::string body{};
    std::string doc{};
    std::string group = "Tests";
};

// The agent's store, as any other program reaches it.
class SnippetStore {
  public:
    explicit SnippetStore(const std::filesystem::path& path);
    ~SnippetStore();
    SnippetStore(const SnippetStore&) = delete;
    SnippetStore& operator=(const SnippetStore&) = delete;
    bool ok() const { return handle_ != nullptr; }

    bool add(const Snippet& snippet);
    bool setShown(const std::string& id, int64_t when);
    // The snippets of a trigger, most recently used first (null when the answer is not JSON).
    nlohmann::json byTrigger(const std::string& placeholder);

  private:
    CoreHandle* handle_;
};

// Where the agent of this session keeps its database (the folder is made here).
std::filesystem::path agentDatabasePath(const XSession& session);

// True once the agent's log shows the end of its start-up: the key tap runs and the triggers
// were read.
bool agentStarted(const XSession& session);

// "KEY=value" lines of `xdotool getwindowgeometry --shell` for one window id.
std::map<std::string, int> windowGeometry(const XSession& session, const std::string& id);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible windows that `xdotool search --onlyvisible <how...>` finds, with their geometry;
// windows without a size are left out.
std::vector<std::pair<std::string, Geometry>> visibleWindows(const XSession& session,
                                                             const std::vector<std::string>& how);

// Where a window's client area is on the screen (xwininfo's absolute corner: xdotool's position
// counts the window manager's frame twice).
Geometry clientArea(const XSession& session, const std::string& id);

// Moves the pointer to a point of the screen and clicks the first button there.
bool clickAt(const XSession& session, int x, int y);

// Clicks the agent's status icon (in a tray of the session) until its menu shows; the menu's
// place on the screen, or nullopt when the icon or the menu did not appear.
std::optional<Geometry> openStatusMenu(const XSession& session);

}  // namespace mvtest
