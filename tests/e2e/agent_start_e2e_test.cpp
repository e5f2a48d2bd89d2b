// How the agent starts on a desktop: one agent per display (a second start leaves, a killed
// agent's place is taken over), an X server without the keyboard extensions (the agent asks and
// waits), and no X server at all (it says so and ends).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "agent_run.hpp"
#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

const char* const kAlreadyRunning = "Morvantellix is already running on this display\n";
const char* const kGreeting = "Hello there, friend! How are you?";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The agent's clipboard history, read straight from its database file.
class History {
  public:
    explicit History(const fs::path& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~History() { sqlite3_close(db_); }
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Rows holding `text`; every row when `text` is nullopt (-1 when the table cannot be read).
    int rows(const std::optional<std::string>& text = std::nullopt) const {
        sqlite3_stmt* st = nullptr;
        const char* sql = text ? "SELECT COUNT(*) FROM clipboard_history WHERE text = ?1"
                               : "SELECT COUNT(*) FROM clipboard_history";
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return -1;
        if (text) sqlite3_bind_text(st, 1, text->c_str(), -1, SQLITE_TRANSIENT);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }

  private:
    sqlite3* db_ = nullptr;
};

class AgentStart : public ::testing::Test {
  public:
    mvtest::XSession session;
    mvtest::Process agent;

    void SetUp() override {
        ASSERT_TRUE(session.ok()) << session.error();
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store.add(
            {.id = "E2E-HI", .placeholder = ":hi", .name = "Greeting", .body = kGreeting}));
    }

    void TearDown() override {
        if (agent.pid() > 0) agent.stop();
    }

    std::string log() const { return session.log("morvantellix"); }

    // Starts an agent in the background and waits for the end of its start-up (the agents of
    // one test share one log: the start-up is the next one in it).
    void startAgent() {
        const int before = count(log(), "✅ Event tap starting\n");
        agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::string text = log();
                return count(text, "✅ Event tap starting\n") > before &&
                       count(text, "✅ Getting new placeholders: ") > before;
            },
            30s))
            << log();
    }

    // Starts another agent and waits for it to end by itself.
    mvtest::CommandResult startAnother() const {
        return session.run({MV_AGENT_PATH}, std::nullopt, 60s);
    }

    // Types the trigger after a word and waits until the target holds the greeting and the
    // insertion is over (the clipboard must hold something: the end is its restore).
    void typeTrigger(const mvtest::QtTarget& target, const std::string& word) {
        const int restores = count(log(), "♻️ Clipboard buffer repared");
        ASSERT_TRUE(session.type(word + " :hi"));
        EXPECT_TRUE(target.waitForText(word + " " + kGreeting)) << target.text() << "\n" << log();
        EXPECT_TRUE(waitUntil([&] {
            return count(log(), "♻️ Clipboard buffer repared") > restores;
        })) << log();
    }
};

// The second start says so on its standard output and leaves at once, with success; the first
// agent goes on alone: the trigger is replaced once, and its paste is no copy in the history.
TEST_F(AgentStart, ASecondStartLeavesAndTheFirstAgentExpandsOnce) {
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();
    History history(mvtest::agentDatabasePath(session));
    // The watcher takes its first count on its own thread: a copy made before that is what the
    // clipboard held at its start, which is not recorded, so the copy is repeated until it is.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (history.rows("copied before") > 0) return true;
            session.copy("copied before");
            return history.rows("copied before") > 0;
        },
        30s))
        << log();

    const mvtest::CommandResult second = startAnother();
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, kAlreadyRunning);
    ASSERT_TRUE(agent.running()) << log();
    const int rowsBefore = history.rows();

    ASSERT_NO_FATAL_FAILURE(typeTrigger(target, "dup"));
    // A copy made after the insertion is recorded once the watcher handled everything before it.
    ASSERT_TRUE(session.copy("copied after"));
    ASSERT_TRUE(waitUntil([&] { return history.rows("copied after") == 1; }, 30s)) << log();
    EXPECT_EQ(history.rows(), rowsBefore + 1);
    EXPECT_EQ(history.rows(kGreeting), 0);
    EXPECT_EQ(target.text(), std::string("dup ") + kGreeting);
    EXPECT_EQ(count(log(), "🎯 Trigger found: :hi\n"), 1) << log();
    EXPECT_EQ(session.paste(), "copied after");
    EXPECT_TRUE(agent.running());
}

