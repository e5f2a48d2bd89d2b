// The agent's clipboard history as a process in a private X session: texts copied while a Qt
// window is in front are recorded, every copy in order, with its name and icon, and ":clip" typed
// into that window opens the history, where Return pastes the newest record.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agent_run.hpp"
#include "morvantellix_core.h"
#include "process.hpp"
#include "x_session.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mvtest::waitUntil;

namespace {

struct Row {
    std::string text;
    std::string appName;
    std::string icon;  // PNG bytes
};

// The history behind the agent's back, through a connection of its own.
class History {
  public:
    explicit History(const fs::path& path) {
        // The core makes the table, as the agent does at its start.
        CoreHandle* handle = create_clipboard_state(path.c_str());
        EXPECT_NE(handle, nullptr);
        free_core_handle(handle);
        sqlite3_open(path.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~History() { sqlite3_close(db_); }
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    std::vector<Row> rows(const std::string& text) {
        std::vector<Row> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_,
                           "SELECT text, app_name, app_icon FROM clipboard_history WHERE text = ?1",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            r.text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            r.appName = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const void* blob = sqlite3_column_blob(st, 2);
            r.icon.assign(static_cast<const char*>(blob),
                          static_cast<size_t>(sqlite3_column_bytes(st, 2)));
            out.push_back(r);
        }
        sqlite3_finalize(st);
        return out;
    }

    // Every stored text, oldest first.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT text FROM clipboard_history ORDER BY created_at, rowid", -1,
                           &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

    void add(const std::string& id, const std::string& text, int64_t createdAt) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_,
                           "INSERT INTO clipboard_history VALUES (?1, '', ?2, 'Earlier', NULL, ?3)",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, createdAt);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }

  private:
    sqlite3* db_ = nullptr;
};

class ClipSession : public ::testing::Test {
  protected:
    mvtest::XSession session;
    mvtest::Process agent;

    void SetUp() override { ASSERT_TRUE(session.ok()) << session.error(); }
    void TearDown() override {
        if (agent.pid() > 0) agent.stop();
    }

    fs::path databasePath() const { return mvtest::agentDatabasePath(session); }
    std::string log() const { return session.log("morvantellix"); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

    void startAgent() {
        agent = session.start({MV_AGENT_PATH});
        ASSERT_TRUE(waitUntil([&] { return mvtest::agentStarted(session); }, 30s)) << log();
    }

    // Copies `text` until the history holds it: the watcher takes its first count on its own
    // thread, and a copy made before that is the text present at its start. On a busy machine a
    // copy can be repeated before the first one is stored, so the text may be recorded twice.
    bool copyUntilRecorded(History& history, const std::string& text) {
        return waitUntil(
            [&] {
                if (!history.rows(text).empty()) return true;
                session.copy(text);
                return !history.rows(text).empty();
            },
            30s);
    }

    // Copies `text` once and waits until the history holds it: for a watcher known to run, so
    // that every row counts.
    bool copyOnceUntilRecorded(History& history, const std::string& text) {
        return session.copy(text) && waitUntil([&] { return !history.rows(text).empty(); }, 30s);
    }
};

TEST_F(ClipSession, CopiesAreRecordedWithTheNameAndIconOfTheWindowInFront) {
    mvtest::QtTarget target(session, "ClipTarget");
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(session.copy("there at start"));
    startAgent();
    History history(databasePath());

    ASSERT_TRUE(copyUntilRecorded(history, "copied in the target")) << log();
    const Row row = history.rows("copied in the target").front();
    EXPECT_EQ(row.appName, "ClipTarget");
    // The window's icon, a red square on a transparent ground, drawn into a 64 px square.
    const QImage icon = QImage::fromData(QByteArray::fromStdString(row.icon), "PNG");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(32, 32), QColor(255, 0, 0));
    EXPECT_TRUE(history.rows("there at start").empty());

    // Two copies 100 ms apart, by one application: two records, in order.
    mvtest::Process copier =
        session.start({MV_CLIP_COPIER_PATH, "100", "first of two", "second of two"});
    ASSERT_TRUE(
        waitUntil([&] { return session.log("clip_copier").find("ready") != std::string::npos; }));
    ASSERT_TRUE(waitUntil([&] { return !history.rows("second of two").empty(); }, 30s)) << log();
    const std::vector<std::string> texts = history.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"first of two", "second of two"}));
    EXPECT_EQ(history.rows("first of two").size(), 1u);
    // Copied texts never reach the log, only their lengths.
    EXPECT_FALSE(logged("copied in the target")) << log();
    copier.stop();
}

