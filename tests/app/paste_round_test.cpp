// Keys typed around the paste: erased with the trigger and pasted after the text, put in order by
// further rounds when they land in the middle of one, through the Inserter with the stand-in
// window.
#include "agent/paste_round.hpp"

#include <gtest/gtest.h>

#include "inserter_fixture.hpp"

using namespace mvapp;
using namespace std::chrono_literals;
using platform::Key;
using platform::KeyStroke;
using platform::fake::FakeApplication;
using test::Insertion;

namespace {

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

}  // namespace