// An agent killed outright leaves its lock behind: the next start takes it over and is then the
// one agent of the display.
TEST_F(AgentStart, AStartAfterAKilledAgentTakesItsPlace) {
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();
    ASSERT_EQ(kill(agent.pid(), SIGKILL), 0);
    const std::optional<int> killed = agent.wait(30s);
    ASSERT_TRUE(killed && WIFSIGNALED(*killed));

    startAgent();
    ASSERT_TRUE(session.copy("copied before"));
    ASSERT_NO_FATAL_FAILURE(typeTrigger(target, "again"));
    const mvtest::CommandResult second = startAnother();
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.output, kAlreadyRunning);
    EXPECT_TRUE(agent.running()) << log();
}

// Without RECORD (the server then has no XTEST either) no key can be watched: the agent asks for
// the permission, waits for it once a second, and keeps running; it never says the tap started.
TEST(AgentWithoutKeyboardExtensions, AsksAndWaitsForThePermission) {
    mvtest::XSession session({.serverArguments = {"-extension", "RECORD"}});
    ASSERT_TRUE(session.ok()) << session.error();
    ASSERT_NE(session.run({"sh", "-c", "xdpyinfo -queryExtensions | grep -w RECORD"}).exitCode, 0)
        << "the server has RECORD";
    const auto log = [&] { return session.log("morvantellix"); };
    mvtest::Process agent = session.start({MV_AGENT_PATH});
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string text = log();
            return text.find("⚠️ Request Accessibility permissions...\n") !=
                       std::string::npos &&
                   text.find("⏳ Waiting Accessibility permissions...\n") != std::string::npos;
        },
        30s))
        << log();
    // Still there five seconds later, still waiting.
    EXPECT_EQ(agent.wait(5s), std::nullopt) << log();
    const std::string text = log();
    EXPECT_GE(count(text, "⏳ Waiting Accessibility permissions...\n"), 2) << text;
    for (const char* claim : {"✅ Event tap starting", "✅ Accessibility permissions already granted",
                              "✅ Accessibility permissions granted!"})
        EXPECT_EQ(text.find(claim), std::string::npos) << claim << "\n" << text;
    const int status = agent.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log();
}

// No X server to talk to: one line on standard error, nothing on standard output, a failure
// status, and nothing made in the user's folders.
TEST(AgentWithoutADisplay, SaysSoOnStandardErrorAndFails) {
    mvtest::XSession session({.windowManager = false});  // for its private folders
    ASSERT_TRUE(session.ok()) << session.error();
    // A display number no session takes (a server that was ended here could hand its number to
    // the next session started on the machine).
    const std::string nobody = ":59999";
    ASSERT_NE(session.run({"xdpyinfo", "-display", nobody}).exitCode, 0)
        << "a server at " << nobody;
    struct Case {
        const char* name;
        std::vector<std::string> environment;  // for env(1)
    };
    for (const Case& c : {Case{"DISPLAY not set", {"-u", "DISPLAY"}},
                          Case{"nothing at DISPLAY", {"DISPLAY=" + nobody}}}) {
        SCOPED_TRACE(c.name);
        const fs::path errors = session.scratch() / "stderr.txt";
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), c.environment.begin(), c.environment.end());
        argv.insert(argv.end(), {"sh", "-c", "exec \"$0\" 2>\"$1\"", MV_AGENT_PATH, errors});
        const mvtest::CommandResult result = session.run(argv, std::nullopt, 60s);
        const std::string error = readFile(errors);
        EXPECT_GT(result.exitCode, 0) << "(-1: ended by a signal)\n" << error;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(count(error, "\n"), 1) << error;
        EXPECT_NE(error.find("X11 display"), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_empty(session.home() / ".local/share"));
    EXPECT_TRUE(fs::is_empty(std::getenv("XDG_RUNTIME_DIR")));
}

}  // namespace