TEST_F(ClipSession, ClipTypedIntoTheTargetPastesTheNewestRecordOnReturn) {
    {
        History history(databasePath());
        const int64_t now = std::time(nullptr);
        history.add("older", "an older text", now - 3600);
        history.add("newest", "the newest text", now - 60);
    }
    mvtest::QtTarget target(session);
    ASSERT_TRUE(target.ok());
    startAgent();

    ASSERT_TRUE(session.type("say :clip"));
    ASSERT_TRUE(waitUntil([&] { return logged("🎯 Trigger found: :clip\n"); })) << log();
    // The overlay takes the keyboard.
    ASSERT_TRUE(waitUntil([&] { return session.activeWindowPid() == agent.pid(); }, 20s)) << log();
    ASSERT_TRUE(session.key("Return"));
    EXPECT_TRUE(target.waitForText("say the newest text")) << target.text() << "\n" << log();
    EXPECT_TRUE(logged("📄 Satrt inserting text: <15 characters> TriggerSequence::clip\n")) << log();
}

// The editor's clipboard tab, reached as a person would: the status icon's menu opens the editor,
// the sidebar's "Clipboard" opens the tab, each row's "More actions" button opens its menu.
class EditorClipboardTab : public ClipSession {
  protected:
    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    mvtest::Process tray;
    Box editor;

    void TearDown() override {
        if (HasFailure()) grabScreen();
        ClipSession::TearDown();
    }

    void grabScreen() const {
        fs::create_directories(MV_SCREENSHOT_DIR);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session.run({MV_SCREEN_GRAB_PATH, std::string(MV_SCREENSHOT_DIR) + "/" + name + ".png"});
    }

