// The typed-character buffer and trigger matching, key by key.
#include "agent/trigger_matcher.hpp"

#include <gtest/gtest.h>

#include "kit/graphemes.hpp"

using namespace mvapp;

namespace {

// One row of the table below; `what` names the row in a failure message.
struct Case {
    const char* what;
    std::vector<std::string> triggers;
    std::vector<std::string> keys;        // one entry per key event
    std::optional<std::string> expected;  // the trigger matched by the last key
};

// Feeds the keys, checking the buffer bound after each, and returns what the last key matched.
std::optional<std::string> feed(TriggerMatcher& m, const std::vector<std::string>& keys,
                                std::vector<std::string>* earlier = nullptr) {
    std::optional<std::string> last;
    for (const auto& key : keys) {
        // append returns an index into triggers() for the trigger this key completed, or nothing.
        const auto index = m.append(key);
        // After any key, the buffer never holds more characters than the longest trigger.
        EXPECT_LE(m.bufferLength(), m.longest());
        last = index ? std::optional(m.triggers()[*index]) : std::nullopt;
        // The address check leaves out the last key's match, which the caller gets as the return
        // value. Matches from earlier keys go to `earlier` when it is given.
        if (last && earlier && &key != &keys.back()) earlier->push_back(*last);
    }
    return last;
}

}  // namespace

// When several triggers end the buffer, the one earliest in the list wins, whatever its length:
// typing ":git" with {":clip", "it", ":git"} yields "it". Only a match on the final key counts, so
// typing ":gitx" yields nothing.
TEST(TriggerMatcher, MatchesTheFirstTriggerTheBufferEndsWith) {
    const Case cases[] = {
        {"plain", {":clip", ":git", ":docker"}, {"x", ":", "g", "i", "t"}, ":git"},
        {"earlier of two suffixes wins", {":clip", "it", ":git"}, {":", "g", "i", "t"}, "it"},
        {"list order, not length", {":clip", ":git", "it"}, {":", "g", "i", "t"}, ":git"},
        {"clip before a stored clip",
         {":clip", ":git", ":clip"},
         {":", "c", "l", "i", "p"},
         ":clip"},
        {"only the end counts", {":clip", ":git"}, {":", "g", "i", "t", "x"}, std::nullopt},
        {"no triggers yet", {}, {":", "c", "l", "i", "p"}, std::nullopt},
        {"empty trigger never matches", {":clip", "", ":a"}, {"x"}, std::nullopt},
        {"empty trigger leaves the rest", {":clip", "", ":a"}, {":", "a"}, ":a"},
        {"characters of one key event", {":clip", ":git"}, {"xx:gi", "t"}, ":git"},
        {"control characters are kept",
         {":clip", ":git"},
         {":", "g", "\b", "i", "t"},
         std::nullopt},
        {"Ctrl+C adds c", {":clip", "cc"}, {"c", "c"}, "cc"},
        {"emoji with a modifier typed as two code points",
         {":clip", ";\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},  // ";👍🏽"
         {";", "\xF0\x9F\x91\x8D", "\xF0\x9F\x8F\xBD"},
         ";\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"a combining accent joins the letter before it",
         {":clip", ":caf\xC3\xA9"},  // ":café"
         {":", "c", "a", "f", "e", "\xCC\x81"},
         ":caf\xC3\xA9"},
        {"the accent is no separate character",
         {":clip", "\xCC\x81x"},
         {"e", "\xCC\x81", "x"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        TriggerMatcher m;
        m.setTriggers(c.triggers);
        EXPECT_EQ(feed(m, c.keys), c.expected) << c.what;
    }
}

TEST(TriggerMatcher, BufferHoldsAtMostTheLongestTrigger) {
    TriggerMatcher m;
    m.setTriggers({":clip", ":git", ":docker"});
    // ":docker" is 7 characters long, so after nine keys only the last seven, c through i, remain.
    EXPECT_EQ(m.longest(), 7u);
    feed(m, {"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    EXPECT_EQ(m.buffer(), "cdefghi");

    // Counted in user-perceived characters: three flags are six code points, 24 bytes.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // 🇩🇪
    m.setTriggers({"abc"});
    feed(m, {flag, flag, flag, flag});
    // Each flag counts as one character, so a limit of 3 keeps the last three of the four flags.
    EXPECT_EQ(m.bufferLength(), 3u);
    EXPECT_EQ(m.buffer(), flag + flag + flag);

    // A shorter list trims what is there.
    m.setTriggers({"ab"});
    // setTriggers trims the buffer at once: to two flags for a longest of 2, and to nothing for an
    // empty list.
    EXPECT_EQ(m.buffer(), flag + flag);
    m.setTriggers({});
    EXPECT_EQ(m.buffer(), "");
}

// "\r" followed by "\n" merges into one character, so "x\r\n" has a length of 2 and still matches
// the buffer.
TEST(TriggerMatcher, CarriageReturnAndLineFeedAreOneCharacter) {
    TriggerMatcher m;
    m.setTriggers({"x\r\n"});
    EXPECT_EQ(feed(m, {"x", "\r", "\n"}), std::optional<std::string>("x\r\n"));
}

// graphemes splits UTF-8 text into user-perceived characters and joins a letter with its combining
// accent into a single element.
TEST(Graphemes, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemes(":git").size(), 4u);
    EXPECT_EQ(graphemes(":clip").size(), 5u);
    EXPECT_EQ(graphemes(";\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").size(), 2u);
    EXPECT_EQ(graphemes("e\xCC\x81").size(), 1u);
    EXPECT_EQ(graphemes("e\xCC\x81")[0], "\xC3\xA9");  // composed
    EXPECT_TRUE(graphemes("").empty());
}
