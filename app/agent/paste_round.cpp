#include "agent/paste_round.hpp"

#include <algorithm>
#include <string_view>

#include "base/utf8.hpp"
#include "kit/graphemes.hpp"

namespace mvapp {
namespace {

// A round that does not leave the expected text is put right at most this often.
constexpr int kMaxRounds = 4;
// Stands for a character whose value the keys do not tell; equals no character of a text.
const std::string kUnknownCharacter("\xFF\xFE", 2);
// What a key typed with Control held stands for: no text, it may change anything.
const std::string kCommandKey("\x1B");

// A key that types its characters where the caret is (no control or navigation key).
bool typesText(std::string_view key) {
    if (key.empty()) return false;
    while (!key.empty()) {
        const auto character = mv::utf8::first_character(key);
        const char32_t c = character.code_point;
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0xE000 && c <= 0xF8FF) return false;  // function and navigation keys
        key.remove_prefix(character.size);
    }
    return true;
}

std::string join(const std::vector<std::string>& chars, size_t from) {
    std::string out;
    for (size_t i = from; i < chars.size(); ++i) out += chars[i];
    return out;
}

}  // namespace

std::string typedText(const platform::TappedKey& key) {
    return key.modifiers && key.modifiers->control ? kCommandKey : key.characters;
}

void TextAfterTrigger::apply(const std::string& key) {
    if (broken) return;
    if (key == "\b") {
        if (chars.empty()) {
            broken = true;  // it erased what came before the trigger
        } else {
            chars.pop_back();
        }
        return;
    }
    if (!typesText(key)) {
        broken = true;
        return;
    }
    for (auto& c : graphemes(key)) chars.push_back(std::move(c));
}

std::optional<PasteRound> PasteRound::first(const std::string& trigger,
                                            const std::vector<std::string>& typedAfter,
                                            const std::string& text) {
    // What follows the point where the trigger began: the trigger, then what was typed since.
    TextAfterTrigger model;
    const std::vector<std::string> triggerChars = graphemes(trigger);
    model.chars = triggerChars;
    const size_t triggerLength = triggerChars.size();
    for (const auto& key : typedAfter) model.apply(key);
    const bool whole = !model.broken && model.chars.size() >= triggerLength &&
                       std::equal(triggerChars.begin(), triggerChars.end(), model.chars.begin());
    if (!whole) return std::nullopt;
    PasteRound round;
    round.erase_ = model.chars.size();
    round.paste_ = text + join(model.chars, triggerLength);
    round.desired_ = graphemes(round.paste_);
    round.before_ = std::move(model);
    return round;
}

void PasteRound::follow(platform::PasteChord chord) {
    chord_ = chord;
    followed_ = true;
    for (size_t i = 0; i < erase_; ++i) expected_.push_back("\b");
    expected_.push_back(platform::pasteKeyCharacters(chord));
}

bool PasteRound::keyReported(const platform::TappedKey& key) {
    if (!followed_) return false;
    const std::string& characters = key.characters;
    // Our own keys come back in the order they were sent; anything else in between is the
    // user's. The chord's key goes down with the chord's modifiers held, which tells it from the
    // same letter typed by the user, where the tap reports them.
    bool ours = !expected_.empty() && expected_.front() == characters;
    const bool chordKey = ours && characters != "\b";
    if (chordKey && key.modifiers) {
        const platform::Modifiers want = platform::pasteKeyModifiers(chord_);
        ours = (!want.control || key.modifiers->control) && (!want.shift || key.modifiers->shift);
    }
    if (ours) {
        expected_.pop_front();
        if (chordKey) chordReported_ = true;
    }
    stream_.push_back(
        {ours ? characters : typedText(key), ours, !ours && chordReported_ && !textDelivered_});
    return ours;
}

void PasteRound::textDelivered() {
    if (chordReported_) textDelivered_ = true;
}

void PasteRound::chordSent(bool sent) {
    pasted_ = sent;
    if (!sent && !expected_.empty()) expected_.pop_back();  // no paste key
}

TextAfterTrigger PasteRound::replay(bool textLast) const {
    size_t lastInDoubt = stream_.size();
    for (size_t i = 0; i < stream_.size(); ++i)
        if (stream_[i].inDoubt) lastInDoubt = i;
    if (lastInDoubt == stream_.size()) textLast = false;
    TextAfterTrigger model = before_;
    const auto pasted = graphemes(paste_);
    for (size_t i = 0; i < stream_.size(); ++i) {
        const Reported& key = stream_[i];
        if (!key.ours || key.characters == "\b") {
            model.apply(key.characters);
        } else if (!textLast) {
            model.chars.insert(model.chars.end(), pasted.begin(), pasted.end());
        }
        if (textLast && i == lastInDoubt)
            model.chars.insert(model.chars.end(), pasted.begin(), pasted.end());
    }
    return model;
}

PasteRound::End PasteRound::end(bool fetched) const {
    if (!pasted_ || !expected_.empty()) return {};
    const bool typedMeanwhile =
        std::any_of(stream_.begin(), stream_.end(), [](const Reported& key) { return !key.ours; });
    // A window that never asked for the text pasted nothing: there is nothing to put in order.
    if (!typedMeanwhile || !fetched) return {};
    // Replay what the window received against what should be there.
    TextAfterTrigger desired;
    desired.chars = desired_;
    for (const Reported& key : stream_)
        if (!key.ours) desired.apply(key.characters);
    TextAfterTrigger actual = replay(false);
    const bool inDoubt = std::any_of(stream_.begin(), stream_.end(),
                                     [](const Reported& key) { return key.inDoubt; });
    if (inDoubt) {
        // Keys typed while the text was on its way: the window holds one of two texts of the
        // same length. Where they differ, nothing is known.
        const TextAfterTrigger textLast = replay(true);
        if (textLast.broken || textLast.chars.size() != actual.chars.size()) {
            actual.broken = true;
        } else {
            for (size_t i = 0; i < actual.chars.size(); ++i)
                if (actual.chars[i] != textLast.chars[i]) actual.chars[i] = kUnknownCharacter;
        }
    }
    if (actual.chars == desired.chars) return {};
    if (actual.broken || desired.broken || number_ >= kMaxRounds) return {std::nullopt, true};
    // Erase back to where the two part, and paste the rest.
    size_t common = 0;
    while (common < actual.chars.size() && common < desired.chars.size() &&
           actual.chars[common] == desired.chars[common])
        ++common;
    PasteRound next;
    next.number_ = number_ + 1;
    next.erase_ = actual.chars.size() - common;
    next.paste_ = join(desired.chars, common);
    next.desired_ = desired.chars;
    next.before_ = std::move(actual);
    return {std::move(next), false};
}

}  // namespace mvapp
