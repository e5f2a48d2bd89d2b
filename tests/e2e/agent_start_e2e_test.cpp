// How the agent starts on a desktop: an X server without the keyboard extensions (the agent asks
// and waits), and no X server at all (it says so and ends).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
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
