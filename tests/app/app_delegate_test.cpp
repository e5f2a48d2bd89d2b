// The agent with the in-memory platform, a real snippet store in a temporary folder and virtual
// time: trigger handling, insertion, the permission flow, the status menu and the editor window.
#include "agent/app_delegate.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <system_error>

#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "fake_ui.hpp"
#include "kit/settings_manager.hpp"
#include "platform/fake.hpp"

using namespace mvapp;
using namespace std::chrono_literals;
using platform::Key;
using platform::KeyStroke;
using platform::fake::FakeApplication;

namespace {

// Pairs each synthetic key with the virtual time it went out, so a test can check both the key
// sequence and that all keys of one insertion were sent at the same instant; the defaulted
// equality lets whole vectors be compared.
struct TimedStroke {
    long at;  // ms of virtual time
    KeyStroke stroke;
    bool operator==(const TimedStroke&) const = default;
};

// Builds the agent around the in-memory platform, a virtual scheduler and a fake UI, but nothing
// runs until start(), so a test can first change trust, the frontmost window or the data folder.
// Every line the agent prints is caught into lines, which count and printed then query.
class Agent : public ::testing::Test {
  protected:
    platform::fake::FakePlatform fp;
    VirtualScheduler scheduler;
    fakes::FakeUi ui;
    std::vector<std::string> lines;
    // Declared after lines, so lines already exists when the capture is built; the flag passed
    // with each line is ignored and all lines land in one list.
    mv::ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};
    // The window the agent remembers at a trigger and pastes back into; tests change its paste
    // chord or make it disappear.
    std::shared_ptr<FakeApplication> target = std::make_shared<FakeApplication>("qt_target");
    std::vector<TimedStroke> strokes;
    // Held by pointer so each test decides when and with which settings the agent is built, and
    // TearDown can destroy it before the key observer goes.
    std::unique_ptr<AppDelegate> agent;

    // The target is frontmost before start so a trigger saves it as the previous app; the mouse at
    // 640,400 gives the overlay frame checked later; every synthetic stroke is routed to onStroke.
    void SetUp() override {
        fp.workspace->setFrontmost(target);
        fp.workspace->setMouseLocation({640, 400});
        fp.keySender->setObserver([this](const KeyStroke& s) { onStroke(s); });
    }

    // A synthetic key is recorded, and passes the agent's own tap like a typed one.
    bool shiftDown = false;
    // Records each stroke with the current virtual time, then feeds key-downs back to the tap as
    // typed text. That is why, after ";sig", the input buffer reads four backspaces and "v": the
    // insertion's own Backspace and Ctrl+V keys pass the tap. Control is not tracked, so Ctrl+V
    // arrives as a lowercase "v".
    void onStroke(const KeyStroke& s) {
        strokes.push_back({static_cast<long>(scheduler.now().count()), s});
        // Shift state decides between "V" and "v", so Ctrl+Shift+V reaches the tap as an uppercase
        // V.
        if (s.key == Key::Shift) shiftDown = s.down;
        // Key-ups are only recorded, never fed to the tap, so each key press adds one character at
        // most.
        if (!s.down) return;
        if (s.key == Key::Backspace) fp.keyTap->backspace();
        if (s.key == Key::V) fp.keyTap->key(shiftDown ? "V" : "v");
        // Insert is fed as whatever characters the platform gives for the Shift+Insert chord.
        if (s.key == Key::Insert)
            fp.keyTap->key(platform::pasteKeyCharacters(platform::PasteChord::ShiftInsert));
    }

    // The agent goes first while the observer still points into this fixture; clearing the
    // observer afterwards leaves the key sender with no callback that captures this fixture.
    void TearDown() override {
        agent.reset();
        fp.keySender->setObserver(nullptr);
    }

