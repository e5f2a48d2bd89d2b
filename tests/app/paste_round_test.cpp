// Keys typed around the paste: erased with the trigger and pasted after the text, put in order by
// further rounds when they land in the middle of one. Through the Inserter with the stand-in
// window first, then the round's own decisions that the window alone does not reach.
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

// ---- the round's own decisions ----

const platform::Modifiers kNone{};
const platform::Modifiers kControl{.control = true};
const std::string kLeftArrow = "\xEF\x9C\x82";

TEST(PasteRound, TheFirstRoundErasesWhatFollowsTheTriggerUnlessTheKeysChangedIt) {
    struct Case {
        const char* name;
        std::string trigger;
        std::vector<std::string> typedAfter;
        std::optional<size_t> erase;  // none: nothing to replace
        std::string paste;
    };
    const std::vector<Case> cases = {
        {"a character of several code points costs one Backspace",
         ":\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
         {" "},
         3,
         "Hello "},
        {"a Backspace into the trigger", ":hi", {"\b"}, std::nullopt, ""},
        {"the trigger edited to another of its length", ":hi", {"\b", "o"}, std::nullopt, ""},
        {"Backspaces past where the trigger began",
         ":hi",
         {"\b", "\b", "\b", "\b", ":", "h", "i"},
         std::nullopt,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto round = PasteRound::first(c.trigger, c.typedAfter, "Hello");
        ASSERT_EQ(round.has_value(), c.erase.has_value());
        if (!round) continue;
        EXPECT_EQ(round->erase(), *c.erase);
        EXPECT_EQ(round->paste(), c.paste);
    }
}

// Plays a round of ":hi" -> "Hello" as the tap reports it: the round's Backspaces, the keys the
// user typed before the chord, the chord's key (unless the tap missed it), then the text's arrival.
void play(PasteRound& round, const std::vector<std::string>& beforeChord, bool chordReported) {
    for (size_t i = 0; i < round.erase(); ++i) EXPECT_TRUE(round.keyReported({"\b", kNone}));
    for (const auto& key : beforeChord) EXPECT_FALSE(round.keyReported({key, kNone}));
    round.chordSent(true);
    if (chordReported) {
        EXPECT_TRUE(round.keyReported({"v", kControl}));
    }
    round.textDelivered();
}

TEST(PasteRound, ARoundLeftUncertainOrOutOfOrderEndsWithoutAnother) {
    struct Case {
        const char* name;
        bool followed;
        std::vector<std::string> beforeChord;
        bool chordReported;
        bool fetched;
        bool outOfOrder;
    };
    const std::vector<Case> cases = {
        {"the window never asked for the text", true, {"x"}, true, false, false},
        {"the tap never reported the chord's key", true, {"x"}, false, true, false},
        {"keys not followed (an overlay had the keyboard)", false, {"x"}, true, true, false},
        {"a key moved the caret", true, {"x", kLeftArrow}, true, true, true},
        {"a Backspace erased what came before the trigger", true, {"\b"}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto round = PasteRound::first(":hi", {}, "Hello");
        ASSERT_TRUE(round);
        if (c.followed) {
            round->follow(platform::PasteChord::CtrlV);
            play(*round, c.beforeChord, c.chordReported);
            EXPECT_EQ(round->ownKeysReported(), c.chordReported);
        } else {
            for (const auto& key : c.beforeChord) EXPECT_FALSE(round->keyReported({key, kNone}));
            round->chordSent(true);
            EXPECT_FALSE(round->keyReported({"v", kControl}));
        }
        const auto end = round->end(c.fetched);
        EXPECT_FALSE(end.next);
        EXPECT_EQ(end.outOfOrder, c.outOfOrder);
    }
}

TEST(PasteRound, KeysTypedInEveryRoundAreGivenUpOnAfterTheFourth) {
    auto round = PasteRound::first(":hi", {}, "Hello");
    ASSERT_TRUE(round);
    std::string typed;
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE(number);
        round->follow(platform::PasteChord::CtrlV);
        const std::string key(1, static_cast<char>('a' + number));
        typed += key;
        play(*round, {key}, true);
        auto end = round->end(true);
        if (number < 4) {
            // The key landed before the text: erased with it, it is pasted again after the text.
            ASSERT_TRUE(end.next);
            EXPECT_FALSE(end.outOfOrder);
            EXPECT_EQ(end.next->paste(), "Hello" + typed);
            round = std::move(end.next);
        } else {
            EXPECT_FALSE(end.next);
            EXPECT_TRUE(end.outOfOrder);
        }
    }
}

}  // namespace