    // The visible windows whose WM_CLASS or name matches, with their geometry.
    std::vector<Box> windows(const std::string& how, const std::string& pattern) const {
        std::vector<Box> out;
        const auto ids = session.run({"xdotool", "search", "--onlyvisible", how, pattern});
        std::istringstream lines(ids.output);
        for (std::string id; std::getline(lines, id);) {
            auto v = mvtest::windowGeometry(session, id);
            if (v["WIDTH"] > 0 && v["HEIGHT"] > 0)
                out.push_back(Box{v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]});
        }
        return out;
    }

    // The frame the window manager draws around the visible window whose name matches:
    // "left, right, top, bottom".
    std::string frameExtents(const std::string& pattern) const {
        const std::string ids =
            session.run({"xdotool", "search", "--onlyvisible", "--name", pattern}).output;
        const std::string id = ids.substr(0, ids.find('\n'));
        const std::string out = session.run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}).output;
        const size_t at = out.find(" = ");
        if (at == std::string::npos) return out;
        return out.substr(at + 3, out.find('\n', at) - at - 3);
    }

    bool click(int x, int y) const {
        return session
                   .run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep",
                         "0.2", "click", "1"})
                   .exitCode == 0;
    }

    int count(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    unsigned long editorWindow() const {
        const auto ids =
            session.run({"xdotool", "search", "--onlyvisible", "--name", "^Snippets Editor$"});
        return std::stoul(ids.output.empty() ? "0" : ids.output);
    }

    // trayer, the agent, its status menu's "Editor", then the sidebar's "Clipboard".
    void openClipboardTab() {
        tray = session.start({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                              "request", "--height", "24", "--SetDockType", "true"});
        startAgent();
        std::vector<Box> icons;
        ASSERT_TRUE(waitUntil(
            [&] { return (icons = windows("--class", "morvantellix")).size() == 1; }, 20s))
            << "the status icon did not appear";
        const Box icon = icons[0];
        bool editorOpen = false;
        for (int attempt = 0; attempt < 3 && !editorOpen; ++attempt) {
            std::vector<Box> shown;
            ASSERT_TRUE(click(icon.x + icon.width / 2, icon.y + icon.height / 2));
            if (!waitUntil([&] { return (shown = windows("--class", "morvantellix")).size() == 2; },
                           5s))
                continue;
            const Box menu = shown[0].height > shown[1].height ? shown[0] : shown[1];
            // "Editor" is the first entry.
            ASSERT_TRUE(click(menu.x + menu.width / 2, menu.y + 12));
            editorOpen =
                waitUntil([&] { return windows("--name", "^Snippets Editor$").size() == 1; }, 10s);
        }
        ASSERT_TRUE(editorOpen) << log();
        editor = windows("--name", "^Snippets Editor$").front();
        const int before = count("Table exists: true");
        // The sidebar (200 wide): the application's name, then "Main", "Clipboard", ...
        ASSERT_TRUE(click(editor.x + 100, editor.y + kClipboardTabY));
        // The tab's model opens its own clipboard handle on the agent's file.
        ASSERT_TRUE(waitUntil([&] { return count("Table exists: true") > before; }, 20s)) << log();
    }

    // The open menu of a row: three entries and a divider (the status icon is 24 px high, a
    // tooltip less than 40).
    std::optional<Box> rowMenu() const {
        for (const Box& b : windows("--class", "morvantellix"))
            if (b.height > 40 && b.height < 200 && b.width < 400) return b;
        return std::nullopt;
    }

    // The pixels of a part of the screen as the X server has them (the pointer is not drawn).
    QImage screenPart(int x, int y, int width, int height) const {
        const std::string file = (session.scratch() / "screen.png").string();
        if (session.run({MV_SCREEN_GRAB_PATH, file}).exitCode != 0) return {};
        return QImage(QString::fromStdString(file))
            .copy(x, y, width, height)
            .convertToFormat(QImage::Format_RGB32);
    }

    // Opens the "More actions" menu of the row at `index` (0: the newest) and picks its entry
    // at `entry` (0: "Add to snippet", 1: "Save to clipboard") with the keyboard.
    void chooseInRow(int index, int entry) {
        const int x = editor.x + editor.width - kMenuButtonFromRight;
        const int y = editor.y + kFirstRowMenuY + index * kRowPitch;
        ASSERT_TRUE(click(x, y));
        ASSERT_TRUE(waitUntil([&] { return rowMenu().has_value(); }, 10s))
            << "the row's menu did not open";
        for (int i = 0; i <= entry; ++i) ASSERT_TRUE(session.key("Down"));
        ASSERT_TRUE(session.key("Return"));
    }

    // Where things are in the editor window, from the place xdotool gives for it (under openbox
    // 22 px below the client area's top): the sidebar's "Clipboard" entry; the first row's menu
    // button and the distance between rows.
    static constexpr int kClipboardTabY = 101;  // the entry spans 104-142 of the client area
    static constexpr int kMenuButtonFromRight = 66;
    static constexpr int kFirstRowMenuY = 96;
    static constexpr int kRowPitch = 80;
};

