// The in-memory platform: every service scriptable from a test, no display needed.
//
// Each fake is thread-safe (one mutex per object). Handlers of the key tap run through the
// dispatcher given to start(), exactly like the X11 tap's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/tap_delivery.hpp"
#include "platform/platform.hpp"

namespace platform::fake {

// A key tap whose keys and clicks come from the test.
class FakeKeyTap : public KeyTap {
  public:
    ~FakeKeyTap() override { stop(); }

    bool start(Dispatcher dispatch, KeyHandler onKey, ClickHandler onClick) override;
    void stop() override;

    // --- scripting ---
    // When false, start() fails (as when the tap cannot be made). Default true.
    void setAvailable(bool available);
    // One key press that produced `characters` (empty: a key that produces none, not delivered).
    void key(const std::string& characters);
    // The same, with the modifiers held.
    void key(const std::string& characters, Modifiers modifiers);
    // A program received the text of a selection it asked for.
    void textDelivered();
    // One key press per code point of `text` (UTF-8; an ill-formed subpart is one key).
    void type(const std::string& text);
    void backspace() { key("\b"); }
    void enter() { key("\r"); }
    // One mouse-button press.
    void click();

    bool running() const;
    int stopCalls() const;

  private:
    mutable std::mutex mutex_;
    bool available_ = true;
    int stopCalls_ = 0;
    detail::TapDelivery delivery_;
};

// A key sender that records what it was asked to send.
class FakeKeySender : public KeySender {
  public:
    struct Event {
        enum class Kind { Begin, Stroke, End };
        Kind kind = Kind::Stroke;
        KeyStroke stroke{Key::Backspace, true};  // meaningful for Kind::Stroke only
        bool operator==(const Event&) const = default;
    };

    void beginSequence() override;
    void endSequence() override;
    void send(KeyStroke stroke) override;
    using KeySender::send;

    // --- inspection ---
    std::vector<Event> events() const;
    std::vector<KeyStroke> strokes() const;  // the strokes alone, in order
    int beginCalls() const;
    int endCalls() const;
    void clear();
    // Called (outside the lock) for every stroke sent, e.g. to feed a FakeKeyTap or to paste.
    void setObserver(std::function<void(const KeyStroke&)> observer);

  private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::function<void(const KeyStroke&)> observer_;
};

// A clipboard with a change count. Writes through the Pasteboard interface are this process's
// own; the external* calls stand for other applications.
class FakePasteboard : public Pasteboard {
  public:
    // The format setText offers and externalCopy puts.
    static constexpr const char* kTextFormat = "text/plain;charset=utf-8";

    int64_t changeCount() override;
    std::optional<std::string> text() override;
    ClipboardContent content() override;
    bool setText(const std::string& text) override;
    bool setContent(const ClipboardContent& content) override;
    bool ownedByThisProcess() override;
    // Woken by every change; a read is never overtaken (changes are instant here).
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                          std::stop_token stop) override;
    ChangeText textOfChange(int64_t count, const TextLimits& limits) override;
    int64_t textFetchCount() override;

    // --- scripting ---
    // A target fetches the text this process offers (counted only while it owns the clipboard);
    // gives the text fetched.
    std::optional<std::string> externalFetch();
    // Another application copies a text (or a set of formats): the count rises, not owned.
    void externalCopy(const std::string& text);
    void externalSetContent(const ClipboardContent& content);
    // The owner went away: empty clipboard, the count rises.
    void externalClear();
    // The owner does not answer: text() and content() give nothing (as after a time-out).
    void setHung(bool hung);
    // No clipboard at all: reads give nothing, writes fail, the count stays.
    void setAvailable(bool available);

    int setTextCalls() const;
    int setContentCalls() const;
    // Every text written by this process, in order (setText, and the text of setContent).
    std::vector<std::string> writtenTexts() const;

  private:
    std::optional<std::string> textLocked() const;
    void changedLocked();  // the count rises; waiters wake

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    int64_t changeCount_ = 0;
    int64_t fetchCount_ = 0;
    ClipboardContent content_;
    bool owned_ = false;
    bool hung_ = false;
    bool available_ = true;
    int setTextCalls_ = 0;
    int setContentCalls_ = 0;
    std::vector<std::string> written_;
};

// A scriptable running application.
class FakeApplication : public Application {
  public:
    FakeApplication() = default;
    explicit FakeApplication(std::string name, std::string identifier = {});

    std::string name() const override;
    std::string identifier() const override;
    bool isSelf() const override;
    bool exists() const override;
    std::optional<Icon> icon() const override;
    bool activate() override;
    bool waitForFocus(std::chrono::milliseconds timeout) override;
    PasteChord pasteChord() const override;

    // --- scripting ---
    void setExists(bool exists);
    void setIcon(std::optional<Icon> icon);
    void setPasteChord(PasteChord chord);
    // When false, waitForFocus reports a time-out. Default true (while the app exists).
    void setTakesFocus(bool takesFocus);
    // Called (outside the lock) on every activate() of an existing application.
    void setOnActivate(std::function<void()> onActivate);

    int activateCalls() const;
    std::chrono::milliseconds lastFocusTimeout() const;

  private:
    mutable std::mutex mutex_;
    std::string name_;
    std::string identifier_;
    bool isSelf_ = false;
    bool exists_ = true;
    bool takesFocus_ = true;
    std::optional<Icon> icon_;
    PasteChord chord_ = PasteChord::CtrlV;
    std::function<void()> onActivate_;
    int activateCalls_ = 0;
    std::chrono::milliseconds lastFocusTimeout_{0};
};

// A workspace whose frontmost application and mouse location the test sets.
class FakeWorkspace : public Workspace {
  public:
    std::shared_ptr<Application> frontmostApplication() override;
    Point mouseLocation() override;

    // --- scripting ---
    void setFrontmost(std::shared_ptr<Application> application);  // nullptr: none in front
    void setMouseLocation(Point location);

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<Application> frontmost_;
    Point mouse_;
};

// The permission, settable by the test.
class FakeTrust : public Trust {
  public:
    bool isTrusted() override;
    bool isTrustedWithPrompt() override;
    bool openSettings() override;

    // --- scripting ---
    void setTrusted(bool trusted);  // default true
    // What openSettings answers; default false (the pane cannot be opened).
    void setOpenSettingsResult(bool result);

    int checks() const;         // isTrusted calls
    int prompts() const;        // isTrustedWithPrompt calls
    int settingsOpens() const;  // openSettings calls

  private:
    std::atomic<bool> trusted_{true};
    std::atomic<bool> openSettingsResult_{false};
    std::atomic<int> checks_{0};
    std::atomic<int> prompts_{0};
    std::atomic<int> settingsOpens_{0};
};

// The whole in-memory set, with typed access for scripting.
struct FakePlatform {
    std::shared_ptr<FakeTrust> trust = std::make_shared<FakeTrust>();
    std::shared_ptr<FakeKeyTap> keyTap = std::make_shared<FakeKeyTap>();
    std::shared_ptr<FakeKeySender> keySender = std::make_shared<FakeKeySender>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakePasteboard> primary = std::make_shared<FakePasteboard>();

    // The same objects behind the interfaces (for platform::install or the code under test).
    Platform platform() const { return {trust, keyTap, keySender, pasteboard, workspace, primary}; }
};

}  // namespace platform::fake
