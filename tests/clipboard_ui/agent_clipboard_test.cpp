// The agent's clipboard history with the in-memory platform and virtual time: the watcher runs
// from start-up and announces each record on the main thread, ":clip" shows the first page
// newest first, and a chosen record is pasted in place of the trigger.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <mutex>
#include <thread>

#include "agent/app_delegate.hpp"
#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "clip_fixture.hpp"
#include "clipboard/clipboard_notifications.hpp"
#include "platform/fake.hpp"

using namespace mvapp;
using namespace std::chrono_literals;
using cliptest::HistoryFile;
using cliptest::waitFor;
using platform::Key;
using platform::fake::FakeApplication;

namespace {

struct ClipOverlay : Overlay {
    bool* closed;
    explicit ClipOverlay(bool* c) : closed(c) {}
    void close() override { *closed = true; }
};

class AgentClipboard : public ::testing::Test {
  protected:
    platform::fake::FakePlatform fp;
    VirtualScheduler scheduler;
    // The watcher's thread prints too: the lines are kept and read under a lock.
    mutable std::mutex linesMutex;
    std::vector<std::string> lines;
    mv::ConsoleCapture capture{[this](std::string_view line, bool) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
    }};
    std::shared_ptr<FakeApplication> target = std::make_shared<FakeApplication>("Kate");
    std::vector<ClipboardOverlayRequest> requests;
    bool overlayClosed = false;
    std::unique_ptr<AppDelegate> agent;

    void SetUp() override {
        fp.workspace->setFrontmost(target);
        fp.workspace->setMouseLocation({640, 400});
        // The watcher reads the process's platform.
        platform::install(fp.platform());
    }
    void TearDown() override {
        agent.reset();
        platform::install(platform::fake::FakePlatform{}.platform());
    }

    void start() {
        AgentUi ui;
        ui.makeClipboardOverlay = [this](ClipboardOverlayRequest request) {
            requests.push_back(std::move(request));
            return std::make_unique<ClipOverlay>(&overlayClosed);
        };
        agent = std::make_unique<AppDelegate>(fp.platform(), scheduler, std::move(ui),
                                              AppDelegate::Config{applicationId()});
        agent->applicationDidFinishLaunching();
    }

    // A data folder of this test's own, so each test starts with a fresh store.
    static std::string applicationId() {
        return std::string("clip-agent-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    static std::string dbPath() { return AppDelegate::dbPath(applicationId()).value(); }

    int count(const std::string& line) const {
        std::lock_guard lock(linesMutex);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(AgentClipboard, ClipShowsTheFirstPageNewestFirstAndPastesTheChosenText) {
    start();
    ASSERT_NE(agent->clipboardState(), nullptr);
    HistoryFile history(dbPath());
    history.addMany(34, 1'700'000'000);
    // Equal times keep the order the core gives them.
    history.add("new-1", "first of two", "Kate", 1'700'000'500);
    history.add("new-2", "second of two", "Kate", 1'700'000'500);

    fp.keyTap->type("x:clip");
    scheduler.runDue();
    ASSERT_EQ(requests.size(), 1u);
    const ClipboardOverlayRequest& r = requests[0];
    ASSERT_EQ(r.records.size(), 30u);
    EXPECT_EQ(r.records[0].createdAt, 1'700'000'500);
    EXPECT_EQ(r.records[1].createdAt, 1'700'000'500);
    EXPECT_EQ(r.records[2].id, "r0");
    EXPECT_EQ(r.records[29].id, "r27");
    EXPECT_EQ(r.frame, (Rect{390, 100, 500, 400}));
    EXPECT_EQ(r.cellWidth, 460);
    EXPECT_EQ(r.clipboardState, agent->clipboardState());
    EXPECT_TRUE(agent->hasClipboardOverlay());

    const ClipboardRecord chosen = r.records[2];
    r.onSelect(chosen);
    EXPECT_TRUE(overlayClosed);
    scheduler.runUntilIdle(5'000ms);
    const auto written = fp.pasteboard->writtenTexts();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), "text 0");
    const auto sent = fp.keySender->strokes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), platform::KeyStroke{Key::Backspace, true}), 5);
    EXPECT_EQ(count("📄 Satrt inserting text: <6 characters> TriggerSequence::clip"), 1);
}

TEST_F(AgentClipboard, AnEmptyHistoryOpensNothing) {
    start();
    fp.keyTap->type(":clip");
    scheduler.runDue();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(count("⚠️ Clipboard history is empty"), 1);
}

TEST_F(AgentClipboard, WatcherRunsFromStartUpAndAnnouncesEachRecordOnTheMainThread) {
    fp.pasteboard->externalCopy("there at start");
    QSignalSpy announced(&ClipboardNotifications::shared(),
                         &ClipboardNotifications::clipboardNewRecord);
    start();
    HistoryFile history(dbPath());
    // The watcher takes its first count on its own thread: copy until one copy is recorded.
    ASSERT_TRUE(waitFor([&] {
        if (history.count() > 0) return true;
        fp.pasteboard->externalCopy("copied in Kate");
        std::this_thread::sleep_for(50ms);
        return false;
    }));
    ASSERT_TRUE(waitFor([&] { return announced.count() >= 1; }));
    EXPECT_EQ(history.count("text = 'there at start'"), 0);
    EXPECT_EQ(history.count("text = 'copied in Kate' AND app_name = 'Kate' AND user_id = ''"),
              history.count());
    // The watcher stops with the agent.
    agent.reset();
    const auto before = history.count();
    fp.pasteboard->externalCopy("after the agent");
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(history.count(), before);
}

}  // namespace
