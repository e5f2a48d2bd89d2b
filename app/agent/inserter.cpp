#include "agent/inserter.hpp"

#include <algorithm>

#include "agent/trigger_matcher.hpp"
#include "bridge/console.hpp"

namespace mvapp {
namespace {

// With no remembered window, the keys go wherever the focus lands once an overlay is gone.
constexpr Millis kOverlayGoneDelay{50};
// A round that does not leave the expected text is put right at most this often.
constexpr int kMaxRounds = 4;
// Stands for a character whose value the keys do not tell; equals no character of a text.
const std::string kUnknownCharacter("\xFF\xFE", 2);
// What a key typed with Control held stands for: no text, it may change anything.
const std::string kCommandKey("\x1B");

std::string nameOrUnknown(const platform::Application& app) {
    const std::string name = app.name();
    return name.empty() ? "Unknown" : name;
}

// The code points of a UTF-8 text (malformed bytes count as themselves).
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80         ? 1
                           : (c >> 5) == 6  ? 2
                           : (c >> 4) == 14 ? 3
                           : (c >> 3) == 30 ? 4
                                            : 1;
        char32_t value = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(value);
        i += static_cast<size_t>(length);
    }
    return out;
}

// A key that types its characters where the caret is (no control or navigation key).
bool typesText(const std::string& key) {
    if (key.empty()) return false;
    for (char32_t c : codePoints(key)) {
        if (c < 0x20 || c == 0x7F) return false;
        if (c >= 0xE000 && c <= 0xF8FF) return false;  // function and navigation keys
    }
    return true;
}

std::string join(const std::vector<std::string>& chars, size_t from) {
    std::string out;
    for (size_t i = from; i < chars.size(); ++i) out += chars[i];
    return out;
}

}  // namespace

