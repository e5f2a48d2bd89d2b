// End to end: the built agent under Xvfb + openbox with a tray host. The editor window is opened
// from the status menu; a snippet made there expands in a Qt target window once the window is
// closed, an update changes what it expands to, a delete stops it; Ctrl+Q in the editor quits.
// The window's controls are checked by their accessible names over the AT-SPI bus, and the
// window is driven over that bus alone, as assistive technology does (no pointer, no keys in the
// window): the sidebar's page tabs, a snippet made by putting text into the form's fields, and a
// clipboard row turned into a snippet through its menu and the sheet; each snippet expands once
// the window is closed (through the window manager).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "agent_run.hpp"
#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

using mvtest::Geometry;

// Places in the editor's client area (1200 x 800).
constexpr int kAddX = 439, kAddY = 25;                 // the list's "+"
constexpr int kNameX = 667, kNameY = 100;              // "Snippet Name"
constexpr int kBodyX = 850, kBodyY = 500;              // the body editor
constexpr int kDeleteX = 1051, kDeleteY = 772;         // "Delete"
constexpr int kFirstLooseX = 340, kFirstLooseY = 170;  // first row under "Without Group"

// How AT-SPI names the role of a button that opens a menu.
constexpr const char* kMenuButtonRole = "push button";

class EditorSession : public ::testing::Test {
  protected:
    mvtest::XSession session;
    mvtest::Process tray;
    mvtest::Process agent;
    Geometry editor;

