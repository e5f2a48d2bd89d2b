/*
 * Lets end-to-end tests reach the agent's store and screen. SnippetStore opens the database
 * through the core's C functions, so a test can seed snippets and read them back. The free
 * functions read the agent's log and drive X windows by running xdotool and xwininfo in the
 * session. openStatusMenu builds on visibleWindows, windowGeometry and clickAt: it clicks the
 * agent's smallest window and waits for a new one to appear.
 */
#include "agent_run.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "morvantellix_core.h"

namespace fs = std::filesystem;

namespace mvtest {

// ok() is false when create_app_state gave no handle; the other members pass handle_ to the core
// as it is.
SnippetStore::SnippetStore(const fs::path& path) : handle_(create_app_state(path.c_str())) {}

SnippetStore::~SnippetStore() {
    free_core_handle(handle_);
}

bool SnippetStore::add(const Snippet& s) {
    // ordered_json keeps the keys in the order written here; fields a test does not set go as
    // empty strings, is_user true and zero times, so shown_ts stays 0 until setShown.
    const nlohmann::ordered_json t = {{"id", s.id},
                                      {"user_id", ""},
                                      {"group_name", s.group},
                                      {"name", s.name},
                                      {"placeholder", s.placeholder},
                                      {"prefix", ""},
                                      {"description", s.description},
                                      {"body", s.body},
                                      {"doc", s.doc},
                                      {"is_user", true},
                                      {"created_at", 0},
                                      {"shown_ts", 0},
                                      {"metadata", ""}};
    return save_template_db(handle_, t.dump().c_str());
}

bool SnippetStore::setShown(const std::string& id, int64_t when) {
    return update_shown_ts_db(handle_, id.c_str(), when);
}

nlohmann::json SnippetStore::byTrigger(const std::string& placeholder) {
    // The returned string belongs to the core: it is parsed first and only then released with
    // free_core_string; parsing with exceptions off means a malformed answer does not throw.
    char* text = get_templates_db(handle_, placeholder.c_str(), true);
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    free_core_string(text);
    return parsed;
}

fs::path agentDatabasePath(const XSession& session) {
    const fs::path path = session.home() / ".local/share/MorvantellixApp/templates.db";
    // The folder is made before the path is returned, so the core can create the file there before
    // the agent runs.
    fs::create_directories(path.parent_path());
    return path;
}

bool agentStarted(const XSession& session) {
    const std::string log = session.log("morvantellix");
    // Both markers may appear anywhere in the log, in either order; the first counts only with its
    // newline, so a half-written line does not pass.
    return log.find("✅ Event tap starting\n") != std::string::npos &&
           log.find("✅ Getting new placeholders: ") != std::string::npos;
}

std::map<std::string, int> windowGeometry(const XSession& session, const std::string& id) {
    std::map<std::string, int> values;
    std::istringstream lines(session.run({"xdotool", "getwindowgeometry", "--shell", id}).output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        try {
            // A line "X=120" gives values["X"] = 120; a value stoi cannot read is skipped, as is a
            // line without '='.
            values[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        } catch (const std::exception&) {
        }
    }
    return values;
}

std::vector<std::pair<std::string, Geometry>> visibleWindows(const XSession& session,
                                                             const std::vector<std::string>& how) {
    std::vector<std::pair<std::string, Geometry>> out;
    std::vector<std::string> argv = {"xdotool", "search", "--onlyvisible"};
    argv.insert(argv.end(), how.begin(), how.end());
    std::istringstream ids(session.run(argv).output);
    for (std::string id; std::getline(ids, id);) {
        // operator[] inserts 0 for a key xdotool did not print, so such a window gets no size and
        // is dropped below.
        auto v = windowGeometry(session, id);
        const Geometry g{v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
        if (g.width > 0 && g.height > 0) out.emplace_back(id, g);
    }
    return out;
}

Geometry clientArea(const XSession& session, const std::string& id) {
    Geometry g;
    std::istringstream lines(session.run({"xwininfo", "-id", id}).output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        // For "  Width: 300" the key contains "Width" and atoi reads 300 past the spaces;
        // unmatched fields stay 0.
        const int value = std::atoi(line.c_str() + colon + 1);
        if (key.find("Absolute upper-left X") != std::string::npos) g.x = value;
        if (key.find("Absolute upper-left Y") != std::string::npos) g.y = value;
        if (key.find("Width") != std::string::npos) g.width = value;
        if (key.find("Height") != std::string::npos) g.height = value;
    }
    return g;
}

bool clickAt(const XSession& session, int x, int y) {
    return session
               .run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2",
                     "click", "1"})
               .exitCode == 0;
}

std::optional<Geometry> openStatusMenu(const XSession& session) {
    using Windows = std::vector<std::pair<std::string, Geometry>>;
    const auto agentWindows = [&] { return visibleWindows(session, {"--class", "morvantellix"}); };
    // The icon is the agent's smallest window (the editor may be open beside it).
    const auto smallest = [](const Windows& windows) {
        return std::min_element(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
            return a.second.width * a.second.height < b.second.width * b.second.height;
        });
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        Windows before;
        // before is refreshed on every poll, so it holds the windows just before the click; with
        // no agent window in 20 s the search ends without further rounds.
        if (!waitUntil([&] { return !(before = agentWindows()).empty(); },
                       std::chrono::seconds(20))) {
            return std::nullopt;
        }
        const Geometry icon = smallest(before)->second;
        // Clicks the icon's centre: an icon at (1800, 0) sized 24 by 24 is clicked at (1812, 12).
        clickAt(session, icon.x + icon.width / 2, icon.y + icon.height / 2);
        // The menu is the window that was not there before the click.
        std::optional<Geometry> menu;
        waitUntil(
            [&] {
                for (const auto& window : agentWindows()) {
                    const bool known =
                        std::any_of(before.begin(), before.end(),
                                    [&](const auto& w) { return w.first == window.first; });
                    // Any id absent from before counts as the menu; when several are new, the last
                    // one listed wins.
                    if (!known) menu = window.second;
                }
                return menu.has_value();
            },
            std::chrono::seconds(5));
        if (menu) return menu;
    }
    return std::nullopt;
}

}  // namespace mvtest