TEST_F(EditorClipboardTab, CopiesAppearAndComeBackAndBecomeSnippets) {
    if (session.run({"sh", "-c", "command -v trayer"}).exitCode != 0)
        GTEST_SKIP() << "trayer is not installed";
    mvtest::QtTarget target(session, "ClipTarget");
    ASSERT_TRUE(target.ok());
    History history(databasePath());
    openClipboardTab();

    // Copies made while the target is in front: each row appears at the top of the open tab
    // (the watcher's notice reloads the first page). The first builds a row with the target's
    // icon.
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(target.window())});
    // The watcher runs since the agent's start-up: each text is copied once.
    const int iconsBuilt = count("IconData:");
    ASSERT_TRUE(session.copy("first copied text"));
    ASSERT_TRUE(waitUntil([&] { return !history.rows("first copied text").empty(); }, 20s))
        << log();
    EXPECT_EQ(history.rows("first copied text").front().appName, "ClipTarget");
    ASSERT_TRUE(waitUntil([&] { return count("IconData:") > iconsBuilt; }, 20s)) << log();
    ASSERT_TRUE(session.copy("second copied text"));
    ASSERT_TRUE(waitUntil([&] { return !history.rows("second copied text").empty(); }, 20s))
        << log();

    // "Save to clipboard" on the newest row gives the second text back once its row is there,
    // and on the row below it the first.
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(editorWindow())});
    ASSERT_TRUE(waitUntil(
        [&] {
            chooseInRow(0, 1);
            return waitUntil([&] { return session.paste() == "second copied text"; }, 3s);
        },
        30s))
        << log();
    chooseInRow(1, 1);
    ASSERT_TRUE(waitUntil([&] { return session.paste() == "first copied text"; }, 10s))
        << session.paste().value_or("(nothing)") << "\n"
        << log();
    // The texts put back are not recorded again.
    EXPECT_EQ(history.rows("first copied text").size(), 1u);

    // "Add to snippet" on the newest row: a snippet with the trigger ":fromclip" and the row's
    // text, watched for once the trigger list is rebuilt.
    chooseInRow(0, 0);
    ASSERT_TRUE(waitUntil([&] { return windows("--name", "^Add to snippet$").size() == 1; }, 10s))
        << log();
    // A sheet 360 wide, without a frame of the window manager's: no minimise or maximise button.
    EXPECT_EQ(windows("--name", "^Add to snippet$").front().width, 360);
    EXPECT_TRUE(waitUntil([&] { return frameExtents("^Add to snippet$") == "0, 0, 0, 0"; }, 5s))
        << frameExtents("^Add to snippet$");
    ASSERT_TRUE(session.type("Clip"));
    ASSERT_TRUE(session.key("Tab"));
    ASSERT_TRUE(session.type("From clip"));
    ASSERT_TRUE(session.key("Tab"));
    ASSERT_TRUE(session.type(":fromclip"));
    ASSERT_TRUE(session.key("Return"));
    ASSERT_TRUE(waitUntil([&] { return windows("--name", "^Add to snippet$").empty(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return logged("\":fromclip\""); }, 20s)) << log();
    {
        mvtest::SnippetStore store(databasePath());
        const auto stored = store.byTrigger(":fromclip");
        ASSERT_EQ(stored.size(), 1u) << stored.dump();
        EXPECT_EQ(stored[0]["body"], "second copied text");
        EXPECT_EQ(stored[0]["group_name"], "Clip");
        EXPECT_EQ(stored[0]["name"], "From clip");
    }

    // Triggers are not watched while the editor is open: it is closed as a person would.
    const int refreshes = count("✅ Getting new placeholders: ");
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(editorWindow())});
    ASSERT_TRUE(session.key("alt+F4"));
    ASSERT_TRUE(waitUntil([&] { return count("✅ Getting new placeholders: ") > refreshes; }, 20s))
        << log();
    session.run({"xdotool", "windowactivate", "--sync", std::to_string(target.window())});
    ASSERT_TRUE(session.type("say :fromclip"));
    EXPECT_TRUE(target.waitForText("say second copied text")) << target.text() << "\n" << log();
}

