#include "agent/inserter.hpp"

#include <algorithm>

#include "agent/shown_text.hpp"
#include "base/diag.hpp"

namespace mvapp {
namespace {

// With no remembered window, the keys go wherever the focus lands once an overlay is gone.
constexpr Millis kOverlayGoneDelay{50};

}  // namespace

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
    if (round_ && round_->keys.keyReported(key)) return;  // one of the round's own
    if (tracking_) typed_.push_back(typedText(key));
}

void Inserter::textDelivered() {
    if (round_) round_->keys.textDelivered();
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
        mv::print_line("⚠️ The previous app is gone: nothing inserted");
        next();
        return;
    }
    mv::print_line("🔄 Return focus to: " + shownName(*app));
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
        mv::print_line("⚠️ " + shownName(*app) + " did not take the keyboard focus");
        paste();
        return;
    }
    later(config_.poll, [this, app, since] { waitForFocus(app, since); });
}

void Inserter::paste() {
    if (!job_) return;
    const Job& job = *job_;
    if (job.app && !job.app->exists()) {
        mv::print_line("⚠️ The previous app is gone: nothing inserted");
        next();
        return;
    }
    auto target = job.app ? job.app : platform_.workspace->frontmostApplication();
    chord_ = target ? target->pasteChord() : platform::PasteChord::CtrlV;

    mv::print_line("⌨️ Starting process inserting TriggerSequence:" +
                   mv::one_line(job.trigger));
    mv::print_line("🗑️ Delete trigger:" + mv::one_line(job.trigger));

    auto round = PasteRound::first(job.trigger, typed_, job.text);
    tracking_ = false;
    typed_.clear();
    if (!round) {
        // The caret moved or the trigger was edited: there is no trigger to replace.
        mv::print_line("⚠️ The keys typed after the trigger changed it: nothing inserted");
        next();
        return;
    }
    sendRound(std::move(*round));
}

void Inserter::sendRound(PasteRound round) {
    if (!job_->afterOverlay) round.follow(chord_);
    round_ = Round{std::move(round)};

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
         text = round_->keys.paste()] {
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
    for (size_t i = 0; i < round_->keys.erase(); ++i) {
        backspaces.push_back({platform::Key::Backspace, true});
        backspaces.push_back({platform::Key::Backspace, false});
    }
    if (!backspaces.empty()) keys->send(backspaces);
}

void Inserter::clipboardReady(bool copied) {
    if (!round_) return;
    mv::print_line("💾 Save old clipboard buffer");
    mv::print_line(copied ? "📋 Text copied to clipboard buffer"
                          : "❌ Can't put the text on the clipboard");
    mv::print_line("⌨️ Send Cmd+V");
    Round& round = *round_;
    auto keys = platform_.keySender;
    if (auto* board = pasteTarget()) round.fetchBase = board->textFetchCount();
    if (copied) {
        // Without our text on the clipboard a paste would insert the old content.
        // In one go: the modifiers are down no longer than the server takes to handle them.
        keys->send(platform::pasteStrokes(chord_));
    }
    round.keys.chordSent(copied);
    keys->endSequence();
    mv::print_line("✅ Cmd+V sent");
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
    const bool keysSeen = round.keys.ownKeysReported() || elapsed >= config_.tapCap;
    auto* board = pasteTarget();
    const bool pasted = round.keys.pasted();
    const bool fetched = !pasted || (board && board->textFetchCount() > round.fetchBase);
    if (fetched && round.fetchedAt < Micros(0)) round.fetchedAt = scheduler_.clock();
    const bool capped = elapsed >= config_.restoreCap;
    if (keysSeen && (fetched || capped)) {
        Millis grace(0);
        if (pasted && !capped) {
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

void Inserter::finishRound() {
    if (!round_) return;
    Round round = std::move(*round_);
    round_.reset();
    auto end = round.keys.end(round.fetchedAt >= Micros(0));
    if (end.outOfOrder)
        mv::print_line("⚠️ Keys typed during the insertion could not be put in order");
    if (end.next) {
        sendRound(std::move(*end.next));
    } else {
        restore();
    }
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
            if (*restored && !saved->clipboard.empty())
                mv::print_line("♻️ Clipboard buffer repared");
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
