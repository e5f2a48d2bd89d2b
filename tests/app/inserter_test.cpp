// The insertion in virtual time with the in-memory platform: its waits and their caps, the
// clipboard's own writes and their restore. Keys typed around the paste: paste_round_test.cpp.
#include "agent/inserter.hpp"

#include <gtest/gtest.h>

#include "inserter_fixture.hpp"

using namespace mvapp;
using namespace std::chrono_literals;
using platform::Key;
using platform::KeyStroke;
using platform::fake::FakeApplication;
using test::Insertion;

namespace {

// ---- the waits and their caps ----

struct FocusCase {
    const char* name;
    bool overlayTookKeyboard;
    std::optional<long> focusAfter;  // ms after the insertion starts; none: never
    long pasteAt;                    // ms when the Backspaces go out
    int activations;
    bool warned;
};

TEST_F(Insertion, FocusWaitsOnlyAfterAnOverlayAndIsCapped) {
    const std::vector<FocusCase> cases = {
        {"the window kept the focus", false, 0, 0, 0, false},
        {"the focus comes back 30 ms after the overlay closed", true, 30, 30, 1, false},
        {"the focus never comes back", true, std::nullopt, 500, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeInserter(Inserter::Config{});
        lines.clear();
        auto app = std::make_shared<FakeApplication>("qt_target");
        app->setTakesFocus(c.focusAfter == 0L);
        if (c.focusAfter && *c.focusAfter > 0)
            scheduler.after(Millis(*c.focusAfter), [app] { app->setTakesFocus(true); });
        std::optional<long> firstKey;
        fp.keySender->setObserver([&](const KeyStroke&) {
            if (!firstKey) firstKey = static_cast<long>(scheduler.now().count());
        });
        const long t0 = static_cast<long>(scheduler.now().count());
        typeTrigger("", ";sig");
        if (c.overlayTookKeyboard) inserter->keyboardTaken();
        inserter->insert(app, "Best regards", ";sig");
        scheduler.runUntilIdle();
        ASSERT_TRUE(firstKey);
        EXPECT_GE(*firstKey - t0, c.pasteAt);
        EXPECT_LE(*firstKey - t0, c.pasteAt + 2);  // looked at every 2 ms
        EXPECT_EQ(app->activateCalls(), c.activations);
        EXPECT_EQ(count("⚠️ qt_target did not take the keyboard focus"), c.warned ? 1 : 0);
        EXPECT_EQ(count("🔄 Return focus to: qt_target"), 1);
    }
}

struct RestoreCase {
    const char* name;
    std::optional<long> fetchAfter;  // ms after the chord; none: the target never asks
    long restoreAt;                  // ms after the chord
};

TEST_F(Insertion, PreviousContentComesBackOnceTheTargetFetchedTheText) {
    const std::vector<RestoreCase> cases = {
        {"the target fetches at once", 0, 50},
        {"a busy target fetches 600 ms late", 600, 650},
        {"the target never fetches", std::nullopt, 1500},
    };
    // The target does not fetch the text by itself here; the tap reports the keys.
    fp.keySender->setObserver([this](const KeyStroke& s) {
        if (s.down && s.key == Key::Backspace) report("\b");
        if (s.down && s.key == Key::V) report("v");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fp.pasteboard->externalCopy("old");
        typeTrigger("", ";sig");
        inserter->insert(target, "Best regards", ";sig");
        const long chord = static_cast<long>(scheduler.now().count());
        std::optional<std::string> got;
        if (c.fetchAfter)
            scheduler.after(Millis(*c.fetchAfter), [&] { got = fp.pasteboard->externalFetch(); });
        const long restored = until([&] { return fp.pasteboard->text() == "old"; });
        EXPECT_GE(restored - chord, c.restoreAt);
        EXPECT_LE(restored - chord, c.restoreAt + 2);  // looked at every 2 ms
        if (c.fetchAfter) {
            EXPECT_EQ(got, "Best regards");
        }
        scheduler.runUntilIdle();
        EXPECT_FALSE(inserter->busy());
    }
}

// ---- the clipboard ----

TEST_F(Insertion, EveryWriteIsMarkedAsOurOwnAndACopyMadeMeanwhileStays) {
    fp.pasteboard->externalCopy("old");
    typeTrigger("", ";sig");
    inserter->insert(target, "Best regards", ";sig");
    scheduler.runUntilIdle();
    EXPECT_EQ(fp.pasteboard->writtenTexts(), (std::vector<std::string>{"Best regards", "old"}));
    // Each write is marked just before it is made.
    EXPECT_EQ(writesAtMark, (std::vector<int>{0, 1}));

    // Another program copies between the paste and the restore: its copy is kept.
    typeTrigger("", ";sig");
    inserter->insert(target, "Best regards", ";sig");
    fp.pasteboard->externalFetch();
    fp.pasteboard->externalCopy("copied meanwhile");
    scheduler.runUntilIdle();
    EXPECT_EQ(fp.pasteboard->text(), "copied meanwhile");
    EXPECT_EQ(count("♻️ Clipboard buffer repared"), 1);  // only the first insertion's
}

TEST_F(Insertion, BackToBackInsertionsRestoreTheFirstContentOnce) {
    fp.pasteboard->externalCopy("old");
    typeTrigger("", ":a");
    inserter->insert(target, "one", ":a");
    // The second trigger is typed while the first insertion still waits for its grace.
    scheduler.runDue();
    text += ":b";
    report(":");
    report("b");
    scheduler.runDue();
    inserter->triggerMatched();
    inserter->insert(target, "two", ":b");
    scheduler.runUntilIdle();
    EXPECT_EQ(text, "onetwo");
    EXPECT_EQ(fp.pasteboard->text(), "old");
    EXPECT_EQ(fp.pasteboard->writtenTexts(), (std::vector<std::string>{"one", "two", "old"}));
}

TEST_F(Insertion, ASlowClipboardOwnerNeverHoldsUpTheLoop) {
    stallWorker = true;
    fp.pasteboard->externalCopy("old");
    typeTrigger("", ";sig");
    inserter->insert(target, "Best regards", ";sig");
    int ticks = 0;
    for (int i = 0; i < 100; ++i) scheduler.after(Millis(i), [&] { ++ticks; });
    scheduler.advance(200ms);
    EXPECT_EQ(ticks, 100);                     // the loop went on while the owner was being asked
    EXPECT_EQ(text, "");                       // the trigger is erased ...
    EXPECT_EQ(count("⌨️ Send Cmd+V"), 0);  // ... and the chord waits for the clipboard
    while (!stalled.empty()) {
        auto task = std::move(stalled.front());
        stalled.pop_front();
        task();
        scheduler.advance(100ms);
    }
    scheduler.runUntilIdle();
    while (!stalled.empty()) {
        auto task = std::move(stalled.front());
        stalled.pop_front();
        task();
        scheduler.runUntilIdle();
    }
    EXPECT_EQ(text, "Best regards");
    EXPECT_EQ(fp.pasteboard->text(), "old");
}

}  // namespace