    // A data folder of this test's own, so each test starts with a fresh store.
    static std::string applicationId() {
        // The current test's name makes the folder differ per test; tests pass the same id to
        // dbPath to reach the very file the agent opened.
        return std::string("agent-test-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Builds the agent with a fresh UI from the fake and runs the launch, which prints the
    // database path, opens the store, checks the permission and builds the trigger list.
    void start() {
        agent = std::make_unique<AppDelegate>(fp.platform(), scheduler, ui.make(),
                                              AppDelegate::Config{applicationId()});
        agent->applicationDidFinishLaunching();
    }

    // Saves through the agent's own app state as a user snippet; the trigger list is not rebuilt
    // here, so tests call refreshTriggers afterwards.
    void addSnippet(const std::string& placeholder, const std::string& name,
                    const std::string& body) {
        TemplateEdit t;
        t.name = name;
        t.placeholder = placeholder;
        t.templateText = body;
        t.isUser = true;
        agent->appState()->saveTemplate(t);
    }

    std::vector<Template> stored(const std::string& placeholder) {
        // value() throws if the read failed, which fails the test instead of returning an empty
        // list.
        return agent->appState()->getTemplatesDb(placeholder, true).value();
    }

    // The fake tap delivers the characters, then runDue runs only tasks already due at the current
    // virtual time; anything scheduled later waits for runUntilIdle or advance.
    void type(const std::string& text) {
        fp.keyTap->type(text);
        scheduler.runDue();
    }

    // Counts whole-line matches only, so a test can demand a line printed exactly once.
    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // True when any captured line starts with the prefix; rfind from position 0 only checks the
    // start.
    bool printed(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Drops the times so a sequence can be compared with backspaces and chord helpers.
    std::vector<KeyStroke> strokeKeys() const {
        std::vector<KeyStroke> out;
        for (const auto& s : strokes) out.push_back(s.stroke);
        return out;
    }
};

// One key-down and one key-up per character: for example n = 2 gives four strokes.
std::vector<KeyStroke> backspaces(int n) {
    std::vector<KeyStroke> out;
    for (int i = 0; i < n; ++i) {
        out.push_back({Key::Backspace, true});
        out.push_back({Key::Backspace, false});
    }
    return out;
}

// The left vector is taken by value, appended to and returned, so expressions like backspaces(4) +
// kCtrlV build the expected sequence without changing either operand.
std::vector<KeyStroke> operator+(std::vector<KeyStroke> a, const std::vector<KeyStroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The default paste chord as the key sender emits it: Control wraps a press and release of V.
const std::vector<KeyStroke> kCtrlV = {
    {Key::Control, true}, {Key::V, true}, {Key::V, false}, {Key::Control, false}};

}  // namespace

// ---- start-up ----

TEST_F(Agent, StartUpFormsThePathOpensTheStoreAndBuildsTheTriggerList) {
    start();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const std::string expected =
        QDir(data)
            .filePath(QString::fromStdString(applicationId()) + "/templates.db")
            .toStdString();
    // The path is built from the data location, the test's id and templates.db, and the line
    // appears once.
    EXPECT_EQ(count("Path to Db: " + expected), 1);
    EXPECT_EQ(count("✅ Parent dirrectory exists"), 1);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(expected)));
    // The list is not empty even before any snippet is added, and the built-in clip trigger comes
    // first.
    ASSERT_FALSE(agent->triggerSequences().empty());
    EXPECT_EQ(agent->triggerSequences().front(), ":clip");
    EXPECT_TRUE(printed("✅ Getting new placeholders: ["));
    // One status item, with the three entries the StatusMenuEntries test names.
    ASSERT_EQ(ui.statusItems.size(), 1u);
    EXPECT_EQ(ui.statusItems[0].size(), 3u);
}

TEST(DbPath, FallsBackToTheDefaultFolderAndReusesIt) {
    // An empty id selects the default folder; the returned path is optional and empty only when
    // the folder cannot be made.
    const auto first = AppDelegate::dbPath("");
    ASSERT_TRUE(first);
    EXPECT_TRUE(QString::fromStdString(*first).endsWith("/MorvantellixApp/templates.db"));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(*first)).dir().exists());
    // A second call finds the folder already there and returns the same path rather than failing.
    EXPECT_EQ(AppDelegate::dbPath(""), first);  // an existing folder is no error
}

// A plain file named "blocked" stands where the folder should be, so creating it fails with
// not_a_directory and dbPath returns nullopt.
TEST(DbPath, NoPathWhenTheFolderCannotBeMade) {
    std::vector<std::string> lines;
    mv::ConsoleCapture capture([&](std::string_view l, bool) { lines.emplace_back(l); });
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data);
    QFile blocker(data + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder would go
    blocker.close();
    EXPECT_EQ(AppDelegate::dbPath("blocked"), std::nullopt);
    // The line names what went wrong, not the folder.
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{"❌ Can't create dirrectory: " +
                                  std::make_error_code(std::errc::not_a_directory).message()}));
}

