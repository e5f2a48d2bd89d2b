// Quitting ends the agent at once, whatever is pending: a synchronisation waiting on a backend
// that never answers or on a keyring whose unlock prompt nobody answers, the permission alert
// open, the X session ending under it. Each time the agent is gone soon after the request, the
// session's items in the keyring are as they were, and a start right after runs (the
// single-agent lock is free). The agent runs under Xvfb + openbox with a tray host, the backend
// stand-in and a real gnome-keyring; the editor's controls are driven over AT-SPI.
//
// "Soon" is a bound far below the old waits (25 to 45 s, or for ever) that a busy machine still
// keeps; how soon it really is, bench/agent/quit_latency.py measures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "account_agent.hpp"
#include "agent_run.hpp"
#include "backend_standin.hpp"
#include "keyring_session.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

constexpr auto kGoneWithin = 5s;
constexpr const char* kEmail = "ann@example.com";
constexpr const char* kPassword = "correct-horse-42";
constexpr const char* kService = "com.quobrant.morvantellix.auth";
const char* const kAlreadyRunning = "already running";

// The bus of the test keyring; the X session clears the variable, the agent needs it back.
std::string keyringBus;

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

enum class Request { sigterm, menuQuit };

const char* name(Request request) {
    return request == Request::sigterm ? "SIGTERM" : "the menu's Quit";
}

class QuitTest : public ::testing::Test {
  protected:
    explicit QuitTest(std::vector<std::string> serverArguments = {})
        : session(mvtest::XSession::Options{.screen = "1280x1024x24",
                                            .serverArguments = std::move(serverArguments)}) {}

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

    std::string log() const { return session.log("morvantellix"); }
    bool waitForLines(const std::string& text, int atLeast = 1) {
        return waitUntil([&] { return count(log(), text) >= atLeast; }, 60s);
    }

    // Starts an agent and waits until its start-up went as far as `mark` (the agents of a test
    // share one log: the mark is looked for once more than before).
    void startAgent(const std::string& mark = "✅ Event tap starting\n") {
        const int before = count(log(), mark);
        agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitForLines(mark, before + 1)) << log();
    }

    // tests/e2e/atspi_act.py on the agent, made again until it succeeds (an object not yet on
    // screen, or gone while the screen was rebuilt).
    bool atspi(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/usr/bin/python3", MV_ATSPI_ACT_SCRIPT, "morvantellix"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return waitUntil([&] { return session.run(argv).exitCode == 0; }, 30s);
    }

    // "Editor" from the status menu (its first entry), then the "Account and sync" tab.
    void openAccountTab() {
        const std::optional<mvtest::Geometry> menu = mvtest::openStatusMenu(session);
        ASSERT_TRUE(menu) << log();
        ASSERT_TRUE(mvtest::clickAt(session, menu->x + menu->width / 2, menu->y + 12));
        const int before = count(log(), "Session restored - Logged in: ");
        ASSERT_TRUE(atspi({"act", "page tab", "Account and sync"})) << log();
        ASSERT_TRUE(waitForLines("Session restored - Logged in: ", before + 1)) << log();
    }

    // A user of the stand-in signs in through the tab: the session's items go into the keyring.
    void signIn() {
        standin.admin("POST", "/__admin/users", {{"email", kEmail}, {"password", kPassword}});
        ASSERT_NO_FATAL_FAILURE(openAccountTab());
        ASSERT_TRUE(atspi({"set-text", "text", "Email", kEmail}));
        ASSERT_TRUE(atspi({"set-text", "password text", "Password", kPassword}));
        ASSERT_TRUE(atspi({"act", "push button", "Login"}));
        ASSERT_TRUE(waitForLines(std::string("Successfully logged in user: ") + kEmail)) << log();
        ASSERT_TRUE(waitUntil([&] { return token("access_token") && token("refresh_token"); }))
            << log();
    }

    // "Sync" of the signed-in tab.
    bool pressSync() { return atspi({"act", "push button", "Sync"}); }

    // An item of the session as another client reads it (nullopt: none, or locked).
    std::optional<std::string> token(const std::string& account) const {
        const auto found =
            session.run({"secret-tool", "lookup", "service", kService, "account", account});
        if (found.exitCode != 0 || found.output.empty()) return std::nullopt;
        return found.output;
    }

    void request(Request how) {
        if (how == Request::sigterm) {
            ASSERT_EQ(kill(agent.pid(), SIGTERM), 0);
            return;
        }
        const std::optional<mvtest::Geometry> menu = mvtest::openStatusMenu(session);
        ASSERT_TRUE(menu) << log();
        // "Quit", the last entry.
        ASSERT_TRUE(
            mvtest::clickAt(session, menu->x + menu->width / 2, menu->y + menu->height - 12));
    }

    // The agent ends soon after the request, as a quit ends it.
    void expectGone(Request how) {
        const std::optional<int> status = agent.wait(kGoneWithin);
        ASSERT_TRUE(status) << "still running after " << name(how) << "\n" << log();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        if (how == Request::sigterm) {
            EXPECT_NE(log().find("🛑 SIGTERM received, quitting\n"), std::string::npos) << log();
        }
    }

    // A start right after runs: it does not find the place taken, and stays.
    void expectNextStartRuns(const std::string& mark = "✅ Event tap starting\n") {
        ASSERT_NO_FATAL_FAILURE(startAgent(mark));
        EXPECT_EQ(agent.wait(1s), std::nullopt) << log();
        EXPECT_EQ(log().find(kAlreadyRunning), std::string::npos) << log();
    }

    // The settings file as it is now.
    std::string settings() const {
        std::ifstream in(session.home() / ".config" / "MorvantellixApp" / "settings.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    mvtest::XSession session;
    mvtest::BackendStandin standin{session.scratch() / "standin"};
    mvtest::Process tray;
    mvtest::Process agent;
};

class QuitWhileSyncing : public QuitTest {
  protected:
    // The keyring is shared by the tests of this program: a test that locked it leaves it open.
    void TearDown() override {
        QuitTest::TearDown();
        mvtest::unlockLoginCollection();
    }
};

// The backend takes the request and never answers: each way of quitting ends the agent, the
// unfinished synchronisation leaves nothing behind (no rows, no sync time, the same tokens).
TEST_F(QuitWhileSyncing, OnABackendThatNeverAnswers) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const auto access = token("access_token");
    const auto refresh = token("refresh_token");
    const std::string settingsBefore = settings();
    standin.config({{"delay", 3600}});
    for (const Request how : {Request::sigterm, Request::menuQuit}) {
        SCOPED_TRACE(name(how));
        if (how != Request::sigterm) {
            ASSERT_NO_FATAL_FAILURE(openAccountTab());
        }
        standin.clearLog();
        ASSERT_TRUE(pressSync()) << log();
        ASSERT_TRUE(waitUntil([&] { return !standin.requestsTo("/rest/v1/").empty(); }))
            << standin.log().dump() << "\n"
            << log();
        ASSERT_NO_FATAL_FAILURE(request(how));
        ASSERT_NO_FATAL_FAILURE(expectGone(how));
        ASSERT_NO_FATAL_FAILURE(expectNextStartRuns());
    }
    standin.config({{"delay", 0}});
    EXPECT_TRUE(standin.rows("templates").empty()) << standin.rows("templates").dump();
    EXPECT_EQ(settings(), settingsBefore);
    EXPECT_EQ(token("access_token"), access);
    EXPECT_EQ(token("refresh_token"), refresh);
}

