// The agent as a process in a private X session: typed triggers become snippets in a Qt line
// edit, the clipboard comes back as it was, and the agent ends cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agent_run.hpp"
#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible windows of the agent (its tray icon, its menu), read with xdotool.
std::vector<Geometry> agentWindows(const mvtest::XSession& session) {
    std::vector<Geometry> out;
    const auto ids = session.run({"xdotool", "search", "--onlyvisible", "--class", "morvantellix"});
    std::istringstream lines(ids.output);
    for (std::string id; std::getline(lines, id);) {
        auto values = mvtest::windowGeometry(session, id);
        const Geometry g{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
        if (g.width > 0 && g.height > 0) out.push_back(g);
    }
    return out;
}

bool click(const mvtest::XSession& session, int x, int y) {
    return session
               .run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2",
                     "click", "1"})
               .exitCode == 0;
}

class AgentSession : public ::testing::Test {
  public:
    mvtest::XSession session;
    mvtest::Process agent;

    void SetUp() override { ASSERT_TRUE(session.ok()) << session.error(); }

    void TearDown() override {
        if (agent.pid() > 0) agent.stop();
    }

    std::string log() const { return session.log("morvantellix"); }
    bool logged(const std::string& line) const {
        return log().find(line + "\n") != std::string::npos;
    }
    int occurrences(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    // Starts the agent and waits for the end of its start-up.
    void startAgent() {
        agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 30s)) << log();
    }
};

TEST_F(AgentSession, StartUpLinesAndACleanEndOnSigterm) {
    startAgent();
    const std::string path = mvtest::agentDatabasePath(session).string();
    for (const std::string& line : std::vector<std::string>{
             "✅ Accessibility permissions already granted", "Path to Db: " + path,
             "✅ Parent dirrectory exists", "🔄 Refresh trigger list...", "✅ Event tap starting"}) {
        EXPECT_TRUE(logged(line)) << line << "\n" << log();
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(agent.running());
    const int status = agent.stop();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(logged("🛑 SIGTERM received, quitting")) << log();
}

// The desktop session ends under the running agent (its X server goes away): the agent ends as
// well, without a crash signal, whatever its key tap, clipboard watcher and clipboard owner were
// doing at that moment. Several rounds, since the end races with those threads.
TEST(AgentEnd, EndsWithoutACrashWhenItsXServerEnds) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        mvtest::XSession session;
        ASSERT_TRUE(session.ok()) << session.error();
        mvtest::Process agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 30s))
            << session.log("morvantellix");
        // A copy keeps the watcher reading while the server goes; typing keeps the tap busy.
        ASSERT_TRUE(session.copy("copied as the session ends " + std::to_string(round)));
        session.type(":g");
        session.endServer(round % 2 == 0 ? SIGKILL : SIGTERM);
        const std::optional<int> status = agent.wait(60s);
        ASSERT_TRUE(status) << "the agent did not end\n" << session.log("morvantellix");
        EXPECT_FALSE(WIFSIGNALED(*status)) << "signal " << WTERMSIG(*status) << "\n"
                                           << session.log("morvantellix");
    }
}

TEST_F(AgentSession, SingleSnippetReplacesTheTriggerAndTheTextClipboardComesBack) {
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store.add({.id = "E2E-SIG",
                               .placeholder = ":sig",
                               .name = "Signature",
                               .body = "Best regards, Ann"}));
    }
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();
    ASSERT_TRUE(session.copy("copied before"));

    ASSERT_TRUE(session.type("say :sig"));
    EXPECT_TRUE(target.waitForText("say Best regards, Ann")) << target.text() << "\n" << log();
    EXPECT_TRUE(waitUntil([&] { return logged("♻️ Clipboard buffer repared"); })) << log();
    EXPECT_EQ(session.paste(), "copied before");
    // The body is never written to the log, only its length.
    EXPECT_EQ(log().find("Best regards"), std::string::npos);
    EXPECT_TRUE(logged("📄 Satrt inserting text: <17 characters> TriggerSequence::sig")) << log();
}

// A busy window fetches the clipboard 600 ms after the paste keys: it still gets the snippet,
// and the previous content comes back only after that.
TEST_F(AgentSession, AWindowThatFetchesLateStillPastesTheSnippet) {
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.add({.id = "E2E-SIG",
                               .placeholder = ":sig",
                               .name = "Signature",
                               .body = "Best regards, Ann"}));
    }
    mvtest::QtTarget target(session, "LateTarget", {"--paste-delay-ms", "600"});
    ASSERT_TRUE(target.ok());
    startAgent();
    ASSERT_TRUE(session.copy("copied before"));

    ASSERT_TRUE(session.type("say :sig"));
    EXPECT_TRUE(target.waitForText("say Best regards, Ann")) << target.text() << "\n" << log();
    EXPECT_TRUE(waitUntil([&] { return logged("♻️ Clipboard buffer repared"); })) << log();
    EXPECT_EQ(session.paste(), "copied before");
}