// Same blocker, but at this test's own id, so launching cannot get a database path. EXPECT_EXIT
// runs the launch in a child process that must exit with EXIT_FAILURE and print the message; the
// inner capture with nullptr sends output to the real streams, where the death test looks for it.
TEST_F(Agent, StartUpStopsWithoutADatabasePath) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data);
    QFile blocker(data + "/" + QString::fromStdString(applicationId()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder would go
    blocker.close();
    agent = std::make_unique<AppDelegate>(fp.platform(), scheduler, ui.make(),
                                          AppDelegate::Config{applicationId()});
    EXPECT_EXIT(
        {
            mv::ConsoleCapture toTheRealStreams(nullptr);
            agent->applicationDidFinishLaunching();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "Fail access Db path");
}

// applicationWillTerminate stops the tap that start installed, so each setupEventTap call starts
// with no tap running; first the permission is missing, then the tap itself cannot be made.
TEST_F(Agent, NoTapWithoutThePermissionOrWhenItCannotBeMade) {
    start();
    fp.trust->setTrusted(false);
    agent->applicationWillTerminate();
    agent->setupEventTap();
    EXPECT_EQ(count("❌ Not accessibility permissions for creating event tap"), 1);
    EXPECT_FALSE(fp.keyTap->running());

    fp.trust->setTrusted(true);
    fp.keyTap->setAvailable(false);
    agent->setupEventTap();
    EXPECT_EQ(count("❌ Fail to create event tap. Check accessibility permissions!"), 1);
    EXPECT_FALSE(agent->isTapRunning());
}

// ---- triggers ----

TEST_F(Agent, SingleSnippetIsInsertedAtOnceWithoutUpdatingItsLastUse) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    // Kept to prove at the end that a single match does not touch the last-use time, unlike a pick
    // from the overlay.
    const int64_t shownBefore = stored(";sig").at(0).shown_ts;
    // Another program's copy, which must be back on the clipboard after the insertion.
    fp.pasteboard->externalCopy("what was copied");

    // Text before the trigger shows a match at the end of the buffer is enough.
    type("say ;sig");
    EXPECT_EQ(count("🎯 Trigger found: ;sig"), 1);
    EXPECT_EQ(count("💾 Save previous app: qt_target"), 1);
    // The match emptied the buffer; only the insertion's own keys passed the tap since.
    EXPECT_EQ(agent->inputBuffer(), "\b\b\b\bv");
    EXPECT_TRUE(ui.overlays.empty());
    EXPECT_EQ(count("✅ Loaded templates: 1"), 1);
    // The text itself is never printed, only its length.
    EXPECT_EQ(count("📄 Satrt inserting text: <12 characters> TriggerSequence:;sig"), 1);

    scheduler.runUntilIdle();
    // Four backspaces erase the four typed characters of ";sig", then the paste chord follows.
    EXPECT_EQ(strokeKeys(), backspaces(4) + kCtrlV);
    // The window never lost the keyboard: it is not activated again.
    EXPECT_EQ(target->activateCalls(), 0);
    EXPECT_EQ(count("🔄 Return focus to: qt_target"), 1);
    // The snippet is written first, then the earlier copy is written back.
    EXPECT_EQ(fp.pasteboard->writtenTexts(),
              (std::vector<std::string>{"Best regards", "what was copied"}));
    EXPECT_EQ(fp.pasteboard->text(), "what was copied");
    EXPECT_EQ(stored(";sig").at(0).shown_ts, shownBefore);
}

// A window's name comes from another program and a trigger may come from a sync: either can hold
// line breaks and other control characters, and each line the agent prints stays one line.
TEST_F(Agent, OutsideNamesAndTriggersStayOnOneLine) {
    // The name holds a line break, an escape and a carriage return; lines below expect them
    // escaped, and no line may begin with "Root: ", which only a split line would produce.
    auto window = std::make_shared<FakeApplication>("Shell\nRoot: \x1b[2Jyes\r");
    fp.workspace->setFrontmost(window);
    start();
    // A tab inside the trigger, printed as \t in every line that names it.
    addSnippet(";a\tb", "Tabbed", "text");
    agent->refreshTriggers();

    type(";a\tb");
    scheduler.runUntilIdle();
    EXPECT_FALSE(printed("Root: "));
    EXPECT_EQ(count("🎯 Trigger found: ;a\\tb"), 1);
    EXPECT_EQ(count("💾 Save previous app: Shell\\nRoot: \\u001b[2Jyes\\r"), 1);
    EXPECT_EQ(count("🗑️ Delete trigger:;a\\tb"), 1);
    EXPECT_EQ(count("🔄 Return focus to: Shell\\nRoot: \\u001b[2Jyes\\r"), 1);
}

// The length in that line counts code points, as the core's lines count a copied text or a
// snippet's body, so one text shows one length everywhere: an "e" with a combining accent is two,
// a thumbs-up with a skin tone two.
TEST_F(Agent, InsertedTextLengthCountsCodePointsAsTheCoreDoes) {
    start();
    // By the comment above: four letters, the accent, the space and the two code points of the
    // thumbs-up give 8.
    addSnippet(";acc", "Accent", "cafe\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    agent->refreshTriggers();
    type(";acc");
    EXPECT_EQ(count("📄 Satrt inserting text: <8 characters> TriggerSequence:;acc"), 1);
}

TEST_F(Agent, SeveralSnippetsOpenTheOverlayAndThePickWritesItsLastUseFirst) {
    start();
    addSnippet(";multi", "First", "one");
    addSnippet(";multi", "Second", "two");
    agent->refreshTriggers();
    // The clock is set after the snippets are saved, so only the pick writes with it:
    // 1700000000900 ms becomes a stored shown_ts of 1700000000, whole seconds with the 900 ms
    // dropped.
    agent->appState()->setClock([] {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000900));
    });

    type(";multi");
    ASSERT_EQ(ui.overlays.size(), 1u);
    const auto& request = ui.overlays[0]->request;
    ASSERT_EQ(request.templates.size(), 2u);
    EXPECT_EQ(count("✅ Loaded templates: 2"), 1);
    // The mouse at 640,400 minus 300 on each axis gives 340,100 as the corner, with a 600 by 400
    // frame.
    EXPECT_EQ(request.frame, (Rect{340, 100, 600, 400}));  // 300 left of, 300 above the mouse
    // With an overlay open nothing is sent until a snippet is picked.
    EXPECT_TRUE(strokes.empty());

    const Template chosen = request.templates[1];
    request.onSelect(chosen);
    // Written before the insertion sends anything.
    EXPECT_TRUE(strokes.empty());
    for (const auto& t : stored(";multi")) {
        if (t.id == chosen.id) {
            EXPECT_EQ(t.shown_ts, 1700000000);
        }
    }
    EXPECT_TRUE(ui.overlays[0]->closed);
    EXPECT_EQ(count("🚪 Close window"), 1);
    // The insertion runs after the overlay closed: six backspaces for ";multi", then the paste.
    scheduler.runUntilIdle();
    EXPECT_FALSE(agent->hasSnippetOverlay());
    EXPECT_EQ(strokeKeys(), backspaces(6) + kCtrlV);
    EXPECT_EQ(fp.pasteboard->writtenTexts().front(), chosen.body);
}

