// The X11 set.
#include <mutex>

#include "display.hpp"
#include "objects.hpp"
#include "platform/x11.hpp"

namespace platform::x11 {
namespace {

// PRIMARY is only written when pasting into an application that reads it (xterm): its
// connections and owner thread are made on first use, not at start.
class LazyPasteboard : public Pasteboard {
  public:
    explicit LazyPasteboard(const char* selection) : selection_(selection) {}

    int64_t changeCount() override {
        return with([](Pasteboard& p) { return p.changeCount(); });
    }
    std::optional<std::string> text() override {
        return with([](Pasteboard& p) { return p.text(); });
    }
    ClipboardContent content() override {
        return with([](Pasteboard& p) { return p.content(); });
    }
    bool setText(const std::string& text) override {
        return with([&](Pasteboard& p) { return p.setText(text); });
    }
    bool setContent(const ClipboardContent& content) override {
        return with([&](Pasteboard& p) { return p.setContent(content); });
    }
    bool ownedByThisProcess() override {
        return with([](Pasteboard& p) { return p.ownedByThisProcess(); });
    }
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                          std::stop_token stop) override {
        if (Pasteboard* real = get()) return real->waitForChange(seen, timeout, stop);
        return Pasteboard::waitForChange(seen, timeout, stop);
    }
    ChangeText textOfChange(int64_t count, const TextLimits& limits) override {
        return with([&](Pasteboard& p) { return p.textOfChange(count, limits); });
    }
    int64_t textFetchCount() override {
        return with([](Pasteboard& p) { return p.textFetchCount(); });
    }

  private:
    // Runs f on the real pasteboard; without one (no connection), gives f's empty result.
    template <class F>
    auto with(F f) -> decltype(f(std::declval<Pasteboard&>())) {
        Pasteboard* real = get();
        if (!real) return {};
        return f(*real);
    }
    Pasteboard* get() {
        std::call_once(once_, [this] { real_ = makePasteboard(selection_); });
        return real_.get();
    }

    const char* selection_;
    std::once_flag once_;
    std::shared_ptr<Pasteboard> real_;
};

}  // namespace

bool displayReachable() {
    // A bare connection, closed at once: this module's error handlers are put in place by the
    // first connection of a set, which may come after a toolkit installed its own (Qt does).
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

std::optional<Platform> makePlatform() {
    Platform p{makeTrust(),     makeKeyTap(),
               makeKeySender(), makePasteboard("CLIPBOARD"),
               makeWorkspace(), std::make_shared<LazyPasteboard>("PRIMARY")};
    if (!p.trust || !p.keyTap || !p.keySender || !p.pasteboard || !p.workspace) return std::nullopt;
    return p;
}

}  // namespace platform::x11