TEST_F(AgentSession, AnImageOnTheClipboardComesBackToo) {
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.add({.id = "E2E-SIG",
                               .placeholder = ":sig",
                               .name = "Signature",
                               .body = "Best regards, Ann"}));
    }
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();
    // A small PNG: signature, then arbitrary bytes (xclip passes them through as they are).
    std::string png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 200; ++i) png.push_back(static_cast<char>(i));
    ASSERT_TRUE(session.copy(png, "image/png"));

    ASSERT_TRUE(session.type("say :sig"));
    EXPECT_TRUE(target.waitForText("say Best regards, Ann")) << target.text() << "\n" << log();
    EXPECT_TRUE(waitUntil([&] { return logged("♻️ Clipboard buffer repared"); })) << log();
    EXPECT_EQ(session.paste("image/png"), png);
}

// xterm pastes the PRIMARY selection (Shift+Insert), not the clipboard: the snippet must arrive
// all the same, and what was selected before is the selection again afterwards.
TEST_F(AgentSession, XtermGetsTheSnippetAndKeepsItsSelection) {
    if (session.run({"sh", "-c", "command -v xterm"}).exitCode != 0) {
        GTEST_SKIP() << "xterm is not installed";
    }
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.add({.id = "E2E-SIG",
                               .placeholder = ":sig",
                               .name = "Signature",
                               .body = "Best regards, Ann"}));
    }
    const auto primary = [&]() -> std::optional<std::string> {
        auto result = session.run({"xclip", "-selection", "primary", "-o"});
        if (result.exitCode != 0) return std::nullopt;
        return result.output;
    };
    ASSERT_EQ(session.run({"xclip", "-selection", "primary", "-i"}, "selected before").exitCode, 0);
    ASSERT_TRUE(session.copy("copied before"));
    // The terminal writes the line it reads (after the line editing) to a file.
    const fs::path line = session.scratch() / "line.txt";
    mvtest::Process xterm = session.start(
        {"xterm", "-e", "sh", "-c", "read line; printf %s \"$line\" > \"$1\"", "sh", line});
    unsigned long window = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found =
                session.run({"xdotool", "search", "--onlyvisible", "--class", "XTerm"});
            window = std::strtoul(found.output.c_str(), nullptr, 10);
            return window != 0 && session.hasFocus(window);
        },
        30s))
        << session.log("xterm");
    startAgent();

    ASSERT_TRUE(session.type("say :sig"));
    ASSERT_TRUE(waitUntil([&] { return logged("♻️ Clipboard buffer repared"); }, 30s)) << log();
    ASSERT_TRUE(session.key("Return"));
    std::string written;
    EXPECT_TRUE(waitUntil(
        [&] {
            std::ifstream in(line);
            written.assign(std::istreambuf_iterator<char>(in), {});
            return written == "say Best regards, Ann";
        },
        30s))
        << "the terminal read: " << written << "\n"
        << log();
    EXPECT_EQ(primary(), "selected before");
    EXPECT_EQ(session.paste(), "copied before");
}

TEST_F(AgentSession, OverlayPickInsertsTheChosenSnippetAndStampsItsLastUse) {
    // Two snippets of ":git" used "in the future", so they head the most-recently-used order.
    const int64_t future = 4'000'000'000;
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        ASSERT_TRUE(store.add(
            {.id = "E2E-GIT-A", .placeholder = ":git", .name = "First", .body = "git status"}));
        ASSERT_TRUE(store.add({.id = "E2E-GIT-B",
                               .placeholder = ":git",
                               .name = "Second",
                               .body = "git log --oneline"}));
        ASSERT_TRUE(store.setShown("E2E-GIT-A", future));
        ASSERT_TRUE(store.setShown("E2E-GIT-B", future - 1));
    }
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();

    ASSERT_TRUE(session.type(":git"));
    // The overlay comes to the front with the focus.
    ASSERT_TRUE(waitUntil([&] { return session.activeWindowPid() == agent.pid(); }, 20s)) << log();
    ASSERT_TRUE(session.key("Down"));
    ASSERT_TRUE(session.key("Return"));
    EXPECT_TRUE(target.waitForText("git log --oneline")) << target.text() << "\n" << log();

    mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
    int64_t shownB = -1;
    for (const auto& t : store.byTrigger(":git")) {
        if (t["id"] == "E2E-GIT-B") shownB = t["shown_ts"].get<int64_t>();
    }
    EXPECT_GT(shownB, 0);
    EXPECT_LT(shownB, future - 1);  // stamped with the time of the pick
}