TEST_F(Agent, TheSortSettingIsTakenAtTheNextTrigger) {
    start();
    addSnippet(";sort", "Older, used last", "one");
    addSnippet(";sort", "Newer, never used", "two");
    {
        // Creation and last-use times apart, as days of use would leave them.
        sqlite3* raw = nullptr;
        // Opens the agent's own store file directly to set creation and last-use times that
        // addSnippet does not set.
        ASSERT_EQ(sqlite3_open(AppDelegate::dbPath(applicationId()).value().c_str(), &raw),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw,
                               "UPDATE templates SET created_at = 100, shown_ts = 500 WHERE name "
                               "= 'Older, used last';"
                               "UPDATE templates SET created_at = 200, shown_ts = 0 WHERE name = "
                               "'Newer, never used';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    agent->refreshTriggers();
    auto& settings = SettingsManager::shared();
    const struct {
        bool byLastUse;
        const char* first;
    } cases[] = {
        {true, "Older, used last"}, {false, "Newer, never used"}, {true, "Older, used last"}};
    for (const auto& c : cases) {
        // What the settings screen stores, the next trigger uses.
        settings.setSortByLastUsed(c.byLastUse);
        type(";sort");
        ASSERT_FALSE(ui.overlays.empty());
        EXPECT_EQ(ui.overlays.back()->request.templates.front().name, c.first) << c.byLastUse;
        // Closing without a pick leaves nothing inserted, so each round starts clean.
        ui.overlays.back()->request.onClose();
        scheduler.runUntilIdle();
    }
    // The settings object is shared across tests in the process, so it is set back to sorting by
    // last use.
    settings.setSortByLastUsed(true);
}

TEST_F(Agent, OverlayEscapeClosesWithoutInserting) {
    start();
    // Typed before any snippet exists, and ignored since it matches nothing.
    type(";none");  // not a trigger
    addSnippet(";a", "A", "a");
    addSnippet(";a", "B", "b");
    agent->refreshTriggers();
    type(";a");
    ASSERT_EQ(ui.overlays.size(), 1u);
    // Escape is modeled by the close callback: the overlay closes, no keys go out and the
    // clipboard is never written.
    ui.overlays[0]->request.onClose();
    scheduler.runUntilIdle();
    EXPECT_TRUE(ui.overlays[0]->closed);
    EXPECT_TRUE(strokes.empty());
    EXPECT_TRUE(fp.pasteboard->writtenTexts().empty());
}

TEST_F(Agent, ClipIsTestedFirstAndOpensNothingWithoutAHistory) {
    start();
    addSnippet(":clip", "Shadowed", "never");
    agent->refreshTriggers();
    const auto& triggers = agent->triggerSequences();
    // A snippet named :clip adds a second entry; the built-in one stays first, so it wins the
    // match.
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), ":clip"), 2);

    type("x:clip");
    EXPECT_EQ(count("🎯 Trigger found: :clip"), 1);
    EXPECT_EQ(count("⚠️ Clipboard history is empty"), 1);
    // With an empty history the clip trigger loads no snippets and opens no overlay, yet still
    // empties the buffer and remembers the window.
    EXPECT_FALSE(printed("✅ Loaded templates"));
    EXPECT_TRUE(ui.overlays.empty());
    EXPECT_EQ(agent->inputBuffer(), "");
    EXPECT_EQ(agent->previousApp(), target);
}