// The keyring is locked and its unlock prompt waits on the screen: its input grab keeps the menu
// out of reach, SIGTERM ends the agent. Once unlocked, the session's items are as they were.
TEST_F(QuitWhileSyncing, OnAnUnlockPromptNobodyAnswers) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const auto access = token("access_token");
    const auto refresh = token("refresh_token");
    ASSERT_TRUE(mvtest::showUnlockPromptsOn(session.display()));
    ASSERT_TRUE(mvtest::lockLoginCollection());
    standin.clearLog();
    ASSERT_TRUE(pressSync()) << log();
    // The prompt is up: a window of another program than the agent and the tray.
    ASSERT_TRUE(waitUntil([&] {
        return session.run({"sh", "-c", "xdotool search --onlyvisible --class gcr-prompter"})
                   .exitCode == 0;
    })) << log();
    ASSERT_NO_FATAL_FAILURE(request(Request::sigterm));
    ASSERT_NO_FATAL_FAILURE(expectGone(Request::sigterm));
    EXPECT_TRUE(standin.requestsTo("/rest/v1/").empty());
    ASSERT_TRUE(mvtest::unlockLoginCollection());
    ASSERT_NO_FATAL_FAILURE(expectNextStartRuns());
    EXPECT_EQ(token("access_token"), access);
    EXPECT_EQ(token("refresh_token"), refresh);
}

// The X server goes away (the desktop session ends) while a synchronisation waits on the backend:
// the agent goes with it.
TEST_F(QuitWhileSyncing, OnTheEndOfTheXSession) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const auto access = token("access_token");
    const auto refresh = token("refresh_token");
    standin.config({{"delay", 3600}});
    standin.clearLog();
    ASSERT_TRUE(pressSync()) << log();
    ASSERT_TRUE(waitUntil([&] { return !standin.requestsTo("/rest/v1/").empty(); })) << log();
    session.endServer(SIGTERM);
    const std::optional<int> status = agent.wait(kGoneWithin);
    ASSERT_TRUE(status) << "still running after its X server ended\n" << log();
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(token("access_token"), access);
    EXPECT_EQ(token("refresh_token"), refresh);
}

// Without RECORD the permission alert shows after a minute of waiting, in a modal loop of its own:
// SIGTERM ends the agent all the same. (Such a server has no XTEST either, so no test can click
// the status icon or type Quit's shortcut; the icon takes no clicks while the modal alert shows.)
class QuitOnTheAlert : public QuitTest {
  protected:
    QuitOnTheAlert() : QuitTest({"-extension", "RECORD"}) {}
};

TEST_F(QuitOnTheAlert, BySigterm) {
    const std::string mark = "⚠️ Request Accessibility permissions...\n";
    ASSERT_NO_FATAL_FAILURE(startAgent(mark));
    // The alert is on screen beside the status icon.
    ASSERT_TRUE(waitUntil(
        [&] {
            return log().find("⏱️ Timeout waiting Accessibility permissions\n") !=
                       std::string::npos &&
                   mvtest::visibleWindows(session, {"--class", "morvantellix"}).size() == 2;
        },
        120s))
        << log();
    ASSERT_NO_FATAL_FAILURE(request(Request::sigterm));
    ASSERT_NO_FATAL_FAILURE(expectGone(Request::sigterm));
    ASSERT_NO_FATAL_FAILURE(expectNextStartRuns(mark));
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
