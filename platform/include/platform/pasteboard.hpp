// The system clipboard (the CLIPBOARD selection on X11); the same interface serves the PRIMARY
// selection.
#pragma once

#include <cstdint>
#include <optional>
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
};

}  // namespace platform
