// Inserter: puts a chosen text into the window the user was typing in, in place of the trigger.
//
// It gives the keyboard back to the remembered window when an overlay took it, erases the trigger
// with Backspace presses, offers the text on the clipboard (PRIMARY too for a terminal that pastes
// it), sends the window's paste chord and, once the window has fetched the text, puts the
// previous clipboard content back. Every wait is a wait for what it stands for, each with a cap:
// the focus, the key events processed by the server (the key sender syncs each one), our owner
// holding the clipboard (the write returns then), the target's fetch of the text plus a grace.
//
// Keys the user types after the trigger are followed through the key tap: they are erased with
// the trigger and pasted after the text, and keys that land in the middle of the sequence are
// put right by a further erase and paste (see PasteRound), so the window ends with the text and
// then those keys, in order.
//
// The clipboard is read and written on a background worker (an owner may answer slowly); its
// writes are marked as this process's own first, so the history does not record them.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/paste_round.hpp"
#include "kit/scheduler.hpp"
#include "platform/platform.hpp"

namespace mvapp {

class Inserter {
  public:
    // Runs a task off the main thread; tasks run in the order given.
    using Background = std::function<void(Task)>;

    struct Config {
        // The longest wait for the remembered window to take the keyboard focus.
        Millis focusTimeout{500};
        // After the target fetched the text: room for its further requests.
        Millis fetchGrace{50};
        // The previous clipboard content comes back at the latest this long after the chord.
        Millis restoreCap{1500};
        // The longest wait for the key tap to report the insertion's own keys.
        Millis tapCap{250};
        // How often a condition is looked at again.
        Millis poll{2};
    };

    Inserter(Scheduler& scheduler, platform::Platform platform, Task markOwnWrite,
             Background background, Config config);
    Inserter(Scheduler& scheduler, platform::Platform platform, Task markOwnWrite,
             Background background)
        : Inserter(scheduler, std::move(platform), std::move(markOwnWrite), std::move(background),
                   Config{}) {}
    // A restore still pending is done before it returns.
    ~Inserter();
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // A trigger matched in the window in front: the keys typed from now on follow it there.
    void triggerMatched();
    // An overlay took the keyboard: what is typed now goes to it, not to the window.
    void keyboardTaken();
    // Every key press the tap reports, in order (the insertion's own keys included).
    void keyTyped(const platform::TappedKey& key);
    // The tap saw a window receive a selection's text (a paste arriving), in order with the keys.
    void textDelivered();

    // Replaces `trigger` with `text` in `app` (nullptr: whatever window is in front). An
    // insertion asked for while another one sends its keys runs after it.
    void insert(std::shared_ptr<platform::Application> app, const std::string& text,
                const std::string& trigger);

    // True from insert() until the previous clipboard content is back.
    bool busy() const { return job_.has_value() || !queue_.empty() || workerTasks_ > 0; }

  private:
    struct Job {
        std::shared_ptr<platform::Application> app;
        std::string text;
        std::string trigger;
        // Picked in an overlay: the keys typed into it may reach the tap late, so no key is
        // taken for the window's until the insertion is over.
        bool afterOverlay = false;
    };
    // The round under way and the waits after its chord.
    struct Round {
        PasteRound keys;
        int64_t fetchBase = 0;  // the fetch count before the chord
        Micros chordAt{0};
        Micros fetchedAt{-1};  // when the fetch was first seen
    };

    void start(Job job);
    void waitForFocus(std::shared_ptr<platform::Application> app, Micros since);
    void paste();
    void sendRound(PasteRound round);
    void clipboardReady(bool copied);
    void afterChord(uint64_t id);
    void finishRound();
    void restore();
    // Ends the current insertion and starts the next one waiting, if any.
    void next();
    void later(Millis delay, Task task);
    // Runs `work` on the worker, then `then` on the main thread.
    void onWorker(Task work, Task then);
    platform::Pasteboard* pasteTarget() const;

    Scheduler& scheduler_;
    platform::Platform platform_;
    Task markOwnWrite_;
    Background background_;
    Config config_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // Keys typed after the trigger, while they go to the window.
    bool tracking_ = false;
    bool keyboardTaken_ = false;
    std::vector<std::string> typed_;

    std::deque<Job> queue_;
    std::optional<Job> job_;
    platform::PasteChord chord_ = platform::PasteChord::CtrlV;
    std::optional<Round> round_;
    uint64_t waitId_ = 0;  // a wait whose id is no longer current ends

    // The content to put back, shared with the worker.
    struct Saved {
        platform::ClipboardContent clipboard;
        std::optional<platform::ClipboardContent> primary;
    };
    std::shared_ptr<Saved> saved_;
    // The clipboard as read when the trigger matched, with its change count then.
    struct Prefetch {
        int64_t count = -1;
        platform::ClipboardContent content;
    };
    std::shared_ptr<Prefetch> prefetch_;
    int workerTasks_ = 0;  // handed to the worker and not yet back
};

}  // namespace mvapp
