// The built agent in a private X session: a trigger with several snippets opens the overlay, a
// search in its field narrows the list, and the picked snippet replaces the trigger in a Qt line
// edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "agent_run.hpp"
#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

TEST(Overlay, SearchNarrowsAndThePickReplacesTheTrigger) {
    mvtest::XSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    const fs::path db = mvtest::agentDatabasePath(session);
    {
        // Used "in the future", so they head the most-recently-used order, in this order; the
        // seeded ":git" snippets follow.
        const int64_t future = 4'000'000'000;
        mvtest::SnippetStore store(db);
        ASSERT_TRUE(store.ok());
        const auto add = [&](mvtest::Snippet s, int64_t shown) {
            s.placeholder = ":git";
            s.group = "Overlay";
            return store.add(s) && store.setShown(s.id, shown);
        };
        ASSERT_TRUE(add({.id = "OV-STATUS",
                         .name = "Status of the tree",
                         .description = "Changed files",
                         .body = "git status --short",
                         .doc = "# Status\n\nLists **changed** files."},
                        future));
        ASSERT_TRUE(add({.id = "OV-PUSH",
                         .name = "Push to origin",
                         .description = "Send the branch",
                         .body = "git push origin"},
                        future - 1));
        ASSERT_TRUE(add({.id = "OV-LEASE",
                         .name = "Careful force",
                         .description = "Overwrite with push --force-with-lease",
                         .body = "git push --force-with-lease"},
                        future - 2));
    }

    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    mvtest::Process agent = session.start({MV_AGENT_PATH});
    const auto log = [&] { return session.log("morvantellix"); };
    ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 60s)) << log();

    ASSERT_TRUE(session.type(":git"));
    ASSERT_TRUE(waitUntil([&] { return session.activeWindowPid() == agent.pid(); }, 30s)) << log();
    // The first row has documentation: its popover (500 by 400) opens beside the overlay.
    // Where it is, as "x,y"; empty while it is not shown.
    const auto popoverPlace = [&]() -> std::string {
        for (const auto& [id, g] :
             mvtest::visibleWindows(session, {"--pid", std::to_string(agent.pid()), ""}))
            if (g.width == 500 && g.height == 400)
                return std::to_string(g.x) + "," + std::to_string(g.y);
        return {};
    };
    const auto popoverShown = [&] { return !popoverPlace().empty(); };
    ASSERT_TRUE(waitUntil(popoverShown, 30s)) << log();

    // The overlay (600 by 400) keeps the keyboard; the popover never takes it.
    std::string active = session.run({"xdotool", "getactivewindow"}).output;
    while (!active.empty() && active.back() == '\n') active.pop_back();
    const auto geometry = mvtest::windowGeometry(session, active);
    ASSERT_TRUE(geometry.count("X") && geometry.count("Y") && geometry.count("WIDTH")) << log();
    EXPECT_EQ(geometry.at("WIDTH"), 600);
    EXPECT_EQ(geometry.at("HEIGHT"), 400);

    // Click into the search field (16 from the left, 24 from the top, 32 high) and search, once
    // no window covers the field there: a popover standing over it would take the click, and the
    // search would go to the overlay window instead of its field.
    ASSERT_EQ(session
                  .run({"xdotool", "mousemove", std::to_string(geometry.at("X") + 300),
                        std::to_string(geometry.at("Y") + 40)})
                  .exitCode,
              0);
    ASSERT_TRUE(waitUntil([&] { return session.pointerOver(std::stoul(active)); }, 30s))
        << "the search field at " << geometry.at("X") + 300 << "," << geometry.at("Y") + 40
        << " lies under another window; the popover is at " << popoverPlace() << "\n"
        << log();
    ASSERT_EQ(session.run({"xdotool", "click", "1"}).exitCode, 0);
    ASSERT_TRUE(session.type("push"));
    // The narrowed list's first row, "Push to origin", has no documentation: the popover closes.
    // Until then the search is not in, and an arrow key would move in the full list.
    // Should the search not arrive, say where the keys went: the target's text, the window in
    // front, the one holding the keyboard, and where the popover stands.
    ASSERT_TRUE(waitUntil([&] { return !popoverShown(); }, 30s))
        << "target: \"" << target.text() << "\", window in front: "
        << session.run({"xdotool", "getactivewindow", "getwindowname", "getwindowgeometry"}).output
        << "keyboard: "
        << session.run({"xdotool", "getwindowfocus", "getwindowname", "getwindowgeometry"}).output
        << "popover at " << popoverPlace() << "\n"
        << log();
    // Narrowed to "Push to origin", "Careful force" (by its description) and the seeded
    // "Git push tags": Down moves to the second row.
    ASSERT_TRUE(session.key("Down"));
    ASSERT_TRUE(session.key("Return"));

    EXPECT_TRUE(target.waitForText("git push --force-with-lease", 30s)) << target.text() << "\n"
                                                                        << log();
    agent.stop();
}

// Near the screen's bottom-right corner the overlay and its popover are moved onto the screen.
TEST(Overlay, AtTheBottomRightCornerTheOverlayAndItsPopoverStayOnScreen) {
    mvtest::XSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.ok());
        for (const char* id : {"OV-CORNER-A", "OV-CORNER-B"}) {
            ASSERT_TRUE(store.add({.id = id,
                                   .placeholder = ":corner",
                                   .name = id,
                                   .body = "body",
                                   .doc = "# Documentation\n\nShown beside the row."}));
        }
    }
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    mvtest::Process agent = session.start({MV_AGENT_PATH});
    const auto log = [&] { return session.log("morvantellix"); };
    ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 60s)) << log();

    ASSERT_EQ(session.run({"xdotool", "mousemove", "1279", "799"}).exitCode, 0);
    ASSERT_TRUE(session.type(":corner"));
    ASSERT_TRUE(waitUntil([&] { return session.activeWindowPid() == agent.pid(); }, 30s)) << log();
    // The agent's visible windows: the overlay (600 by 400) and the popover (500 by 400).
    std::vector<std::map<std::string, int>> windows;
    const auto both = [&] {
        windows.clear();
        const auto found = session.run(
            {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(agent.pid()), ""});
        std::istringstream ids(found.output);
        bool overlay = false, popover = false;
        for (std::string id; std::getline(ids, id);) {
            const auto g = mvtest::windowGeometry(session, id);
            if (!g.count("WIDTH") || g.at("HEIGHT") != 400) continue;
            overlay = overlay || g.at("WIDTH") == 600;
            popover = popover || g.at("WIDTH") == 500;
            windows.push_back(g);
        }
        return overlay && popover;
    };
    ASSERT_TRUE(waitUntil(both, 30s)) << log();
    for (const auto& g : windows) {
        SCOPED_TRACE(std::to_string(g.at("WIDTH")) + " wide at " + std::to_string(g.at("X")) + "," +
                     std::to_string(g.at("Y")));
        EXPECT_GE(g.at("X"), 0);
        EXPECT_GE(g.at("Y"), 0);
        EXPECT_LE(g.at("X") + g.at("WIDTH"), 1280);
        EXPECT_LE(g.at("Y") + g.at("HEIGHT"), 800);
    }
    agent.stop();
}
