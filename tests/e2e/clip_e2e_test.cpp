// The agent's clipboard history as a process in a private X session: texts copied while a Qt
// window is in front are recorded, every copy in order, with its name and icon, and ":clip" typed
// into that window opens the history, where Return pastes the newest record.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <ctime>
#include <filesystem>
#include <optional>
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
    // thread, and a copy made before that is the text present at its start.
    bool copyUntilRecorded(History& history, const std::string& text) {
        return waitUntil(
            [&] {
                if (!history.rows(text).empty()) return true;
                session.copy(text);
                return !history.rows(text).empty();
            },
            30s);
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

}  // namespace