// The tray host is trayer; the icon is clicked and "Quit" chosen in its menu, as a person would.
TEST_F(AgentSession, QuitFromTheStatusMenuEndsCleanly) {
    if (session.run({"sh", "-c", "command -v trayer"}).exitCode != 0) {
        GTEST_SKIP() << "trayer is not installed";
    }
    mvtest::Process tray =
        session.start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                       "--height", "24", "--SetDockType", "true"});
    startAgent();
    std::vector<Geometry> windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = agentWindows(session)).size() == 1; }, 20s))
        << "the status icon did not appear";
    const Geometry icon = windows[0];
    // The menu opens on a click; a click lost while the icon settles is tried again.
    bool menuOpen = false;
    for (int attempt = 0; attempt < 3 && !menuOpen; ++attempt) {
        ASSERT_TRUE(click(session, icon.x + icon.width / 2, icon.y + icon.height / 2));
        menuOpen = waitUntil([&] { return (windows = agentWindows(session)).size() == 2; }, 5s);
    }
    ASSERT_TRUE(menuOpen) << log();
    const Geometry menu = windows[0].height > windows[1].height ? windows[0] : windows[1];
    // "Quit" is the last entry, below the separator.
    ASSERT_TRUE(click(session, menu.x + menu.width / 2, menu.y + menu.height - 10));
    const auto status = agent.wait(20s);
    ASSERT_TRUE(status) << log();
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

void addGreeting(const mvtest::XSession& session) {
    mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
    ASSERT_TRUE(store.add(
        {.id = "E2E-HI", .placeholder = ":hi", .name = "Greeting", .body = "Hello, world!"}));
}

// The paces at which the tests below type: 12 ms between keys (five times a fast typist's pace)
// makes the keys after the trigger arrive while the insertion runs.
const char* const kTypingDelays[] = {"12", "30", "80"};

// Types "G0.1 :hi next" with `delay` ms between keys and waits until the insertion is over (a
// last round may still follow a right-looking text when keys came while the text was on its way).
void typeOnAfterTheTrigger(AgentSession& test, const std::string& delay) {
    const int restores = test.occurrences("♻️ Clipboard buffer repared");
    ASSERT_EQ(test.session.run({"xdotool", "type", "--delay", delay, "G0.1 :hi next"}).exitCode, 0);
    ASSERT_TRUE(waitUntil(
        [&] { return test.occurrences("♻️ Clipboard buffer repared") > restores; }, 30s))
        << test.log();
}

// Typing on right after a trigger: the keys that follow it end up after the snippet, in order,
// and nothing of the trigger stays. `Target` pastes as it handles the chord (Qt) or once the text
// arrived (GTK).
template <typename Target>
void expectFastTypingEndsInOrder(AgentSession& test) {
    addGreeting(test.session);
    Target target(test.session);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(test.session.copy("copied before"));
    test.startAgent();
    for (const std::string delay : kTypingDelays) {
        SCOPED_TRACE("delay " + delay);
        ASSERT_NO_FATAL_FAILURE(typeOnAfterTheTrigger(test, delay));
        EXPECT_TRUE(target.waitForText("G0.1 Hello, world! next")) << target.text() << "\n"
                                                                   << test.log();
        ASSERT_TRUE(test.session.key("ctrl+a"));
        ASSERT_TRUE(test.session.key("BackSpace"));
        ASSERT_TRUE(target.waitForText("")) << target.text() << "\n" << test.log();
    }
}

TEST_F(AgentSession, FastTypingAfterATriggerEndsWithTheSnippetAndTheKeysInOrder) {
    expectFastTypingEndsInOrder<mvtest::QtTarget>(*this);
}

TEST_F(AgentSession, FastTypingAfterATriggerInGtkEndsWithTheSnippetAndTheKeysInOrder) {
    expectFastTypingEndsInOrder<mvtest::GtkTarget>(*this);
}

// The same in xterm, which pastes only once the text arrived from the selection's owner: a key
// typed meanwhile reaches the terminal before the text, and is put after it.
TEST_F(AgentSession, FastTypingAfterATriggerInXtermEndsWithTheSnippetAndTheKeysInOrder) {
    if (session.run({"sh", "-c", "command -v xterm"}).exitCode != 0) {
        GTEST_SKIP() << "xterm is not installed";
    }
    addGreeting(session);
    // The terminal appends each line it reads (after the line editing) to a file.
    const fs::path lines = session.scratch() / "lines.txt";
    mvtest::Process xterm = session.start(
        {"xterm", "-e", "sh", "-c",
         "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$1\"; done", "sh", lines});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found =
                session.run({"xdotool", "search", "--onlyvisible", "--class", "XTerm"});
            const unsigned long window = std::strtoul(found.output.c_str(), nullptr, 10);
            return window != 0 && session.hasFocus(window);
        },
        30s))
        << session.log("xterm");
    ASSERT_TRUE(session.copy("copied before"));
    startAgent();
    const auto read = [&] {
        std::ifstream in(lines);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    std::vector<std::string> expected;
    for (const std::string delay : kTypingDelays) {
        SCOPED_TRACE("delay " + delay);
        // The line ends once the insertion is over.
        ASSERT_NO_FATAL_FAILURE(typeOnAfterTheTrigger(*this, delay));
        ASSERT_TRUE(session.key("Return"));
        expected.push_back("G0.1 Hello, world! next");
        std::vector<std::string> got;
        EXPECT_TRUE(waitUntil([&] { return (got = read()).size() >= expected.size(); }, 30s));
        EXPECT_EQ(got, expected) << log();
        expected = got;
    }
}

}  // namespace