// The "More actions" button under a real pointer: while its menu is open the menu holds the
// pointer, so the button hears nothing of the pointer leaving it. Once the menu has closed with
// the pointer elsewhere, the button looks as it did before it was ever pointed at.
TEST_F(EditorClipboardTab, TheMenuButtonLooksPlainOnceItsMenuClosedAwayFromIt) {
    if (session.run({"sh", "-c", "command -v trayer"}).exitCode != 0)
        GTEST_SKIP() << "trayer is not installed";
    {
        History history(databasePath());
        history.add("kept", "a kept text", std::time(nullptr) - 60);
    }
    openClipboardTab();
    const int x = editor.x + editor.width - kMenuButtonFromRight;
    const int y = editor.y + kFirstRowMenuY;
    const auto pointTo = [&](int px, int py) {
        return session.run({"xdotool", "mousemove", std::to_string(px), std::to_string(py)})
                   .exitCode == 0;
    };
    // The button's inner square (the button is 28 px wide) and a spot of the window well away
    // from it.
    const auto look = [&] { return screenPart(x - 8, y - 8, 16, 16); };
    const int awayX = editor.x + editor.width / 2, awayY = editor.y + editor.height - 40;

    ASSERT_TRUE(pointTo(awayX, awayY));
    // Its plain look: the button's dots on the row, the same in two grabs in a row.
    const auto drawn = [](const QImage& image) {
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px)
                if (image.pixel(px, py) != image.pixel(0, 0)) return true;
        return false;
    };
    QImage plain;
    ASSERT_TRUE(waitUntil([&] {
        const QImage before = plain;
        plain = look();
        return drawn(plain) && plain == before;
    }));
    struct Way {
        const char* name;
        std::function<bool(const Box& menu)> close;
    };
    const std::vector<Way> ways = {
        // "Save to clipboard", the entry in the middle of the menu (the divider is below it),
        // chosen with the pointer, which stays there.
        {"an entry clicked",
         [&](const Box& menu) {
             return pointTo(menu.x + menu.width / 2, menu.y + menu.height / 2) &&
                    session.run({"xdotool", "click", "1"}).exitCode == 0 &&
                    waitUntil([&] { return session.paste() == "a kept text"; }, 10s);
         }},
        {"Escape with the pointer away",
         [&](const Box&) { return pointTo(awayX, awayY) && session.key("Escape"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Over the button and away again: plain whatever the way before left.
        ASSERT_TRUE(pointTo(x, y) && pointTo(awayX, awayY));
        ASSERT_TRUE(waitUntil([&] { return look() == plain; }, 10s));
        // Pointed at, the button is highlighted; a click opens its menu below it.
        ASSERT_TRUE(pointTo(x, y));
        ASSERT_TRUE(waitUntil([&] { return look() != plain; }, 10s))
            << "no highlight under the pointer";
        ASSERT_EQ(session.run({"xdotool", "click", "1"}).exitCode, 0);
        std::optional<Box> menu;
        ASSERT_TRUE(waitUntil([&] { return (menu = rowMenu()).has_value(); }, 10s))
            << "the menu did not open";
        ASSERT_TRUE(way.close(*menu)) << log();
        ASSERT_TRUE(waitUntil([&] { return !rowMenu().has_value(); }, 10s));
        EXPECT_TRUE(waitUntil([&] { return look() == plain; }, 10s)) << "still highlighted";
    }
}

// The insertion's own clipboard writes (the snippet, then the content put back) are not history;
// a copy made between two insertions is.
TEST_F(ClipSession, InsertionsAddNoRowsWhileACopyInBetweenAddsOne) {
    {
        mvtest::SnippetStore store(databasePath());
        ASSERT_TRUE(store.add({.id = "CLIP-SIG",
                               .placeholder = ":sig",
                               .name = "Signature",
                               .body = "Best regards, Ann"}));
    }
    History history(databasePath());
    mvtest::QtTarget target(session, "ClipTarget");
    ASSERT_TRUE(target.ok());
    startAgent();
    // Once this is recorded the watcher runs: each text below is copied exactly once.
    const std::string running = "the watcher runs";
    ASSERT_TRUE(copyUntilRecorded(history, running)) << log();
    ASSERT_TRUE(copyOnceUntilRecorded(history, "before")) << log();
    const auto restores = [&] {
        const std::string all = log();
        int n = 0;
        for (size_t at = all.find("♻️ Clipboard buffer repared"); at != std::string::npos;
             at = all.find("♻️ Clipboard buffer repared", at + 1))
            ++n;
        return n;
    };

    ASSERT_TRUE(session.type("a :sig"));
    ASSERT_TRUE(target.waitForText("a Best regards, Ann")) << target.text() << "\n" << log();
    ASSERT_TRUE(waitUntil([&] { return restores() == 1; }, 30s)) << log();
    ASSERT_TRUE(copyOnceUntilRecorded(history, "between")) << log();
    ASSERT_TRUE(session.type(" :sig"));
    ASSERT_TRUE(target.waitForText("a Best regards, Ann Best regards, Ann"))
        << target.text() << "\n"
        << log();
    ASSERT_TRUE(waitUntil([&] { return restores() == 2; }, 30s)) << log();
    // The watcher handles changes in order: once this copy is in, every earlier one was looked at.
    ASSERT_TRUE(copyOnceUntilRecorded(history, "after")) << log();
    std::vector<std::string> texts = history.texts();
    texts.erase(texts.begin(), std::find_if(texts.begin(), texts.end(),
                                            [&](const std::string& t) { return t != running; }));
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "between", "after"})) << log();
}

}  // namespace