  private:
    pid_t busPid_ = 0;
    std::string lastTree_;

  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok()) << session.error();
        if (session.run({"sh", "-c", "command -v trayer"}).exitCode != 0) {
            GTEST_SKIP() << "trayer is not installed";
        }
        tray = session.start({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                              "request", "--height", "24", "--SetDockType", "true"});
    }
    void TearDown() override {
        if (agent.pid() > 0) agent.stop();
        if (busPid_ > 0) {
            kill(busPid_, SIGTERM);
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

    // The agent on a D-Bus session of the test with Qt's accessibility bridge on: its windows are
    // read and driven over the AT-SPI bus (started from that session on demand).
    void startAgentOnAtSpiBus() {
        const auto bus = session.run(
            {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
        ASSERT_EQ(bus.exitCode, 0) << bus.output;
        std::istringstream printed(bus.output);
        std::string address;
        printed >> address >> busPid_;
        ASSERT_FALSE(address.empty());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        startAgent();
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    }
    // tests/e2e/atspi_act.py on the agent: "tree", "act", "set-text", "insert-text".
    mvtest::CommandResult atspi(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {"/usr/bin/python3", MV_ATSPI_ACT_SCRIPT, "morvantellix"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session.run(argv);
    }
    // "role<TAB>name<TAB>states" of every object on screen.
    std::string tree() const { return atspi({"tree"}).output; }
    // The states of the first object on screen with that role (any when empty) and name;
    // nullopt if there is none.
    static std::optional<std::string> states(const std::string& tree, const std::string& role,
                                             const std::string& name) {
        const std::string part = name + "\t";
        std::istringstream lines(tree);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            if (!role.empty() && line.compare(0, tab, role) != 0) continue;
            if (line.compare(tab + 1, part.size(), part) == 0)
                return line.substr(tab + 1 + part.size());
        }
        return std::nullopt;
    }
    static bool hasState(const std::optional<std::string>& states, const std::string& state) {
        if (!states) return false;
        std::istringstream words(*states);
        for (std::string word; words >> word;) {
            if (word == state) return true;
        }
        return false;
    }
    // Waits until the object is on screen (with `state` among its states, when given).
    bool waitForObject(const std::string& role, const std::string& name,
                       const std::string& state = "") {
        return waitUntil(
            [&] {
                const auto found = states(lastTree_ = tree(), role, name);
                return found && (state.empty() || hasState(found, state));
            },
            30s);
    }
    // Runs an action of the object (by default its first) once it is on screen and enabled. A
    // call that failed (the object went away as the screen was rebuilt) is made again on the
    // object then on screen; the script says on standard error why a call failed.
    bool act(const std::string& role, const std::string& name, const std::string& action = "") {
        std::vector<std::string> arguments = {"act", role, name};
        if (!action.empty()) arguments.push_back(action);
        return waitUntil(
            [&] {
                return hasState(states(lastTree_ = tree(), role, name), "enabled") &&
                       atspi(arguments).exitCode == 0;
            },
            30s);
    }
    // Puts text into a field through its editable-text interface: replaced whole, or inserted
    // after what it holds (made again like act's calls when it failed).
    bool putText(const std::string& role, const std::string& name, const std::string& text,
                 bool insert = false) {
        return waitUntil(
            [&] {
                return states(lastTree_ = tree(), role, name) &&
                       atspi({insert ? "insert-text" : "set-text", role, name, text}).exitCode == 0;
            },
            30s);
    }
    const std::string& lastTree() const { return lastTree_; }

    std::string log() const { return session.log("morvantellix"); }
    int occurrences(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // The last trigger list the agent read.
    std::string lastTriggers() const {
        const std::string all = log();
        const std::string mark = "✅ Getting new placeholders: ";
        const size_t at = all.rfind(mark);
        if (at == std::string::npos) return "";
        return all.substr(at, all.find('\n', at) - at);
    }
    // Whether the last trigger list the agent read holds `trigger`.
    bool watches(const std::string& trigger) const {
        return lastTriggers().find('"' + trigger + '"') != std::string::npos;
    }
    // Types `keys` into `target` after giving it the keyboard.
    bool typeInto(const mvtest::QtTarget& target, const std::string& keys) {
        session.run({"xdotool", "windowactivate", "--sync", std::to_string(target.window())});
        return session.type(keys);
    }

    void startAgent() {
        agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 30s)) << log();
    }

    std::vector<std::pair<std::string, Geometry>> windows(const std::vector<std::string>& how) {
        return mvtest::visibleWindows(session, how);
    }
    Geometry clientArea(const std::string& id) { return mvtest::clientArea(session, id); }
    bool click(int x, int y) { return mvtest::clickAt(session, x, y); }
    bool clickInEditor(int x, int y) { return click(editor.x + x, editor.y + y); }

    // "Editor" from the status menu; waits until the window stays where it is.
    std::string openEditor() {
        std::vector<std::pair<std::string, Geometry>> found;
        for (int attempt = 0; attempt < 3 && found.empty(); ++attempt) {
            std::vector<std::pair<std::string, Geometry>> agentWindows;
            EXPECT_TRUE(waitUntil(
                [&] {
                    return (agentWindows = windows({"--class", "morvantellix"})).size() == 1;
                },
                20s))
                << "the status icon did not appear";
            if (agentWindows.size() != 1) return "";
            const Geometry icon = agentWindows[0].second;
            click(icon.x + icon.width / 2, icon.y + icon.height / 2);
            if (!waitUntil(
                    [&] {
                        return (agentWindows = windows({"--class", "morvantellix"})).size() == 2;
                    },
                    5s)) {
                continue;
            }
            const Geometry menu = agentWindows[0].second.height > agentWindows[1].second.height
                                      ? agentWindows[0].second
                                      : agentWindows[1].second;
            click(menu.x + menu.width / 2, menu.y + 12);  // "Editor", the first entry
            waitUntil(
                [&] {
                    return !(found = windows({"--name", "^Snippets Editor$"})).empty();
                },
                10s);
        }
        if (found.empty()) return "";
        const std::string id = found[0].first;
        Geometry last{-1, -1, 0, 0};
        waitUntil(
            [&] {
                const Geometry now = clientArea(id);
                const bool still = now.x == last.x && now.y == last.y && now.width == 1200;
                last = now;
                std::this_thread::sleep_for(300ms);
                return still;
            },
            20s);
        editor = last;
        session.run({"xdotool", "windowactivate", "--sync", id});
        return id;
    }
    bool closeEditor(const std::string& id) {
        const int closes = occurrences("🔄 Editor window closed, refresh triggers...");
        session.run({"xdotool", "windowactivate", "--sync", id});
        return session.key("alt+F4") &&
               waitUntil(
                   [&] {
                       return occurrences("🔄 Editor window closed, refresh triggers...") > closes;
                   },
                   20s);
    }
    // Picks the first ungrouped snippet of the list; its record is read when it fills the form.
    bool selectFirstLooseSnippet() {
        const int reads = occurrences("📄 Template by id: ");
        for (int attempt = 0; attempt < 3; ++attempt) {
            clickInEditor(kFirstLooseX, kFirstLooseY);
            if (waitUntil([&] { return occurrences("📄 Template by id: ") > reads; }, 5s)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(EditorSession, SnippetMadeChangedAndDeletedInTheEditorIsUsedByTheNextTrigger) {
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();

    // Create: "+", the body, then name and trigger; Return in a field saves.
    std::string id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(clickInEditor(kAddX, kAddY));
    ASSERT_TRUE(clickInEditor(kBodyX, kBodyY));
    ASSERT_TRUE(session.type("Hello there"));
    ASSERT_TRUE(clickInEditor(kNameX, kNameY));
    ASSERT_TRUE(session.type("Greeting"));
    ASSERT_TRUE(session.key("Tab"));
    ASSERT_TRUE(session.type(":hi"));
    const int saves = occurrences("Save result:true");
    ASSERT_TRUE(session.key("Return"));
    ASSERT_TRUE(waitUntil([&] { return occurrences("Save result:true") > saves; }, 20s)) << log();
    ASSERT_TRUE(closeEditor(id)) << log();
    ASSERT_TRUE(waitUntil([&] { return watches(":hi"); }, 20s)) << log();

    ASSERT_TRUE(typeInto(target, ":hi"));
    ASSERT_TRUE(target.waitForText("Hello there")) << target.text() << "\n" << log();

    // Update: pick it, replace the body, Return in the name field.
    id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(selectFirstLooseSnippet()) << log();
    ASSERT_TRUE(clickInEditor(kBodyX, kBodyY));
    ASSERT_TRUE(session.key("ctrl+a"));
    ASSERT_TRUE(session.type("Bye now"));
    ASSERT_TRUE(clickInEditor(kNameX, kNameY));
    const int deletes = occurrences("Delete result:true");
    ASSERT_TRUE(session.key("Return"));
    ASSERT_TRUE(waitUntil([&] { return occurrences("Delete result:true") > deletes; }, 20s))
        << log();
    ASSERT_TRUE(closeEditor(id)) << log();
    ASSERT_TRUE(typeInto(target, " :hi"));
    ASSERT_TRUE(target.waitForText("Hello there Bye now")) << target.text() << "\n" << log();
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        const auto stored = store.byTrigger(":hi");
        ASSERT_EQ(stored.size(), 1u) << stored.dump();
        EXPECT_EQ(stored[0]["body"], "Bye now");
        EXPECT_EQ(stored[0]["name"], "Greeting");
    }

    // Delete with the form's button: the trigger is no longer watched.
    id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(selectFirstLooseSnippet()) << log();
    const int deletesBefore = occurrences("Delete result:true");
    ASSERT_TRUE(clickInEditor(kDeleteX, kDeleteY));
    ASSERT_TRUE(waitUntil([&] { return occurrences("Delete result:true") > deletesBefore; }, 20s))
        << log();
    ASSERT_TRUE(closeEditor(id)) << log();
    ASSERT_TRUE(waitUntil([&] { return !watches(":hi"); }, 20s)) << log();
    ASSERT_TRUE(typeInto(target, " :hi"));
    EXPECT_TRUE(target.waitForText("Hello there Bye now :hi")) << target.text() << "\n" << log();
    EXPECT_EQ(mvtest::SnippetStore(mvtest::agentDatabasePath(session)).byTrigger(":hi").size(), 0u);

    // Ctrl+Q in the editor window ends the agent cleanly.
    id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(session.key("ctrl+q"));
    ASSERT_TRUE(waitUntil([&] { return !agent.running(); }, 20s)) << log();
    const int status = agent.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Every control of the snippet form, the list column, the sidebar and the settings screen has an
// accessible name that a screen reader reads over the AT-SPI bus.
TEST_F(EditorSession, ControlsCarryTheirNamesOverAtSpi) {
    startAgentOnAtSpiBus();
    const std::string id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(clickInEditor(kAddX, kAddY));  // the form for a new snippet

    const auto names = [&] {
        return session.run({"/usr/bin/python3", MV_ATSPI_SCRIPT, "morvantellix"}).output;
    };
    const auto has = [](const std::string& tree, const std::string& role, const std::string& name) {
        return tree.find(role + "\t" + name + "\n") != std::string::npos;
    };
    std::string tree;
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = names();
            return has(tree, "push button", "Save & Create Another");
        },
        30s))
        << tree << "\n"
        << log();
    const std::pair<const char*, const char*> expected[] = {
        {"text", "Group Name (optional)"},
        {"text", "Snippet Name"},
        {"text", "Trigger, !!go"},
        {"text", "Description"},
        {"text", "Snippet Text"},
        // The form's tab buttons and the sidebar's entries are page tabs.
        {"page tab", "Snippet Text"},
        {"page tab", "Snippet Document"},
        {"push button", "Add new snippet"},
        {"push button", "Delete selected snippet"},
        {"push button", "Cancel"},
        {"push button", "Save & Create Another"},
        {"page tab", "Main"},
        {"page tab", "Clipboard"},
        {"page tab", "Account and sync"},
        {"page tab", "Settings"},
    };
    for (const auto& [role, name] : expected) {
        EXPECT_TRUE(has(tree, role, name)) << role << " " << name << "\n" << tree;
    }
    // No control is left without a name.
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string role : {"push button", "text", "toggle button", "check box",
                                       "radio button", "combo box", "page tab"}) {
            EXPECT_NE(line, role + "\t") << "a " << role << " without a name\n" << tree;
        }
    }

    // The settings screen: its switches carry their rows' titles.
    ASSERT_TRUE(clickInEditor(100, 199));
    ASSERT_TRUE(waitUntil(
        [&] {
            tree = names();
            return tree.find("Show Description") != std::string::npos;
        },
        30s))
        << tree;
    EXPECT_TRUE(tree.find("\tShow Documentation\n") != std::string::npos) << tree;
    EXPECT_TRUE(tree.find("\tLast Used\n") != std::string::npos) << tree;
    EXPECT_TRUE(tree.find("\tDate Created\n") != std::string::npos) << tree;
}

// Assistive technology alone, with neither pointer nor keys in the window: each sidebar entry is
// a page tab whose action shows its screen and which alone is selected then; on the account
// screen, text put in through the editable-text interface enables "Login".
TEST_F(EditorSession, SidebarEntriesArePageTabsWhoseActionSwitchesTheScreen) {
    startAgentOnAtSpiBus();
    ASSERT_FALSE(openEditor().empty()) << log();
    // Each entry, and an object that only its screen shows.
    struct Screen {
        std::string entry;
        std::string role;
        std::string name;
    };
    const std::vector<Screen> screens = {
        {"Main", "push button", "Add new snippet"},
        {"Clipboard", "label", "Clipboard history"},
        {"Account and sync", "push button", "Need an account? Register"},
        {"Settings", "", "Show Description"},
    };
    ASSERT_TRUE(waitForObject("page tab", "Main", "selected")) << lastTree();
    for (const size_t step : {1, 2, 3, 0}) {
        const Screen& shown = screens[step];
        ASSERT_TRUE(act("page tab", shown.entry)) << lastTree();
        ASSERT_TRUE(waitForObject(shown.role, shown.name)) << shown.entry << "\n" << lastTree();
        const std::string now = lastTree();
        for (const Screen& other : screens) {
            const bool current = other.entry == shown.entry;
            EXPECT_EQ(hasState(states(now, "page tab", other.entry), "selected"), current)
                << shown.entry << ": " << other.entry << "\n"
                << now;
            if (!current) {
                EXPECT_FALSE(states(now, other.role, other.name)) << other.name;
            }
        }
        if (shown.entry == "Account and sync") {
            EXPECT_FALSE(hasState(states(now, "push button", "Login"), "enabled")) << now;
            ASSERT_TRUE(putText("text", "Email", "ann@example.com"));
            ASSERT_TRUE(putText("password text", "Password", "secret-42", true));
            EXPECT_TRUE(waitForObject("push button", "Login", "enabled")) << lastTree();
        }
    }
}

// A snippet made by putting text into the form's fields through the editable-text interface
// and invoking "Save & Create Another" over AT-SPI is stored and expands once the editor closed.
TEST_F(EditorSession, SnippetMadeOverAtSpiIsStoredAndExpands) {
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgentOnAtSpiBus();
    const std::string id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(act("push button", "Add new snippet")) << lastTree();
    ASSERT_TRUE(waitForObject("push button", "Save & Create Another")) << lastTree();
    EXPECT_FALSE(hasState(states(lastTree(), "push button", "Save & Create Another"), "enabled"));
    ASSERT_TRUE(putText("text", "Group Name (optional)", " Voice "));
    ASSERT_TRUE(putText("text", "Snippet Name", "Spoken greeting"));
    ASSERT_TRUE(putText("text", "Trigger, !!go", ":spk", true));
    ASSERT_TRUE(putText("text", "Description", "made without keys"));
    ASSERT_TRUE(putText("text", "Snippet Text", "Hello from the bus"));
    const int saves = occurrences("Save result:true");
    ASSERT_TRUE(act("push button", "Save & Create Another")) << lastTree();
    ASSERT_TRUE(waitUntil([&] { return occurrences("Save result:true") > saves; }, 20s)) << log();
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        const auto stored = store.byTrigger(":spk");
        ASSERT_EQ(stored.size(), 1u) << stored.dump();
        EXPECT_EQ(stored[0]["body"], "Hello from the bus");
        EXPECT_EQ(stored[0]["name"], "Spoken greeting");
        EXPECT_EQ(stored[0]["group_name"], "Voice");
        EXPECT_EQ(stored[0]["description"], "made without keys");
    }

    ASSERT_TRUE(closeEditor(id)) << log();
    ASSERT_TRUE(waitUntil([&] { return watches(":spk"); }, 20s)) << log();
    ASSERT_TRUE(typeInto(target, ":spk"));
    EXPECT_TRUE(target.waitForText("Hello from the bus")) << target.text() << "\n" << log();
}