void Inserter::Model::apply(const std::string& key) {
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

Inserter::Inserter(Scheduler& scheduler, platform::Platform platform, Task markOwnWrite,
                   Background background, Config config)
    : scheduler_(scheduler),
      platform_(std::move(platform)),
      markOwnWrite_(std::move(markOwnWrite)),
      background_(std::move(background)),
      config_(config) {
    if (!markOwnWrite_) markOwnWrite_ = [] {};
    if (!background_) background_ = [](Task task) { task(); };
}

Inserter::~Inserter() {
    alive_.reset();
    // Quitting in the middle of an insertion still gives the clipboard back, unless the worker
    // is using it right now.
    if (saved_ && workerTasks_ == 0) {
        auto pasteboard = platform_.pasteboard;
        if (pasteboard && pasteboard->ownedByThisProcess()) {
            markOwnWrite_();
            pasteboard->setContent(saved_->clipboard);
        }
        if (saved_->primary && platform_.primary && platform_.primary->ownedByThisProcess()) {
            markOwnWrite_();
            platform_.primary->setContent(*saved_->primary);
        }
    }
}

void Inserter::later(Millis delay, Task task) {
    std::weak_ptr<int> alive = alive_;
    scheduler_.after(delay, [alive, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void Inserter::onWorker(Task work, Task then) {
    ++workerTasks_;
    std::weak_ptr<int> alive = alive_;
    Scheduler* scheduler = &scheduler_;
    Task back = [this, then = std::move(then)] {
        --workerTasks_;
        then();
    };
    background_([alive, scheduler, work = std::move(work), then = std::move(back)]() mutable {
        work();
        scheduler->post([alive, then = std::move(then)] {
            if (alive.lock()) then();
        });
    });
}

// ---- keys ----

void Inserter::triggerMatched() {
    tracking_ = true;
    keyboardTaken_ = false;
    typed_.clear();
    // The clipboard's content is read now, while the snippet is looked up; it is read again at
    // the insertion if the clipboard changed meanwhile.
    if (saved_ || job_) return;  // an insertion in progress still has the first content
    auto prefetch = std::make_shared<Prefetch>();
    prefetch_ = prefetch;
    onWorker(
        [prefetch, pasteboard = platform_.pasteboard] {
            prefetch->count = pasteboard->changeCount();
            prefetch->content = pasteboard->content();
        },
        [] {});
}

void Inserter::keyboardTaken() {
    keyboardTaken_ = true;
    tracking_ = false;
}

void Inserter::keyTyped(const platform::TappedKey& key) {
    const std::string& characters = key.characters;
    // With Control held a key is a command (select all, undo, ...), whatever its letter.
    const std::string& typed = key.modifiers && key.modifiers->control ? kCommandKey : characters;
    if (round_ && round_->tracked) {
        Round& round = *round_;
        // Our own keys come back in the order they were sent; anything else in between is the
        // user's. The chord's key goes down with the chord's modifiers held, which tells it from
        // the same letter typed by the user, where the tap reports them.
        bool ours = !round.expected.empty() && round.expected.front() == characters;
        const bool chordKey = ours && characters != "\b";
        if (chordKey && key.modifiers) {
            const platform::Modifiers want = platform::pasteKeyModifiers(chord_);
            ours =
                (!want.control || key.modifiers->control) && (!want.shift || key.modifiers->shift);
        }
        if (ours) {
            round.expected.pop_front();
            if (chordKey) round.chordReported = true;
        }
        round.stream.push_back({ours ? characters : typed, ours,
                                !ours && round.chordReported && !round.textDelivered});
        if (ours) return;
    }
    if (tracking_) typed_.push_back(typed);
}

void Inserter::textDelivered() {
    if (round_ && round_->chordReported) round_->textDelivered = true;
}

// ---- the sequence ----

void Inserter::insert(std::shared_ptr<platform::Application> app, const std::string& text,
                      const std::string& trigger) {
    Job job{std::move(app), text, trigger};
    if (job_) {
        queue_.push_back(std::move(job));
        return;
    }
    start(std::move(job));
}

void Inserter::start(Job job) {
    job_ = std::move(job);
    job_->afterOverlay = keyboardTaken_;
    rounds_ = 0;
    auto app = job_->app;
    if (!app) {
        if (keyboardTaken_) {
            keyboardTaken_ = false;
            later(kOverlayGoneDelay, [this] { paste(); });
        } else {
            paste();
        }
        return;
    }
    if (!app->exists()) {
        say("⚠️ The previous app is gone: nothing inserted");
        next();
        return;
    }
    say("🔄 Return focus to: " + nameOrUnknown(*app));
    // Without an overlay (a single-snippet trigger) the window never lost the keyboard.
    if (!keyboardTaken_) {
        paste();
        return;
    }
    app->activate();
    // The keys typed into the overlay (its Return among them) may still be on their way from
    // the tap: none is taken for the window's (see Job::afterOverlay).
    keyboardTaken_ = false;
    // Looked at from the next turn on: the overlay's closing is handled first.
    const Micros since = scheduler_.clock();
    later(Millis(0), [this, app, since] { waitForFocus(app, since); });
}

void Inserter::waitForFocus(std::shared_ptr<platform::Application> app, Micros since) {
    if (app->waitForFocus(Millis(0))) {
        paste();
        return;
    }
    if (scheduler_.clock() - since >= config_.focusTimeout) {
        say("⚠️ " + nameOrUnknown(*app) + " did not take the keyboard focus");
        paste();
        return;
    }
    later(config_.poll, [this, app, since] { waitForFocus(app, since); });
}

void Inserter::paste() {
    if (!job_) return;
    const Job& job = *job_;
    if (job.app && !job.app->exists()) {
        say("⚠️ The previous app is gone: nothing inserted");
        next();
        return;
    }
    auto target = job.app ? job.app : platform_.workspace->frontmostApplication();
    chord_ = target ? target->pasteChord() : platform::PasteChord::CtrlV;

    say("⌨️ Starting process inserting TriggerSequence:" + job.trigger);
    say("🗑️ Delete trigger:" + job.trigger);

    // What follows the point where the trigger began: the trigger, then what was typed since.
    Model model;
    model.chars = graphemes(job.trigger);
    const size_t triggerLength = model.chars.size();
    for (const auto& key : typed_) model.apply(key);
    tracking_ = false;
    typed_.clear();
    const bool whole = !model.broken && model.chars.size() >= triggerLength &&
                       std::equal(model.chars.begin(), model.chars.begin() + triggerLength,
                                  graphemes(job.trigger).begin());
    if (!whole) {
        // The caret moved or the trigger was edited: there is no trigger to replace.
        say("⚠️ The keys typed after the trigger changed it: nothing inserted");
        next();
        return;
    }
    Round round;
    round.erase = model.chars.size();
    round.paste = job.text + join(model.chars, triggerLength);
    round.desired = graphemes(round.paste);
    round.before = std::move(model);
    sendRound(std::move(round));
}

void Inserter::sendRound(Round round) {
    ++rounds_;
    round.tracked = !job_->afterOverlay;
    if (round.tracked) {
        for (size_t i = 0; i < round.erase; ++i) round.expected.push_back("\b");
        round.expected.push_back(platform::pasteKeyCharacters(chord_));
    }
    round_ = std::move(round);

    // The clipboard: read what it holds (unless an earlier round or insertion still has to put
    // its content back), then offer the text. On the worker: the owner may answer slowly; and
    // meanwhile the Backspaces go out here. The chord follows both.
    auto pasteboard = platform_.pasteboard;
    const bool viaPrimary = platform::pastesPrimary(chord_);
    auto primary = viaPrimary ? platform_.primary : nullptr;
    const bool fresh = !saved_;
    if (fresh) saved_ = std::make_shared<Saved>();
    auto saved = saved_;
    auto prefetch = std::move(prefetch_);
    prefetch_.reset();
    auto copied = std::make_shared<bool>(false);
    onWorker(
        [pasteboard, primary, saved, fresh, prefetch, copied, mark = markOwnWrite_,
         text = round_->paste] {
            if (fresh) {
                // The worker runs in order: a prefetch was done before this.
                if (prefetch && prefetch->count == pasteboard->changeCount()) {
                    saved->clipboard = std::move(prefetch->content);
                } else {
                    saved->clipboard = pasteboard->content();
                }
            }
            mark();
            *copied = pasteboard->setText(text);
            // A chord that pastes PRIMARY (xterm) finds the text there too; only then is
            // PRIMARY touched, and it gets its content back with the clipboard.
            if (*copied && primary) {
                const bool savedHere = !saved->primary;
                if (savedHere) saved->primary = primary->content();
                mark();
                if (!primary->setText(text)) {
                    if (savedHere) saved->primary.reset();
                    *copied = false;
                }
            }
        },
        [this, copied] { clipboardReady(*copied); });

    auto keys = platform_.keySender;
    keys->beginSequence();
    std::vector<platform::KeyStroke> backspaces;
    for (size_t i = 0; i < round_->erase; ++i) {
        backspaces.push_back({platform::Key::Backspace, true});
        backspaces.push_back({platform::Key::Backspace, false});
    }
    if (!backspaces.empty()) keys->send(backspaces);
}

void Inserter::clipboardReady(bool copied) {
    if (!round_) return;
    say("💾 Save old clipboard buffer");
    say(copied ? "📋 Text copied to clipboard buffer" : "❌ Can't put the text on the clipboard");
    say("⌨️ Send Cmd+V");
    Round& round = *round_;
    auto keys = platform_.keySender;
    if (auto* board = pasteTarget()) round.fetchBase = board->textFetchCount();
    if (copied) {
        // Without our text on the clipboard a paste would insert the old content.
        // In one go: the modifiers are down no longer than the server takes to handle them.
        keys->send(platform::pasteStrokes(chord_));
        round.pasted = true;
    } else if (!round.expected.empty()) {
        round.expected.pop_back();  // no paste key
    }
    keys->endSequence();
    say("✅ Cmd+V sent");
    round.chordAt = scheduler_.clock();
    const uint64_t id = ++waitId_;
    afterChord(id);
}

platform::Pasteboard* Inserter::pasteTarget() const {
    return platform::pastesPrimary(chord_) ? platform_.primary.get() : platform_.pasteboard.get();
}

// Waits until the tap reported our keys and the target fetched the text (each with its cap),
// then gives the target a grace for further requests.
void Inserter::afterChord(uint64_t id) {
    if (id != waitId_ || !round_) return;
    Round& round = *round_;
    const Micros elapsed = scheduler_.clock() - round.chordAt;
    const bool keysSeen = round.expected.empty() || elapsed >= config_.tapCap;
    auto* board = pasteTarget();
    const bool fetched = !round.pasted || (board && board->textFetchCount() > round.fetchBase);
    if (fetched && round.fetchedAt < Micros(0)) round.fetchedAt = scheduler_.clock();
    const bool capped = elapsed >= config_.restoreCap;
    if (keysSeen && (fetched || capped)) {
        Millis grace(0);
        if (round.pasted && !capped) {
            const auto left = std::chrono::duration_cast<Millis>(config_.restoreCap - elapsed);
            grace = std::min(config_.fetchGrace, left);
        }
        later(grace, [this, id] {
            if (id == waitId_) finishRound();
        });
        return;
    }
    later(config_.poll, [this, id] { afterChord(id); });
}

Inserter::Model Inserter::replay(const Round& round, bool textLast) const {
    size_t lastInDoubt = round.stream.size();
    for (size_t i = 0; i < round.stream.size(); ++i)
        if (round.stream[i].inDoubt) lastInDoubt = i;
    if (lastInDoubt == round.stream.size()) textLast = false;
    Model model = round.before;
    const auto pasted = graphemes(round.paste);
    for (size_t i = 0; i < round.stream.size(); ++i) {
        const Reported& key = round.stream[i];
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

void Inserter::finishRound() {
    if (!round_) return;
    Round round = std::move(*round_);
    round_.reset();
    if (!round.pasted || !round.expected.empty()) {
        restore();
        return;
    }
    const bool typedMeanwhile = std::any_of(round.stream.begin(), round.stream.end(),
                                            [](const Reported& key) { return !key.ours; });
    // A window that never asked for the text pasted nothing: there is nothing to put in order.
    if (!typedMeanwhile || round.fetchedAt < Micros(0)) {
        restore();
        return;
    }
    // Replay what the window received against what should be there.
    Model desired;
    desired.chars = round.desired;
    for (const Reported& key : round.stream)
        if (!key.ours) desired.apply(key.characters);
    Model actual = replay(round, false);
    const bool inDoubt = std::any_of(round.stream.begin(), round.stream.end(),
                                     [](const Reported& key) { return key.inDoubt; });
    if (inDoubt) {
        // Keys typed while the text was on its way: the window holds one of two texts of the
        // same length. Where they differ, nothing is known.
        const Model textLast = replay(round, true);
        if (textLast.broken || textLast.chars.size() != actual.chars.size()) {
            actual.broken = true;
        } else {
            for (size_t i = 0; i < actual.chars.size(); ++i)
                if (actual.chars[i] != textLast.chars[i]) actual.chars[i] = kUnknownCharacter;
        }
    }
    if (actual.chars == desired.chars) {
        restore();
        return;
    }
    if (actual.broken || desired.broken || rounds_ >= kMaxRounds) {
        say("⚠️ Keys typed during the insertion could not be put in order");
        restore();
        return;
    }
    // Erase back to where the two part, and paste the rest.
    size_t common = 0;
    while (common < actual.chars.size() && common < desired.chars.size() &&
           actual.chars[common] == desired.chars[common])
        ++common;
    Round next;
    next.erase = actual.chars.size() - common;
    next.paste = join(desired.chars, common);
    next.desired = desired.chars;
    next.before = std::move(actual);
    sendRound(std::move(next));
}

void Inserter::restore() {
    // An insertion waiting in line takes over: the content saved first comes back after it.
    if (!queue_.empty()) {
        next();
        return;
    }
    auto saved = std::move(saved_);
    saved_.reset();
    job_.reset();
    if (!saved) return;
    auto pasteboard = platform_.pasteboard;
    auto primary = platform_.primary;
    auto restored = std::make_shared<bool>(false);
    onWorker(
        [pasteboard, primary, saved, restored, mark = markOwnWrite_] {
            // A copy made meanwhile by another program stays: only our own text is replaced.
            if (pasteboard->ownedByThisProcess()) {
                mark();
                *restored = pasteboard->setContent(saved->clipboard);
            }
            if (saved->primary && primary && primary->ownedByThisProcess()) {
                mark();
                primary->setContent(*saved->primary);
            }
        },
        [saved, restored] {
            if (*restored && !saved->clipboard.empty()) say("♻️ Clipboard buffer repared");
        });
}

void Inserter::next() {
    job_.reset();
    round_.reset();
    if (queue_.empty()) {
        if (saved_) restore();
        return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    start(std::move(job));
}

}  // namespace mvapp
