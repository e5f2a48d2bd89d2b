// End to end: the built agent under Xvfb + openbox with a tray host, the backend stand-in and a
// real gnome-keyring in a private D-Bus session. Through the editor window's "Account and sync"
// tab an account is created and signed in to; the session survives a restart in the keyring;
// the user's snippets are synchronised into the stand-in under the user; sign-out removes the
// tokens from the keyring. The tab's controls are checked by their accessible names over AT-SPI.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "account_agent.hpp"
#include "agent_run.hpp"
#include "backend_standin.hpp"
#include "keyring_session.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

constexpr const char* kEmail = "ann@example.com";
constexpr const char* kPassword = "correct-horse-42";

// The bus of the test keyring; the X session clears the variable, the agent needs it back.
std::string keyringBus;

using mvtest::Geometry;

class AccountSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok()) << session.error();
        ASSERT_TRUE(standin.ok());
        ASSERT_FALSE(keyringBus.empty());
        tray = mvtest::prepareAccountAgent(session, standin, keyringBus);
    }
    void TearDown() override {
        if (agent.pid() > 0) agent.stop();
        mvtest::forgetAccountAgentEnvironment();
    }

    // Waits until the agent's accessible objects on screen include every (role, name) pair, and
    // that no push button or text field on screen is without a name.
    void expectNames(const std::vector<std::pair<std::string, std::string>>& expected) {
        std::string tree;
        const auto has = [&](const std::string& role, const std::string& name) {
            return tree.find(role + "\t" + name + "\n") != std::string::npos;
        };
        const bool all = waitUntil(
            [&] {
                tree = session.run({"/usr/bin/python3", MV_ATSPI_SCRIPT, "morvantellix"}).output;
                for (const auto& [role, name] : expected) {
                    if (!has(role, name)) return false;
                }
                return true;
            },
            30s);
        EXPECT_TRUE(all) << tree;
        std::istringstream lines(tree);
        for (std::string line; std::getline(lines, line);) {
            for (const std::string role : {"push button", "text", "password text"}) {
                EXPECT_NE(line, role + "\t") << "a " << role << " without a name\n" << tree;
            }
        }
    }

    std::string log() const { return session.log("morvantellix"); }
    int occurrences(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    bool waitForLines(const std::string& text, int count = 1) {
        return waitUntil([&] { return occurrences(text) >= count; }, 60s);
    }

    std::vector<std::pair<std::string, Geometry>> windows(const std::vector<std::string>& how) {
        return mvtest::visibleWindows(session, how);
    }
    Geometry absoluteGeometry(const std::string& id) { return mvtest::clientArea(session, id); }
    bool click(int x, int y) { return mvtest::clickAt(session, x, y); }
    // A click at a point of the editor window, in its own coordinates.
    bool clickInEditor(int x, int y) { return click(editor.x + x, editor.y + y); }
    // Clicks a field of the editor and types into it.
    bool typeInto(int x, int y, const std::string& text) {
        return clickInEditor(x, y) && session.type(text);
    }

    void startAgent() {
        agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 30s)) << log();
    }
    void stopAgent() {
        const int status = agent.stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // "Editor" from the status menu, then the "Account and sync" tab.
    void openAccountTab() {
        std::vector<std::pair<std::string, Geometry>> agentWindows;
        ASSERT_TRUE(waitUntil(
            [&] {
                return (agentWindows = windows({"--class", "morvantellix"})).size() == 1;
            },
            20s))
            << "the status icon did not appear";
        const Geometry icon = agentWindows[0].second;
        bool menuOpen = false;
        for (int attempt = 0; attempt < 3 && !menuOpen; ++attempt) {
            ASSERT_TRUE(click(icon.x + icon.width / 2, icon.y + icon.height / 2));
            menuOpen = waitUntil(
                [&] {
                    return (agentWindows = windows({"--class", "morvantellix"})).size() == 2;
                },
                5s);
        }
        ASSERT_TRUE(menuOpen) << log();
        const Geometry menu = agentWindows[0].second.height > agentWindows[1].second.height
                                  ? agentWindows[0].second
                                  : agentWindows[1].second;
        // "Editor" is the first entry.
        ASSERT_TRUE(click(menu.x + menu.width / 2, menu.y + 12));
        std::vector<std::pair<std::string, Geometry>> found;
        ASSERT_TRUE(waitUntil(
            [&] {
                return !(found = windows({"--name", "^Snippets Editor$"})).empty();
            },
            20s))
            << log();
        const std::string id = found[0].first;
        // The window is centred again once shown: wait until it stays where it is.
        Geometry last{-1, -1, 0, 0};
        ASSERT_TRUE(waitUntil(
            [&] {
                const Geometry now = absoluteGeometry(id);
                const bool still = now.x == last.x && now.y == last.y && now.width == 1200;
                last = now;
                std::this_thread::sleep_for(300ms);
                return still;
            },
            20s));
        editor = last;
        session.run({"xdotool", "windowactivate", "--sync", id});
        // The sidebar's "Account and sync" entry (a click lost while the window settles is
        // tried again); the tab's model announces the session it restored.
        const int before = occurrences("Session restored - Logged in: ");
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            ASSERT_TRUE(clickInEditor(100, 161));  // the entry spans 142-180
            shown = waitUntil(
                [&] { return occurrences("Session restored - Logged in: ") > before; }, 5s);
        }
        ASSERT_TRUE(shown) << log();
    }

    // The session's items in the keyring, as another client sees them.
    int keyringItems() {
        const auto out = session
                             .run({"sh", "-c",
                                   "secret-tool search --all service "
                                   "com.quobrant.morvantellix.auth 2>&1"})
                             .output;
        int n = 0;
        for (size_t at = out.find("attribute.account"); at != std::string::npos;
             at = out.find("attribute.account", at + 1)) {
            ++n;
        }
        return n;
    }

    // Tall enough for the whole editor window (1200 x 800) below the window manager's title bar.
    mvtest::XSession session{
        mvtest::XSession::Options{.windowManager = true, .screen = "1280x1024x24"}};
    mvtest::BackendStandin standin{session.scratch() / "standin"};
    mvtest::Process tray;
    mvtest::Process agent;
    Geometry editor;
};