// A clipboard row turned into a snippet over AT-SPI: the sidebar's "Clipboard", the row's
// "More actions" menu and its "Add to snippet", the sheet's fields and "Save". The snippet is
// stored with the row's text and expands once the editor closed.
TEST_F(EditorSession, ClipboardRowBecomesASnippetThroughItsMenuOverAtSpi) {
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgentOnAtSpiBus();
    const std::string text = "row text over the bus";
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(target.window())});
    ASSERT_TRUE(session.copy(text));
    const std::string id = openEditor();
    ASSERT_FALSE(id.empty()) << log();
    ASSERT_TRUE(act("page tab", "Clipboard")) << lastTree();
    ASSERT_TRUE(waitForObject("", text)) << lastTree() << log();

    ASSERT_TRUE(act(kMenuButtonRole, "More actions")) << lastTree();
    ASSERT_TRUE(act("menu item", "Add to snippet")) << lastTree();
    ASSERT_TRUE(waitForObject("dialog", "Add to snippet")) << lastTree();
    EXPECT_FALSE(hasState(states(lastTree(), "push button", "Save"), "enabled")) << lastTree();
    ASSERT_TRUE(putText("text", "Group Name (optional)", "Clip", true));
    ASSERT_TRUE(putText("text", "Name", "From the row"));
    ASSERT_TRUE(putText("text", "Placeholder (e.g. !!go)", ":rowx"));
    const int saves = occurrences("Save result:true");
    ASSERT_TRUE(act("push button", "Save")) << lastTree();
    ASSERT_TRUE(waitUntil([&] { return occurrences("Save result:true") > saves; }, 20s)) << log();
    ASSERT_TRUE(waitUntil([&] { return !states(tree(), "dialog", "Add to snippet"); }, 20s));
    {
        mvtest::SnippetStore store(mvtest::agentDatabasePath(session));
        const auto stored = store.byTrigger(":rowx");
        ASSERT_EQ(stored.size(), 1u) << stored.dump();
        EXPECT_EQ(stored[0]["body"], text);
        EXPECT_EQ(stored[0]["name"], "From the row");
        EXPECT_EQ(stored[0]["group_name"], "Clip");
    }

    ASSERT_TRUE(closeEditor(id)) << log();
    ASSERT_TRUE(waitUntil([&] { return watches(":rowx"); }, 20s)) << log();
    ASSERT_TRUE(typeInto(target, "say :rowx"));
    EXPECT_TRUE(target.waitForText("say " + text)) << target.text() << "\n" << log();
}

}  // namespace
