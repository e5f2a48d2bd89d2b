// The insertion in virtual time with the in-memory platform: its waits and their caps, keys typed
// after the trigger, the clipboard's own writes and their restore.
//
// A small stand-in for the target window applies the synthetic keys to its text the way a line
// edit does (Backspace erases, the paste chord inserts what the clipboard offers) and reports
// every key press to the inserter in order, as the key tap does, one turn of the loop later. It
// pastes as it handles the chord (as Qt does) or, like xterm and GTK, only once the text arrived
// a moment later, and reports the text's arrival as the tap does.
#include "agent/inserter.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "agent/trigger_matcher.hpp"
#include "agent/virtual_scheduler.hpp"
#include "bridge/console.hpp"
#include "platform/fake.hpp"

using namespace mvapp;
using namespace std::chrono_literals;
using platform::Key;
using platform::KeyStroke;
using platform::fake::FakeApplication;

namespace {

class Insertion : public ::testing::Test {
  protected:
    platform::fake::FakePlatform fp;
    VirtualScheduler scheduler;
    std::vector<std::string> lines;
    ConsoleCapture capture{[this](std::string_view line, bool) { lines.emplace_back(line); }};
    std::shared_ptr<FakeApplication> target = std::make_shared<FakeApplication>("qt_target");
    // For each own-write mark, how many clipboard writes had been made before it.
    std::vector<int> writesAtMark;
    std::deque<Task> stalled;  // worker tasks held back by a test
    bool stallWorker = false;
    std::unique_ptr<Inserter> inserter;

    // The target's text and what it does with each key.
    std::string text;
    bool control = false, shift = false;
    // Runs once after the n-th synthetic key press (1-based), as a key the user typed then.
    std::map<int, std::string> userKeyAfter;
    int pressed = 0;
    std::optional<std::string> fetched;
    // The window asks for the text and goes on with its keys until it arrives 1 ms later.
    bool pastesWhenTheTextArrives = false;
    // The tap reports the text's arrival (and the modifiers of each key).
    bool tapTellsMore = true;

    void SetUp() override {
        fp.workspace->setFrontmost(target);
        fp.keySender->setObserver([this](const KeyStroke& s) { onStroke(s); });
        makeInserter(Inserter::Config{});
    }
    void TearDown() override {
        inserter.reset();
        fp.keySender->setObserver(nullptr);
    }

    void makeInserter(Inserter::Config config) {
        inserter = std::make_unique<Inserter>(
            scheduler, fp.platform(),
            [this] {
                writesAtMark.push_back(fp.pasteboard->setTextCalls() +
                                       fp.pasteboard->setContentCalls());
            },
            [this](Task task) {
                if (stallWorker) {
                    stalled.push_back(std::move(task));
                } else {
                    task();
                }
            },
            config);
    }

    // The tap reports a key one turn of the loop after the server handled it.
    void report(const std::string& characters,
                std::optional<platform::Modifiers> modifiers = std::nullopt) {
        scheduler.post(
            [this, key = platform::TappedKey{characters, modifiers}] { inserter->keyTyped(key); });
    }
    void reportTextArrived() {
        if (tapTellsMore) scheduler.post([this] { inserter->textDelivered(); });
    }
    std::optional<platform::Modifiers> held() const {
        if (!tapTellsMore) return std::nullopt;
        return platform::Modifiers{.control = control, .shift = shift};
    }
    void fetchAndPaste() {
        fetched = fp.pasteboard->externalFetch();
        if (fetched) text += *fetched;
    }
    void userTypes(const std::string& characters) {
        for (const auto& c : graphemes(characters)) {
            text += c;
            report(c, tapTellsMore ? std::optional<platform::Modifiers>(platform::Modifiers{})
                                   : std::nullopt);
        }
    }

    void onStroke(const KeyStroke& s) {
        if (s.key == Key::Control) control = s.down;
        if (s.key == Key::Shift) shift = s.down;
        if (!s.down) return;
        if (s.key == Key::Backspace) {
            auto chars = graphemes(text);
            if (!chars.empty()) text.resize(text.size() - chars.back().size());
            report("\b", held());
        } else if (s.key == Key::V && control) {
            if (!pastesWhenTheTextArrives) fetchAndPaste();
            report(shift ? "V" : "v", held());
            // A key typed now is handled before the text arrives.
            typeAfterPress();
            if (pastesWhenTheTextArrives) {
                scheduler.after(1ms, [this] {
                    fetchAndPaste();
                    reportTextArrived();
                });
            } else {
                reportTextArrived();
            }
            return;
        } else {
            return;
        }
        typeAfterPress();
    }
    void typeAfterPress() {
        if (auto it = userKeyAfter.find(++pressed); it != userKeyAfter.end()) userTypes(it->second);
    }

    // The trigger was typed in the target and matched.
    void typeTrigger(const std::string& before, const std::string& trigger) {
        text = before + trigger;
        inserter->triggerMatched();
    }