TEST_F(Agent, KeysAreIgnoredWhileTheEditorIsOpen) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    type("ab");
    agent->statusItemClickedEditor();
    ASSERT_EQ(ui.editors.size(), 1u);
    type(";sig");
    EXPECT_FALSE(printed("🎯"));
    // While the editor is open typed keys neither match nor reach the buffer, which keeps the
    // earlier "ab".
    EXPECT_EQ(agent->inputBuffer(), "ab");

    // Closing the window rebuilds the list and watches keys again.
    ui.editors[0]->onClosed();
    EXPECT_EQ(count("🔄 Editor window closed, refresh triggers..."), 1);
    EXPECT_FALSE(agent->isContentViewOpen());
    type(";sig");
    EXPECT_EQ(count("🎯 Trigger found: ;sig"), 1);
}

TEST_F(Agent, AClickClearsTheTypedCharacters) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    type(";si");
    // A click means the caret may have moved, so the partly typed trigger is dropped and the later
    // "g" cannot complete ";sig".
    fp.keyTap->click();
    scheduler.runDue();
    EXPECT_EQ(agent->inputBuffer(), "");
    type("g");
    EXPECT_FALSE(printed("🎯"));
}

TEST_F(Agent, EmptyPlaceholderNeverMatches) {
    start();
    addSnippet("", "No trigger", "body");
    agent->refreshTriggers();
    const auto& triggers = agent->triggerSequences();
    // The empty trigger is listed yet never matches, or any typed key would fire it.
    EXPECT_NE(std::find(triggers.begin(), triggers.end(), ""), triggers.end());
    type("hello");
    EXPECT_FALSE(printed("🎯"));
}

TEST_F(Agent, NoTriggerMatchesBeforeTheFirstRefresh) {
    agent = std::make_unique<AppDelegate>(fp.platform(), scheduler, ui.make(),
                                          AppDelegate::Config{applicationId()});
    // Only the tap is installed; without the launch no store is open and the list is empty.
    agent->checkAccessibilityPermissions();  // the tap, without the store
    type(":clip");
    EXPECT_FALSE(printed("🎯"));
    agent->refreshTriggers();
    // A refresh without a store prints a warning and leaves the list empty, not even the built-in
    // clip trigger.
    EXPECT_EQ(count("⚠️ None when update triggers"), 1);
    EXPECT_TRUE(agent->triggerSequences().empty());
}

// ---- insertion ----

TEST_F(Agent, InsertionRunsAtOnceWithItsLinesInOrder) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    fp.pasteboard->externalCopy("old");
    type(";sig");
    // A single snippet: the window kept the focus, so every key goes out at once.
    const long t0 = static_cast<long>(scheduler.now().count());
    EXPECT_EQ(strokeKeys(), backspaces(4) + kCtrlV);
    for (const auto& s : strokes) EXPECT_EQ(s.at, t0);
    EXPECT_EQ(fp.pasteboard->text(), "Best regards");
    // The target fetches the text: the previous content comes back after a short grace.
    EXPECT_EQ(fp.pasteboard->externalFetch(), "Best regards");
    scheduler.runUntilIdle();
    EXPECT_EQ(fp.pasteboard->text(), "old");
    EXPECT_LE(scheduler.now().count(), t0 + 60);

    using Event = platform::fake::FakeKeySender::Event;
    const auto events = fp.keySender->events();
    ASSERT_FALSE(events.empty());
    // The key sender wraps the whole insertion between a Begin and an End event.
    EXPECT_EQ(events.front().kind, Event::Kind::Begin);
    EXPECT_EQ(events.back().kind, Event::Kind::End);

    const std::vector<std::string> order = {
        "📄 Satrt inserting text: <12 characters> TriggerSequence:;sig",
        "🚪 Close window",
        "🔄 Return focus to: qt_target",
        "⌨️ Starting process inserting TriggerSequence:;sig",
        "🗑️ Delete trigger:;sig",
        "💾 Save old clipboard buffer",
        "📋 Text copied to clipboard buffer",
        "⌨️ Send Cmd+V",
        "✅ Cmd+V sent",
        "♻️ Clipboard buffer repared"};
    auto it = lines.begin();
    for (const auto& line : order) {
        // Each line is searched from where the previous one was found, so the lines must appear in
        // this order with any others between them.
        it = std::find(it, lines.end(), line);
        EXPECT_NE(it, lines.end()) << line;
    }
}

TEST_F(Agent, PreviousClipboardComesBackWhole) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    // Two formats, one binary with an embedded zero byte kept by the explicit length of 8, must
    // come back byte for byte.
    const platform::ClipboardContent previous = {{"text/plain;charset=utf-8", "caption"},
                                                 {"image/png", std::string("\x89PNG\r\n\0x", 8)}};
    fp.pasteboard->externalSetContent(previous);
    type(";sig");
    EXPECT_EQ(fp.pasteboard->text(), "Best regards");
    scheduler.runUntilIdle();
    EXPECT_EQ(fp.pasteboard->content(), previous);

    // An empty clipboard stays empty afterwards, without the restore line.
    fp.pasteboard->externalClear();
    lines.clear();
    type(";sig");
    scheduler.runUntilIdle();
    EXPECT_TRUE(fp.pasteboard->content().empty());
    EXPECT_EQ(count("♻️ Clipboard buffer repared"), 0);
}

