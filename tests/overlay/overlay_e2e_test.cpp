// The built agent in a private X session: a trigger with several snippets opens the overlay, a
// search in its field narrows the list, and the picked snippet replaces the trigger in a Qt line
// edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "morvantellix_core.h"
#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

// The agent's store, reached through the core's C interface before the agent starts.
class Store {
  public:
    explicit Store(const fs::path& path) : handle_(create_app_state(path.c_str())) {}
    ~Store() { free_core_handle(handle_); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    bool ok() const { return handle_ != nullptr; }

    bool add(const std::string& id, const std::string& name, const std::string& description,
             const std::string& body, const std::string& doc, int64_t shown) {
        const nlohmann::ordered_json t = {{"id", id},
                                          {"user_id", ""},
                                          {"group_name", "Overlay"},
                                          {"name", name},
                                          {"placeholder", ":git"},
                                          {"prefix", ""},
                                          {"description", description},
                                          {"body", body},
                                          {"doc", doc},
                                          {"is_user", true},
                                          {"created_at", 0},
                                          {"shown_ts", 0},
                                          {"metadata", ""}};
        return save_template_db(handle_, t.dump().c_str()) &&
               update_shown_ts_db(handle_, id.c_str(), shown);
    }

  private:
    CoreHandle* handle_;
};

// "KEY=value" lines of xdotool's --shell output.
std::map<std::string, int> shellValues(const std::string& text) {
    std::map<std::string, int> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        try {
            values[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        } catch (const std::exception&) {
        }
    }
    return values;
}

TEST(Overlay, SearchNarrowsAndThePickReplacesTheTrigger) {
    mvtest::XSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    const fs::path db = session.home() / ".local/share/MorvantellixApp/templates.db";
    fs::create_directories(db.parent_path());
    {
        // Used "in the future", so they head the most-recently-used order, in this order; the
        // seeded ":git" snippets follow.
        const int64_t future = 4'000'000'000;
        Store store(db);
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store.add("OV-STATUS", "Status of the tree", "Changed files",
                              "git status --short", "# Status\n\nLists **changed** files.",
                              future));
        ASSERT_TRUE(store.add("OV-PUSH", "Push to origin", "Send the branch", "git push origin", "",
                              future - 1));
        ASSERT_TRUE(store.add("OV-LEASE", "Careful force", "Overwrite with push --force-with-lease",
                              "git push --force-with-lease", "", future - 2));
    }

    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    mvtest::Process agent = session.start({MV_AGENT_PATH});
    const auto log = [&] { return session.log("morvantellix"); };
    ASSERT_TRUE(
        waitUntil([&] { return log().find("✅ Event tap starting") != std::string::npos; }, 60s))
        << log();
    ASSERT_TRUE(waitUntil(
        [&] { return log().find("✅ Getting new placeholders: ") != std::string::npos; }, 60s))
        << log();

    ASSERT_TRUE(session.type(":git"));
    ASSERT_TRUE(waitUntil([&] { return session.activeWindowPid() == agent.pid(); }, 30s)) << log();
    // The first row has documentation: its popover (500 by 400) opens beside the overlay.
    const auto popoverShown = [&] {
        const auto found = session.run(
            {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(agent.pid()), ""});
        std::istringstream ids(found.output);
        for (std::string id; std::getline(ids, id);) {
            const auto g =
                shellValues(session.run({"xdotool", "getwindowgeometry", "--shell", id}).output);
            if (g.count("WIDTH") && g.at("WIDTH") == 500 && g.at("HEIGHT") == 400) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(popoverShown, 30s)) << log();

    // The overlay (600 by 400) keeps the keyboard; the popover never takes it.
    const auto geometry = shellValues(
        session.run({"xdotool", "getactivewindow", "getwindowgeometry", "--shell"}).output);
    ASSERT_TRUE(geometry.count("X") && geometry.count("Y") && geometry.count("WIDTH")) << log();
    EXPECT_EQ(geometry.at("WIDTH"), 600);
    EXPECT_EQ(geometry.at("HEIGHT"), 400);

    // Click into the search field (16 from the left, 24 from the top, 32 high) and search.
    ASSERT_EQ(session
                  .run({"xdotool", "mousemove", std::to_string(geometry.at("X") + 300),
                        std::to_string(geometry.at("Y") + 40), "click", "1"})
                  .exitCode,
              0);
    ASSERT_TRUE(session.type("push"));
    // Narrowed to "Push to origin", "Careful force" (by its description) and the seeded
    // "Git push tags": Down moves to the second row.
    ASSERT_TRUE(session.key("Down"));
    ASSERT_TRUE(session.key("Return"));

    EXPECT_TRUE(target.waitForText("git push --force-with-lease", 30s)) << target.text() << "\n"
                                                                        << log();
    agent.stop();
}

}  // namespace
