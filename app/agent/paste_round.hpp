// PasteRound: one erase-and-paste of an insertion, and the keys the user types while it runs.
//
// Keys typed after the trigger are erased with it and pasted after the text. Keys that land in
// the middle of a round (between its Backspaces, around its chord) are followed through the key
// tap: once the round is over, what the window received is replayed against what it should hold,
// and a further round erases back to where the two part and pastes the rest, so the window ends
// with the text and then those keys, in order.
//
// A window may paste as it handles the chord (Qt) or only once the text arrives (xterm, GTK): a
// key typed between the chord and the text's arrival lands after the text in the first and
// before it in the second. Either way the window holds as many characters, so the characters
// where the two readings differ are taken as unknown and the next round erases the whole stretch
// in doubt and pastes it in order.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace mvapp {

// What a reported key stands for to the text: its characters, or, with Control held, a command
// (select all, undo, ...) that may change anything, whatever its letter.
std::string typedText(const platform::TappedKey& key);

// What the window's text holds after the point where the trigger began, as far as the keys seen
// tell; `broken` once a key moved the caret or erased what came before.
struct TextAfterTrigger {
    std::vector<std::string> chars;  // user-perceived characters
    bool broken = false;
    // A key as typedText() gives it: a Backspace erases, a key that types text adds it, any other
    // key breaks the model.
    void apply(const std::string& key);
};

class PasteRound {
  public:
    // The first round of inserting `text` in place of `trigger`, when `typedAfter` (as
    // typedText() gives them) were typed after it: erases the trigger and those keys, pastes the
    // text and the keys' characters. None when those keys moved the caret or changed the trigger:
    // there is no trigger to replace.
    static std::optional<PasteRound> first(const std::string& trigger,
                                           const std::vector<std::string>& typedAfter,
                                           const std::string& text);

    // How many characters the round erases before its paste, and what it pastes.
    size_t erase() const { return erase_; }
    const std::string& paste() const { return paste_; }

    // From now on the tap's keys are followed: this round's Backspaces come back first, then the
    // key of `chord`. Without it (the keys may reach the tap late) no key is taken for the
    // round's and the round is taken to have left the window as it should.
    void follow(platform::PasteChord chord);
    // A key the tap reported, in order with the others. True when it was one of the round's own.
    bool keyReported(const platform::TappedKey& key);
    // The tap saw a window receive a selection's text.
    void textDelivered();
    // Whether the chord went out; when it did not, its key will not come.
    void chordSent(bool sent);
    bool pasted() const { return pasted_; }
    // The tap reported every key of the round's own.
    bool ownKeysReported() const { return expected_.empty(); }

    // What is left to do once the round is over. `fetched`: the window asked for the text.
    struct End;
    End end(bool fetched) const;

  private:
    // A key reported during the round.
    struct Reported {
        std::string characters;
        bool ours = false;
        // The user's, between our chord and the text's arrival: before the text or after it,
        // depending on the window.
        bool inDoubt = false;
    };
    // What the window holds after the round, as far as the keys tell; `inDoubt` ones are taken
    // to have landed before the text when `textLast`.
    TextAfterTrigger replay(bool textLast) const;

    int number_ = 1;  // the rounds of the insertion so far, this one included
    TextAfterTrigger before_;
    size_t erase_ = 0;
    std::string paste_;
    std::vector<std::string> desired_;  // what should follow, before the keys typed meanwhile
    platform::PasteChord chord_ = platform::PasteChord::CtrlV;
    std::deque<std::string> expected_;  // our own keys the tap has still to report
    std::vector<Reported> stream_;      // every key reported during the round, in order
    bool followed_ = false;             // the keys reported meanwhile are followed
    bool pasted_ = false;               // the chord was sent
    bool chordReported_ = false;        // the tap reported our chord's key
    bool textDelivered_ = false;        // ... and after it, the text's arrival
};

struct PasteRound::End {
    // The further round that puts the window right; none when it holds what it should, or cannot
    // be put right.
    std::optional<PasteRound> next;
    // The keys typed meanwhile could not be put in order.
    bool outOfOrder = false;
};

}  // namespace mvapp