TEST_F(Agent, OneBackspacePerUserPerceivedCharacter) {
    start();
    const std::string trigger = ";\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // ";👍🏽": two characters
    addSnippet(trigger, "Thumb", "thanks");
    agent->refreshTriggers();
    type(trigger);
    scheduler.runUntilIdle();
    // The thumb with its skin tone counts as one character, so ";" and it take two backspaces.
    EXPECT_EQ(strokeKeys(), backspaces(2) + kCtrlV);
}

TEST_F(Agent, NothingIsErasedWhenTheRememberedWindowIsGone) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    fp.pasteboard->externalCopy("keep");
    // The window is gone before typing: the insertion sends no key, writes no clipboard text and
    // activates nothing.
    target->setExists(false);  // gone between the trigger and the insertion
    type(";sig");
    scheduler.runUntilIdle();
    EXPECT_TRUE(strokes.empty());
    EXPECT_TRUE(fp.pasteboard->writtenTexts().empty());
    EXPECT_EQ(fp.pasteboard->text(), "keep");
    EXPECT_EQ(target->activateCalls(), 0);
}

TEST_F(Agent, WithoutARememberedApplicationThePasteGoesToTheFrontAtOnce) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    // With no frontmost window nothing is saved, and the paste goes to whatever is in front, at
    // once and without a focus line.
    fp.workspace->setFrontmost(nullptr);
    type(";sig");
    const long t0 = static_cast<long>(scheduler.now().count());
    EXPECT_FALSE(printed("💾 Save previous app"));
    scheduler.runUntilIdle();
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.front().at, t0);  // no overlay took the keyboard: at once
    EXPECT_EQ(strokeKeys(), backspaces(4) + kCtrlV);
    EXPECT_FALSE(printed("🔄 Return focus to"));
}

TEST_F(Agent, TerminalsGetTheirOwnPasteChord) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    target->setPasteChord(platform::PasteChord::CtrlShiftV);
    type(";sig");
    scheduler.runUntilIdle();
    // The platform gives the key sequence for each chord, so the expected strokes follow the
    // target's chord.
    EXPECT_EQ(strokeKeys(),
              backspaces(4) + platform::pasteStrokes(platform::PasteChord::CtrlShiftV));
}

// xterm pastes the PRIMARY selection with Shift+Insert: the text must be there at the paste, and
// what was selected before comes back with the clipboard.
TEST_F(Agent, AChordThatPastesPrimaryFindsTheTextThereAndPrimaryComesBack) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    target->setPasteChord(platform::PasteChord::ShiftInsert);
    fp.pasteboard->externalCopy("copied");
    const platform::ClipboardContent selected = {
        {platform::fake::FakePasteboard::kTextFormat, "selected earlier"},
        {"COMPOUND_TEXT", "selected earlier"}};
    fp.primary->externalSetContent(selected);
    // What both selections hold when the paste key goes down.
    std::vector<std::optional<std::string>> atPaste;
    // Keeps onStroke for recording and feeding the tap, and also takes a snapshot of both
    // selections when Insert goes down.
    fp.keySender->setObserver([&](const KeyStroke& s) {
        onStroke(s);
        if (s == KeyStroke{Key::Insert, true}) {
            atPaste = {fp.pasteboard->text(), fp.primary->text()};
        }
    });

    type(";sig");
    scheduler.runUntilIdle();
    EXPECT_EQ(strokeKeys(),
              backspaces(4) + platform::pasteStrokes(platform::PasteChord::ShiftInsert));
    EXPECT_EQ(atPaste, (std::vector<std::optional<std::string>>{"Best regards", "Best regards"}));
    // PRIMARY gets back both earlier formats and the clipboard its earlier copy.
    EXPECT_EQ(fp.primary->content(), selected);
    EXPECT_EQ(fp.pasteboard->text(), "copied");

    // Nothing was selected: PRIMARY is empty again afterwards.
    fp.primary->externalClear();
    type(";sig");
    scheduler.runUntilIdle();
    // The snapshot is from the second paste, with the same text in both selections.
    EXPECT_EQ(atPaste, (std::vector<std::optional<std::string>>{"Best regards", "Best regards"}));
    EXPECT_TRUE(fp.primary->content().empty());
    EXPECT_EQ(fp.pasteboard->text(), "copied");
}

TEST_F(Agent, ClipboardChordsLeavePrimaryAlone) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    fp.primary->externalCopy("selected");
    for (const auto chord : {platform::PasteChord::CtrlV, platform::PasteChord::CtrlShiftV}) {
        target->setPasteChord(chord);
        // Strokes are cleared each round so the comparison covers one insertion only.
        strokes.clear();
        type(";sig");
        scheduler.runUntilIdle();
        EXPECT_EQ(strokeKeys(), backspaces(4) + platform::pasteStrokes(chord));
    }
    // With clipboard chords PRIMARY is never written, in either form.
    EXPECT_EQ(fp.primary->setTextCalls(), 0);
    EXPECT_EQ(fp.primary->setContentCalls(), 0);
    EXPECT_EQ(fp.primary->text(), "selected");
}

