// Owns one selection for this process, on a connection and a thread of its own: counts the
// selection's changes of owner (XFixes) and wakes whoever waits for one, takes the selection to
// offer this process's content, and answers every request for it (INCR for large data) until
// another owner takes over.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "display.hpp"
#include "platform/pasteboard.hpp"
#include "selection_atoms.hpp"

namespace platform::x11 {

// Thread-safe.
class SelectionOwner {
  public:
    // `selection`: "CLIPBOARD" or "PRIMARY". `ownReader`: the window this process reads the
    // selection through; its requests are not counted as fetches.
    SelectionOwner(const std::string& selection, DisplayPtr display, int fixesEventBase,
                   Window ownReader);
    ~SelectionOwner();
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    // The latest change of owner, taken as a whole: the count it made, its server timestamp and
    // whether it was this process's own write.
    struct Change {
        int64_t count = 0;
        Time time = CurrentTime;
        bool ownedByThisProcess = false;
    };
    Change lastChange();
    int64_t changeCount() const { return count_.load(); }
    bool ownedByThisProcess() const { return owned_.load(); }
    // Waits until the count differs from `seen`, `timeout` has passed or `stop` is requested.
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout, std::stop_token stop);
    // How often another program fetched a text format of what this process offers.
    int64_t textFetchCount() const { return textFetches_.load(); }

    // Takes the selection to offer `text` as the plain-text formats, or exactly `content`. False
    // when that failed or did not happen within 10 s; a write reported as failed is never carried
    // out later.
    bool offerText(const std::string& text);
    bool offerContent(const ClipboardContent& content);
    // Returns once the owner thread has taken in every event the server sent it so far. False when
    // the owner thread is gone or did not answer.
    bool fence();

  private:
    struct Served;
    struct Transfer;
    struct WriteCommand;

    bool write(std::shared_ptr<WriteCommand> command);
    bool submit(std::shared_ptr<WriteCommand> command, std::chrono::milliseconds timeout);
    void wake();

    // The owner thread.
    void runOwner();
    void processEvents();
    void handle(XEvent& event);
    void runCommands();
    bool take(const WriteCommand& command);
    void giveUp();
    void noteChange(bool ours, Time time);
    std::vector<Served> servedText(const std::string& text);
    std::vector<Served> servedContent(const ClipboardContent& content);
    std::optional<Time> serverTime();
    void serve(const XSelectionRequestEvent& request);
    bool isText(Atom type) const;
    void startTransfer(Window requestor, Atom property, const Served& served);
    void continueTransfer(const XPropertyEvent& event);
    void dropTransfer(Window requestor, Atom property);
    void dropTransfers(Window requestor);
    void stopWatching(Window requestor);
    void expireTransfers();

    DisplayPtr display_;
    SelectionAtoms atoms_;
    int fixesEventBase_;
    Window ownReader_;
    UniqueFd wake_;
    Window window_ = None;
    size_t chunkSize_ = 64u << 10;

    std::mutex writeMutex_;  // one write at a time
    std::mutex queueMutex_;  // guards commands_ and ownerStopped_
    std::deque<std::shared_ptr<WriteCommand>> commands_;
    bool ownerStopped_ = false;
    std::atomic<bool> stopping_{false};
    // Written under changeMutex_ (owned_ also alone when this process loses the clipboard).
    std::mutex changeMutex_;
    std::condition_variable_any changed_;
    std::atomic<int64_t> count_{0};
    std::atomic<bool> owned_{false};
    Time changeTime_ = CurrentTime;  // the timestamp of the change that made count_
    std::atomic<int64_t> textFetches_{0};

    // Owner thread only.
    std::vector<Served> served_;
    Time ownedSince_ = CurrentTime;
    bool serving_ = false;
    std::vector<Transfer> transfers_;

    std::thread thread_;  // last: starts after everything above exists
};

}  // namespace platform::x11
