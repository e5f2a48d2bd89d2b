// Owns one selection for this process, on a connection and a thread of its own: counts the
// selection's changes of owner (XFixes) and wakes whoever waits for one, takes the selection to
// offer this process's content, and answers every request for it (INCR for large data) until
// another owner takes over.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "display.hpp"
#include "platform/pasteboard.hpp"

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
    int64_t changeCount() const;
    bool ownedByThisProcess() const;
    // Waits until the count differs from `seen`, `timeout` has passed or `stop` is requested.
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout, std::stop_token stop);
    // How often another program fetched a text format of what this process offers.
    int64_t textFetchCount() const;

    // Takes the selection to offer `text` as the plain-text formats, or exactly `content`. False
    // when that failed or did not happen within 10 s; a write reported as failed is never carried
    // out later.
    bool offerText(const std::string& text);
    bool offerContent(const ClipboardContent& content);
    // Returns once the owner thread has taken in every event the server sent it so far. False when
    // the owner thread is gone or did not answer.
    bool fence();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::x11