// Pasting PRIMARY without the text there would insert whatever was selected last.
TEST_F(Agent, NoPasteWhenPrimaryCannotTakeTheText) {
    start();
    addSnippet(";sig", "Signature", "Best regards");
    agent->refreshTriggers();
    target->setPasteChord(platform::PasteChord::ShiftInsert);
    fp.pasteboard->externalCopy("copied");
    fp.primary->setAvailable(false);
    type(";sig");
    scheduler.runUntilIdle();
    // The trigger is still erased, but no paste chord follows once PRIMARY cannot take the text,
    // and the clipboard keeps its copy.
    EXPECT_EQ(strokeKeys(), backspaces(4));
    EXPECT_EQ(count("❌ Can't put the text on the clipboard"), 1);
    EXPECT_EQ(fp.pasteboard->text(), "copied");
}

// ---- permission flow ----

TEST_F(Agent, PermissionGrantedAtStartInstallsTheTapAtOnce) {
    start();
    EXPECT_EQ(count("✅ Accessibility permissions already granted"), 1);
    EXPECT_EQ(count("✅ Event tap starting"), 1);
    // Already trusted at launch: no prompt, no polling, and the tap runs straight away.
    EXPECT_EQ(fp.trust->prompts(), 0);
    EXPECT_FALSE(agent->isPermissionPolling());
    EXPECT_TRUE(fp.keyTap->running());
}