TEST_F(AccountSession, RegisterSignInRestartSyncAndSignOut) {
    startAgent();
    ASSERT_NO_FATAL_FAILURE(openAccountTab());
    ASSERT_TRUE(waitForLines("Session restored - Logged in: false, User: none")) << log();

    expectNames({{"text", "Email"},
                 {"password text", "Password"},
                 {"push button", "Login"},
                 {"push button", "Need an account? Register"}});

    // Register: the mode link, then the three fields and "Register".
    ASSERT_TRUE(clickInEditor(700, 544));
    expectNames({{"text", "Email"},
                 {"password text", "Password"},
                 {"password text", "Confirm Password"},
                 {"push button", "Register"},
                 {"push button", "Already have an account? Sign In"}});
    ASSERT_TRUE(typeInto(700, 359, kEmail));
    ASSERT_TRUE(typeInto(700, 420, kPassword));
    ASSERT_TRUE(typeInto(700, 481, kPassword));
    ASSERT_TRUE(session.key("Return"));
    ASSERT_TRUE(waitForLines(std::string("Successfully registered user: ") + kEmail)) << log();

    // Back on the sign-in form (once the model left register mode): sign in.
    expectNames({{"push button", "Login"}, {"push button", "Need an account? Register"}});
    ASSERT_TRUE(typeInto(700, 389, kEmail));
    ASSERT_TRUE(typeInto(700, 450, kPassword));
    ASSERT_TRUE(session.key("Return"));
    ASSERT_TRUE(waitForLines(std::string("Successfully logged in user: ") + kEmail)) << log();
    EXPECT_TRUE(waitUntil([&] { return keyringItems() == 2; }, 20s));
    // The device row carries the signed-in user.
    ASSERT_TRUE(waitForLines("DefaultUser updated successfully")) << log();
    const auto users = standin.rows("users");
    ASSERT_EQ(users.size(), 1u) << users.dump();
    EXPECT_EQ(users[0]["email"], kEmail);
    const std::string userId = users[0]["user_id"];
    EXPECT_FALSE(userId.empty());
    stopAgent();

    // A snippet of the user's own, then a new start: the session comes back from the keyring.
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store.add({.id = "E2E-SYNC",
                               .placeholder = ":synced",
                               .name = "Synced",
                               .body = "from the desktop"}));
    }
    startAgent();
    ASSERT_NO_FATAL_FAILURE(openAccountTab());
    ASSERT_TRUE(waitForLines(std::string("Session restored - Logged in: true, User: ") + kEmail))
        << log();

    expectNames({{"push button", "Sync"}, {"push button", "Logout"}});

    // Sync: the green symbol in the middle of the panel.
    ASSERT_TRUE(clickInEditor(700, 390));
    ASSERT_TRUE(waitForLines("Sync result success")) << log();
    bool found = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& row : standin.rows("templates")) {
                if (row["id"] == "E2E-SYNC") {
                    found = row["user_id"] == userId && row["body"] == "from the desktop";
                    return true;
                }
            }
            return false;
        },
        20s));
    EXPECT_TRUE(found);
    // "Last sync:" reads a time now: the setting behind it is there.
    EXPECT_TRUE(waitUntil(
        [&] {
            std::ifstream in(session.home() / ".config" / "MorvantellixApp" / "settings.ini");
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find("lastSync=") != std::string::npos;
        },
        20s));

    // Sign out: the tokens leave the keyring and the backend's session ends.
    ASSERT_TRUE(clickInEditor(700, 765));
    ASSERT_TRUE(waitForLines("User logged out")) << log();
    EXPECT_TRUE(waitUntil([&] { return keyringItems() == 0; }, 20s));
    EXPECT_TRUE(waitUntil([&] { return !standin.requestsTo("/auth/v1/logout").empty(); }, 20s));
    // Nothing of the session went into a line of the agent.
    EXPECT_EQ(occurrences(kPassword), 0);
    stopAgent();
}

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::string(argv[i]) == "--gtest_list_tests";
    if (!listing && !mvtest::enterKeyringSession(argc, argv)) return 2;
    if (const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS")) keyringBus = bus;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
