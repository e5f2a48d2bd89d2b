// The in-memory twin: what later logic tests rely on when they script the platform.
#include "platform/fake.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;
using namespace platform::fake;

// A dispatcher that queues tasks until the test runs them, like a main-thread event loop.
struct TaskQueue {
    // Tasks wait here in posting order. No lock guards them, so posting and running both happen on
    // the test's own thread.
    std::deque<std::function<void()>> tasks;
    // Posting only queues, so any handler a fake delivers through this dispatcher stays pending
    // until runAll.
    Dispatcher dispatcher() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    // Runs until the queue is empty, so tasks posted by a running task also run in the same call.
    // Each task is moved out and popped before it runs, so a task that posts more does not disturb
    // the one running.
    void runAll() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

// Modifiers go down in order before the key, the key goes down and up, and the modifiers come up
// in reverse. For example, CtrlShiftV is Control, Shift and V down, then V, Shift and Control up.
TEST(PasteStrokes, EachChordPressesModifiersAroundTheKey) {
    struct Case {
        PasteChord chord;
        std::vector<KeyStroke> strokes;
    };
    const std::vector<Case> cases = {
        {PasteChord::CtrlV,
         {{Key::Control, true}, {Key::V, true}, {Key::V, false}, {Key::Control, false}}},
        {PasteChord::CtrlShiftV,
         {{Key::Control, true},
          {Key::Shift, true},
          {Key::V, true},
          {Key::V, false},
          {Key::Shift, false},
          {Key::Control, false}}},
        {PasteChord::ShiftInsert,
         {{Key::Shift, true}, {Key::Insert, true}, {Key::Insert, false}, {Key::Shift, false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(pasteStrokes(c.chord), c.strokes);
}

// type, backspace and click only post tasks; the handlers run when the queue is drained. type
// splits its text by character, not by byte, so é and the emoji each arrive as one string, and
// backspace arrives as "\b".
TEST(FakeKeyTap, DeliversKeysAndClicksThroughTheDispatcherOnly) {
    TaskQueue queue;
    FakeKeyTap tap;
    std::vector<std::string> keys;
    int clicks = 0;
    ASSERT_TRUE(tap.start(
        queue.dispatcher(), [&](const std::string& k) { keys.push_back(k); }, [&] { ++clicks; }));

    tap.type(":gé🙂");
    tap.backspace();
    tap.key("");  // a key that produces no characters is not delivered
    tap.click();
    EXPECT_TRUE(keys.empty()) << "handlers must run on the dispatcher's thread, not inline";

    queue.runAll();
    EXPECT_EQ(keys, (std::vector<std::string>{":", "g", "é", "🙂", "\b"}));
    EXPECT_EQ(clicks, 1);
}

// stop() discards what was already posted: "ab" and the click sit in the queue yet deliver
// nothing, and "c", typed after stop, is dropped as well.
TEST(FakeKeyTap, StopDropsTasksAlreadyPostedAndLaterKeys) {
    TaskQueue queue;
    FakeKeyTap tap;
    int delivered = 0;
    ASSERT_TRUE(tap.start(
        queue.dispatcher(), [&](const std::string&) { ++delivered; }, [&] { ++delivered; }));
    tap.type("ab");
    tap.click();
    tap.stop();
    tap.stop();  // twice is fine
    tap.type("c");
    queue.runAll();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(tap.running());

    // A restarted tap does not deliver what was posted for the previous start.
    tap.type("x");
    // The "x" typed while stopped does not arrive after this restart; only "y", typed after start,
    // is delivered.
    ASSERT_TRUE(tap.start(
        queue.dispatcher(), [&](const std::string&) { ++delivered; }, [] {}));
    queue.runAll();
    EXPECT_EQ(delivered, 0);
    tap.type("y");
    queue.runAll();
    EXPECT_EQ(delivered, 1);
}

// An unavailable tap refuses to start, even with a dispatcher that runs tasks inline, and reports
// that it is not running.
TEST(FakeKeyTap, UnavailableTapDoesNotStart) {
    FakeKeyTap tap;
    tap.setAvailable(false);
    EXPECT_FALSE(tap.start([](std::function<void()> f) { f(); }, [](const std::string&) {}, [] {}));
    EXPECT_FALSE(tap.running());
}

// Each posted task runs on its own worker thread, and the handler spins until release is set. The
// test waits until the handler is inside, calls stop() from a third thread and only then releases
// it, so finished must already be true when stop() returns.
TEST(FakeKeyTap, StopWaitsForARunningHandler) {
    FakeKeyTap tap;
    std::atomic<bool> inHandler{false}, release{false}, finished{false};
    std::thread worker;
    ASSERT_TRUE(
        tap.start([&](std::function<void()> task) { worker = std::thread(std::move(task)); },
                  [&](const std::string&) {
                      inHandler = true;
                      while (!release) std::this_thread::yield();
                      finished = true;
                  },
                  [] {}));
    tap.key("a");
    while (!inHandler) std::this_thread::yield();
    std::thread stopper([&] {
        tap.stop();
        EXPECT_TRUE(finished) << "stop() returned while a handler was still running";
    });
    release = true;
    stopper.join();
    worker.join();
}

// events() records the begin and end markers and the strokes in order. strokes() and the observer
// see only the strokes, and clear() empties the record.
TEST(FakeKeySender, RecordsTheSequenceAndFeedsTheObserver) {
    FakeKeySender sender;
    std::vector<KeyStroke> observed;
    sender.setObserver([&](const KeyStroke& s) { observed.push_back(s); });
    sender.beginSequence();
    sender.send({Key::Backspace, true});
    sender.send({Key::Backspace, false});
    sender.endSequence();

    using E = FakeKeySender::Event;
    EXPECT_EQ(sender.events(), (std::vector<E>{{E::Kind::Begin, {}},
                                               {E::Kind::Stroke, {Key::Backspace, true}},
                                               {E::Kind::Stroke, {Key::Backspace, false}},
                                               {E::Kind::End, {}}}));
    EXPECT_EQ(sender.strokes(), observed);
    EXPECT_EQ(sender.beginCalls(), 1);
    EXPECT_EQ(sender.endCalls(), 1);
    sender.clear();
    EXPECT_TRUE(sender.events().empty());
}

// A hung clipboard reads as no text and empty content but keeps its text for when it recovers. An
// unavailable one refuses writes without changing changeCount and reads as nothing.
TEST(FakePasteboard, HungOrMissingClipboardGivesNothing) {
    FakePasteboard board;
    board.externalCopy("secret");
    board.setHung(true);
    EXPECT_EQ(board.text(), std::nullopt);
    EXPECT_TRUE(board.content().empty());
    board.setHung(false);
    EXPECT_EQ(board.text(), "secret");

    board.setAvailable(false);
    const auto count = board.changeCount();
    EXPECT_FALSE(board.setText("x"));
    EXPECT_EQ(board.changeCount(), count);
    EXPECT_EQ(board.text(), std::nullopt);
    EXPECT_FALSE(board.ownedByThisProcess());
}

// Only this process's writes are recorded. externalCopy adds nothing, setContent adds its
// text-format entry, and an empty setContent adds no text but still counts as a call.
TEST(FakePasteboard, RecordsOwnWritesOnly) {
    FakePasteboard board;
    board.setText("one");
    board.externalCopy("theirs");
    board.setContent({{"image/png", "PNG"}, {FakePasteboard::kTextFormat, "two"}});
    board.setContent({});
    EXPECT_EQ(board.writtenTexts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(board.setTextCalls(), 1);
    EXPECT_EQ(board.setContentCalls(), 2);
}

TEST(FakeWorkspace, ScriptedFrontmostApplication) {
    FakeWorkspace workspace;
    // There is no frontmost application until one is set.
    EXPECT_EQ(workspace.frontmostApplication(), nullptr);

    auto app = std::make_shared<FakeApplication>("Editor", "editor");
    int activations = 0;
    app->setOnActivate([&] { ++activations; });
    app->setPasteChord(PasteChord::CtrlShiftV);
    workspace.setFrontmost(app);
    workspace.setMouseLocation({12, 34});

    auto front = workspace.frontmostApplication();
    ASSERT_EQ(front, app);
    EXPECT_EQ(front->name(), "Editor");
    EXPECT_EQ(front->identifier(), "editor");
    EXPECT_FALSE(front->isSelf());
    EXPECT_EQ(front->pasteChord(), PasteChord::CtrlShiftV);
    EXPECT_TRUE(front->activate());
    EXPECT_TRUE(front->waitForFocus(std::chrono::milliseconds(250)));
    EXPECT_EQ(app->lastFocusTimeout(), std::chrono::milliseconds(250));
    EXPECT_EQ(workspace.mouseLocation().x, 12);
    EXPECT_EQ(workspace.mouseLocation().y, 34);

    // Once the application no longer exists, activate and waitForFocus fail. activateCalls counts
    // both attempts, but the activation handler ran only for the one that succeeded.
    app->setExists(false);
    EXPECT_FALSE(front->activate());
    EXPECT_FALSE(front->waitForFocus(std::chrono::milliseconds(10)));
    EXPECT_EQ(app->activateCalls(), 2);
    EXPECT_EQ(activations, 1);
}

// checks counts only isTrusted, called twice; prompts counts isTrustedWithPrompt; settingsOpens
// counts every openSettings call, whatever it returns.
TEST(FakeTrust, CountsChecksPromptsAndSettings) {
    FakeTrust trust;
    EXPECT_TRUE(trust.isTrusted());
    trust.setTrusted(false);
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_FALSE(trust.isTrustedWithPrompt());
    EXPECT_FALSE(trust.openSettings());
    trust.setOpenSettingsResult(true);
    EXPECT_TRUE(trust.openSettings());
    EXPECT_EQ(trust.checks(), 2);
    EXPECT_EQ(trust.prompts(), 1);
    EXPECT_EQ(trust.settingsOpens(), 2);
}

// Nothing stands in for the platform until a set is installed: the core's clipboard users find
// no clipboard rather than a twin that pretends to be one.
TEST(Platform, CurrentIsEmptyUntilASetIsInstalledAndInstallReplacesIt) {
    // Before any install, every member of current() is empty.
    const Platform before = current();
    EXPECT_FALSE(before.trust || before.keyTap || before.keySender || before.pasteboard ||
                 before.workspace || before.primary);

    FakePlatform fake;
    // After install, current() hands out the fake's own pasteboard object, so writes through
    // current() land in the fake.
    install(fake.platform());
    EXPECT_EQ(current().pasteboard.get(), fake.pasteboard.get());
    current().pasteboard->setText("through current");
    EXPECT_EQ(fake.pasteboard->text(), "through current");

    FakePlatform other;
    install(other.platform());
    EXPECT_EQ(current().pasteboard.get(), other.pasteboard.get());
    // Installing an empty set leaves current() with no pasteboard.
    install(Platform{});
    EXPECT_EQ(current().pasteboard, nullptr);
}

}  // namespace
