// The system clipboard (the CLIPBOARD selection on X11); the same interface serves the PRIMARY
// selection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

// One format the clipboard offered, with its data ("text/plain;charset=utf-8", "image/png", ...).
struct ClipboardFormat {
    std::string mimeType;
    std::string data;
    bool operator==(const ClipboardFormat&) const = default;
};
using ClipboardContent = std::vector<ClipboardFormat>;

// The format by which password managers mark what they copy as a secret, and its value then.
constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
constexpr const char* kPasswordManagerSecret = "secret";

// How much of a change's text to read, and when to stop reading.
struct TextLimits {
    size_t maxBytes = SIZE_MAX;  // a longer text is not read past this (Outcome::TooLarge)
    std::stop_token stop;        // a stop request ends a read at once (Outcome::NoText)
};

// The text of one change, read from the owner that made it.
struct ChangeText {
    enum class Outcome {
        Text,       // `text` is what that owner offered
        NoText,     // no text (an image, nothing, an owner that did not answer, no clipboard)
        Overtaken,  // a later change came before the answer: it may be the later owner's, so
                    // nothing is given; read the later change instead
        TooLarge,   // longer than TextLimits::maxBytes: not read past it, nothing is given
        Secret,     // marked as a secret by its owner (kPasswordManagerHint): the text is not read
    };
    Outcome outcome = Outcome::NoText;
    std::string text;                 // UTF-8, with Outcome::Text
    bool ownedByThisProcess = false;  // the change was this process's own write
    size_t bytes = 0;  // with TooLarge: the text's length in bytes, as far as the owner told it
};

// Thread-safe: the watcher reads it on its thread while the agent writes on the main thread.
class Pasteboard {
  public:
    virtual ~Pasteboard() = default;
    // Rises by at least one for every change of owner or content, also by the same owner.
    virtual int64_t changeCount() = 0;
    // The current text (UTF-8), or nullopt when the clipboard holds no text, its owner does not
    // answer within about a second, or there is no clipboard.
    virtual std::optional<std::string> text() = 0;
    // Every format currently offered, with its data; empty when there is nothing.
    virtual ClipboardContent content() = 0;
    // Clears the clipboard and offers text (as the plain-text formats). False on failure.
    virtual bool setText(const std::string& text) = 0;
    // Clears the clipboard and offers exactly these formats; an empty set leaves it empty.
    virtual bool setContent(const ClipboardContent& content) = 0;
    // True while this process's own write is the current owner.
    virtual bool ownedByThisProcess() = 0;

    // Waits until the count differs from `seen`, `timeout` has passed or `stop` is requested, and
    // gives the count then. A change wakes the wait at once where the clipboard reports changes;
    // this default only sleeps out the time-out.
    virtual int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                                  std::stop_token stop);
    // The text of the change that made the count `count`, within `limits`. Never gives another
    // owner's text: when the count moved on before the answer was in, the result is Overtaken (the
    // default compares the count before and after a read of text(), and reads it whole). A change
    // marked as a secret gives Secret without its text being read.
    virtual ChangeText textOfChange(int64_t count, const TextLimits& limits);
    // Rises by one each time another program fetched a text format of what this process's own
    // write offers (its requests for the list of formats or a timestamp do not count, nor this
    // process's own reads). Stays 0 where it cannot be told.
    virtual int64_t textFetchCount() { return 0; }
};

}  // namespace platform