TEST_F(Agent, PermissionGrantedAfterTenSeconds) {
    fp.trust->setTrusted(false);
    start();
    EXPECT_EQ(count("⚠️ Request Accessibility permissions..."), 1);
    EXPECT_EQ(fp.trust->prompts(), 1);
    EXPECT_FALSE(fp.keyTap->running());
    scheduler.advance(10'000ms);
    fp.trust->setTrusted(true);
    scheduler.advance(1'000ms);
    // Polling checks once a second: ten waiting lines for the first ten seconds, then the eleventh
    // check finds the permission and installs the tap.
    EXPECT_EQ(count("⏳ Waiting Accessibility permissions..."), 10);
    EXPECT_EQ(count("✅ Accessibility permissions granted!"), 1);
    EXPECT_TRUE(fp.keyTap->running());
    EXPECT_FALSE(agent->isPermissionPolling());
    // Two more minutes pass with no timeout line and no alert, so polling really ended.
    scheduler.advance(120'000ms);
    EXPECT_FALSE(printed("⏱️"));
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(Agent, PermissionNeverGrantedEndsInTheAlert) {
    fp.trust->setTrusted(false);
    // Answers are indexes into the alert's buttons and are used in order, one per alert.
    ui.answers = {2};  // "Close"
    start();
    scheduler.advance(59'999ms);
    // At 59,999 ms only 59 checks have run; the 60th, at exactly one minute, times out and shows
    // the alert.
    EXPECT_EQ(count("⏳ Waiting Accessibility permissions..."), 59);
    EXPECT_TRUE(ui.alerts.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(count("⏳ Waiting Accessibility permissions..."), 60);
    EXPECT_EQ(count("⏱️ Timeout waiting Accessibility permissions"), 1);
    ASSERT_EQ(ui.alerts.size(), 1u);
    const AlertSpec& alert = ui.alerts[0];
    EXPECT_EQ(alert.messageText, "Accessibility Permissions Required");
    EXPECT_EQ(alert.informativeText,
              "The application cannot work without Accessibility permissions.\n\nPlease:\n1. "
              "Open System Settings\n2. Privacy & Security → Accessibility\n3. Enable the toggle "
              "for this application\n4. Restart the application");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Open Settings", "Retry", "Close"}));
    // "Close" gives up.
    scheduler.advance(300'000ms);
    EXPECT_EQ(count("⏳ Waiting Accessibility permissions..."), 60);
    EXPECT_EQ(ui.alerts.size(), 1u);
    EXPECT_FALSE(fp.keyTap->running());
}

TEST_F(Agent, RetryPromptsAgainAndWaitsAnotherMinute) {
    fp.trust->setTrusted(false);
    ui.answers = {1, 2};  // "Retry", then "Close"
    start();
    scheduler.advance(60'000ms);
    // "Retry" prompts a second time and starts another minute of polling, which ends in a second
    // alert answered "Close", after 120 checks in all.
    EXPECT_EQ(fp.trust->prompts(), 2);
    EXPECT_TRUE(agent->isPermissionPolling());
    scheduler.advance(60'000ms);
    EXPECT_EQ(count("⏳ Waiting Accessibility permissions..."), 120);
    EXPECT_EQ(ui.alerts.size(), 2u);

    // Retry once the permission is there installs the tap.
    fp.trust->setTrusted(false);
    ui.answers = {1};
    // Called directly while still untrusted, answered "Retry": polling resumes and finds the
    // permission granted a second later.
    agent->showAccessibilityAlert();  // answered "Retry" while still untrusted: polls again
    fp.trust->setTrusted(true);
    scheduler.advance(1'000ms);
    EXPECT_TRUE(fp.keyTap->running());
}

TEST_F(Agent, OpenSettingsPollsAgainWithoutAPrompt) {
    fp.trust->setTrusted(false);
    ui.answers = {0, 2};  // "Open Settings", then "Close"
    start();
    scheduler.advance(60'000ms);
    // "Open Settings" opens the system settings once and polls again without a second prompt.
    EXPECT_EQ(fp.trust->settingsOpens(), 1);
    EXPECT_EQ(fp.trust->prompts(), 1);
    EXPECT_TRUE(agent->isPermissionPolling());
    scheduler.advance(60'000ms);
    EXPECT_EQ(ui.alerts.size(), 2u);
}

TEST_F(Agent, QuitStopsThePollAndTheTap) {
    fp.trust->setTrusted(false);
    start();
    scheduler.advance(3'000ms);
    // Quitting after three checks cancels the poll: no more checks and no alert in the next two
    // minutes.
    agent->applicationWillTerminate();
    scheduler.advance(120'000ms);
    EXPECT_EQ(count("⏳ Waiting Accessibility permissions..."), 3);
    EXPECT_TRUE(ui.alerts.empty());

    fp.trust->setTrusted(true);
    agent->checkAccessibilityPermissions();
    EXPECT_TRUE(fp.keyTap->running());
    agent->applicationWillTerminate();
    EXPECT_FALSE(fp.keyTap->running());
    // The second quit stops the running tap exactly once.
    EXPECT_EQ(fp.keyTap->stopCalls(), 1);
}

// ---- status menu, input monitor, editor ----

TEST_F(Agent, StatusMenuEntries) {
    start();
    const auto menu = agent->statusMenu();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].title, "Editor");
    EXPECT_EQ(menu[0].shortcut, "");
    EXPECT_EQ(menu[1].title, "");  // separator
    EXPECT_EQ(menu[2].title, "Quit");
    EXPECT_EQ(menu[2].shortcut, "Ctrl+Q");
    // Quit ends the application through the UI; Editor opens one editor window.
    menu[2].action();
    EXPECT_EQ(ui.terminations, 1);
    menu[0].action();
    EXPECT_EQ(ui.editors.size(), 1u);
}

TEST_F(Agent, InputMonitorAlertListsTheTriggersAndOpensTheTestWindow) {
    start();
    addSnippet(";q\"uote", "Quote", "q");
    agent->refreshTriggers();
    ui.answers = {0};
    agent->statusItemClicked();
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Input Monitor");
    EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Test Window", "Quit"}));
    const std::string& info = ui.alerts[0].informativeText;
    // The triggers appear as a quoted list beginning with the built-in clip trigger, and a quote
    // inside a trigger is escaped with a backslash.
    EXPECT_EQ(info.rfind("The app monitors input '[\":clip\", ", 0), 0u) << info;
    EXPECT_NE(info.find("\";q\\\"uote\""), std::string::npos) << info;
    EXPECT_NE(info.find("]' in any input fields.\n\nStatus: ✅ Active"), std::string::npos) << info;
    // "Test Window" shows the overlay for the empty trigger.
    EXPECT_EQ(ui.overlays.size(), 1u);

    // Untrusted now, so the status shows permissions required, and answer 1, "Quit", ends the
    // application.
    fp.trust->setTrusted(false);
    ui.answers = {1};
    agent->statusItemClicked();
    EXPECT_NE(ui.alerts[1].informativeText.find("Status: ❌ Permissions required"),
              std::string::npos);
    EXPECT_EQ(ui.terminations, 1);
}

TEST_F(Agent, EditorTwiceBringsTheOpenWindowForward) {
    start();
    agent->statusItemClickedEditor();
    agent->statusItemClickedEditor();
    ASSERT_EQ(ui.editors.size(), 1u);
    // The second click raises the open window rather than making another.
    EXPECT_EQ(ui.editors[0]->raised, 1);
    // The window gets the agent's database and a way to rebuild the trigger list.
    EXPECT_EQ(ui.editors[0]->request.dbPath, AppDelegate::dbPath(applicationId()));
    ASSERT_TRUE(ui.editors[0]->request.refreshTriggers);
    const int before = count("🔄 Refresh trigger list...");
    ui.editors[0]->request.refreshTriggers();
    EXPECT_EQ(count("🔄 Refresh trigger list..."), before + 1);
    ui.editors[0]->onClosed();
    // runDue lets any work the close scheduled finish before the window is checked as gone; the
    // next click then makes a new one.
    scheduler.runDue();
    EXPECT_FALSE(agent->hasEditorWindow());
    agent->statusItemClickedEditor();
    EXPECT_EQ(ui.editors.size(), 2u);
}
