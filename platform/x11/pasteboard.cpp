// One selection (CLIPBOARD, or PRIMARY for applications that paste it): change count, reading,
// and owning it to offer this process's content.
//
// Threads: text(), content() and textOfChange() run on the caller's thread through the selection
// reader (one read at a time); setText() and setContent() hand the content to the selection
// owner's thread and wait for it; that thread also counts the changes of owner.
//
// Reading the text of one change (textOfChange): the request carries that change's timestamp, so
// an owner that took over later refuses it (ICCCM), and once the answer is in, the owner thread
// syncs with the server and takes in every event queued so far. The server handles requests in
// order: an owner change that it made before our answer was sent is then counted, and the answer
// is dropped as possibly the later owner's. Without a later change, the request went to the owner
// of this change and that owner answered it while it still held the clipboard.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <memory>
#include <mutex>

#include "display.hpp"
#include "objects.hpp"
#include "selection_owner.hpp"
#include "selection_reader.hpp"

namespace platform::x11 {

namespace {

class X11Pasteboard : public Pasteboard {
  public:
    X11Pasteboard(const std::string& selection, DisplayPtr reader, DisplayPtr owner,
                  int fixesEventBase)
        : reader_(selection, std::move(reader)),
          owner_(selection, std::move(owner), fixesEventBase, reader_.window()) {}

    int64_t changeCount() override { return owner_.changeCount(); }

    bool ownedByThisProcess() override { return owner_.ownedByThisProcess(); }

    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                          std::stop_token stop) override {
        return owner_.waitForChange(seen, timeout, std::move(stop));
    }

    ChangeText textOfChange(int64_t count, const TextLimits& limits) override {
        std::lock_guard lock(readMutex_);
        ChangeText overtaken;
        overtaken.outcome = ChangeText::Outcome::Overtaken;
        const SelectionOwner::Change before = owner_.lastChange();
        if (before.count != count) return overtaken;
        ChangeText result = reader_.textAt(before.time, limits);
        if (result.outcome == ChangeText::Outcome::NoText) return result;
        if (!owner_.fence()) return {};  // the owner thread is gone: no telling whose answer it is
        const SelectionOwner::Change after = owner_.lastChange();
        if (after.count != count) return overtaken;
        if (result.outcome == ChangeText::Outcome::Text)
            result.ownedByThisProcess = after.ownedByThisProcess;
        return result;
    }

    int64_t textFetchCount() override { return owner_.textFetchCount(); }

    std::optional<std::string> text() override {
        std::lock_guard lock(readMutex_);
        return reader_.text();
    }

    ClipboardContent content() override {
        std::lock_guard lock(readMutex_);
        return reader_.content();
    }

    bool setText(const std::string& text) override { return owner_.offerText(text); }

    bool setContent(const ClipboardContent& content) override {
        return owner_.offerContent(content);
    }

  private:
    std::mutex readMutex_;  // one read at a time
    SelectionReader reader_;
    SelectionOwner owner_;  // after the reader: it is told the reader's window
};

}  // namespace

std::shared_ptr<Pasteboard> makePasteboard(const char* selection) {
    auto reader = openDisplay();
    auto owner = openDisplay();
    if (!reader || !owner) return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(owner.get(), &eventBase, &errorBase)) return nullptr;
    int major = 0, minor = 0;
    XFixesQueryVersion(owner.get(), &major, &minor);
    return std::make_shared<X11Pasteboard>(selection, std::move(reader), std::move(owner),
                                           eventBase);
}

}  // namespace platform::x11