    int count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // Advances 1 ms at a time until `done` holds; the virtual time then.
    long until(const std::function<bool()>& done, long limit = 5000) {
        for (long i = 0; i < limit && !done(); ++i) scheduler.advance(1ms);
        return static_cast<long>(scheduler.now().count());
    }
};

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
        if (c.fetchAfter) EXPECT_EQ(got, "Best regards");
        scheduler.runUntilIdle();
        EXPECT_FALSE(inserter->busy());
    }
}

// ---- keys typed after the trigger ----

TEST_F(Insertion, KeysTypedAfterTheTriggerFollowTheText) {
    struct Case {
        const char* name;
        std::string typedBefore;            // delivered before the insertion starts
        std::map<int, std::string> during;  // typed after the n-th synthetic key press
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"nothing typed", "", {}, "G0.1 Hello, world!"},
        {"keys delivered before the paste", " ne", {}, "G0.1 Hello, world! ne"},
        {"a key between two Backspaces", "", {{2, " "}}, "G0.1 Hello, world! "},
        {"keys between the Backspaces and the paste", " n", {{5, "e"}}, "G0.1 Hello, world! ne"},
        {"a Backspace typed after the trigger", "xy\b", {}, "G0.1 Hello, world!x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeInserter(Inserter::Config{});
        pressed = 0;
        userKeyAfter = c.during;
        typeTrigger("G0.1 ", ":hi");
        for (const auto& key : graphemes(c.typedBefore)) {
            if (key == "\b") {
                text.pop_back();
                report(key);
            } else {
                userTypes(key);
            }
        }
        scheduler.runDue();
        inserter->insert(target, "Hello, world!", ":hi");
        scheduler.runUntilIdle();
        EXPECT_EQ(text, c.expected);
        EXPECT_FALSE(inserter->busy());
    }
}

// Keys typed during a correction round and after the chords of each round, in windows that paste
// at once and windows that paste when the text arrives, with a tap that reports the text's
// arrival and the modifiers of each key, and one that does not.
TEST_F(Insertion, KeysTypedAroundEachPasteEndAfterTheTextWhicheverWayTheWindowPastes) {
    struct Case {
        const char* name;
        platform::PasteChord chord;
        std::map<int, std::string> during;  // typed after the n-th synthetic key press
        std::string expected;
    };
    // " " is typed before the insertion: the first round has four Backspaces, then the chord.
    const std::vector<Case> cases = {
        {"a key before the chord, one after it",
         platform::PasteChord::CtrlV,
         {{4, "n"}, {5, "e"}},
         "G0.1 Hello, world! ne"},
        {"a key after the chord", platform::PasteChord::CtrlV, {{5, "n"}}, "G0.1 Hello, world! n"},
        {"keys typed through three rounds",
         platform::PasteChord::CtrlV,
         {{2, "n"}, {5, "e"}, {8, "x"}},
         "G0.1 Hello, world! nex"},
        {"the user's own v just before the chord",
         platform::PasteChord::CtrlV,
         {{4, "v"}},
         "G0.1 Hello, world! v"},
        {"the user's own V just before the chord",
         platform::PasteChord::CtrlShiftV,
         {{4, "V"}},
         "G0.1 Hello, world! V"},
    };
    for (const bool whenArrived : {false, true}) {
        for (const bool tellsMore : {true, false}) {
            for (const auto& c : cases) {
                // Without the modifiers a user's v next to the chord cannot be told from it.
                if (!tellsMore && c.during.begin()->second ==
                                      (c.chord == platform::PasteChord::CtrlV ? "v" : "V"))
                    continue;
                SCOPED_TRACE(std::string(c.name) +
                             (whenArrived ? ", pastes when the text arrives" : ", pastes at once") +
                             (tellsMore ? "" : ", the tap tells only the characters"));
                makeInserter(Inserter::Config{});
                lines.clear();
                pastesWhenTheTextArrives = whenArrived;
                tapTellsMore = tellsMore;
                target->setPasteChord(c.chord);
                pressed = 0;
                userKeyAfter = c.during;
                typeTrigger("G0.1 ", ":hi");
                userTypes(" ");
                scheduler.runDue();
                inserter->insert(target, "Hello, world!", ":hi");
                scheduler.runUntilIdle();
                EXPECT_EQ(text, c.expected);
                EXPECT_EQ(count("⚠️ Keys typed during the insertion could not be put in order"),
                          0);
                EXPECT_FALSE(inserter->busy());
            }
        }
    }
}

TEST_F(Insertion, AKeyThatMovesTheCaretOrACommandAfterTheTriggerStopsTheInsertion) {
    const std::vector<std::pair<const char*, platform::TappedKey>> cases = {
        {"Left arrow", {"\xEF\x9C\x82", platform::Modifiers{}}},
        {"Ctrl+A", {"a", platform::Modifiers{.control = true}}},
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        makeInserter(Inserter::Config{});
        lines.clear();
        typeTrigger("ls ", ":hi");
        userTypes("x");
        report(key.characters, key.modifiers);
        scheduler.runDue();
        inserter->insert(target, "Hello, world!", ":hi");
        scheduler.runUntilIdle();
        EXPECT_EQ(text, "ls :hix");
        EXPECT_EQ(count("⚠️ The keys typed after the trigger changed it: nothing inserted"), 1);
        EXPECT_TRUE(fp.pasteboard->writtenTexts().empty());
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
