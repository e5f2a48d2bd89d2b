// Keyboard: the session-wide key tap and the synthetic key sender.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Posts a task to the thread the caller names (the agent passes its main-thread dispatcher).
using Dispatcher = std::function<void(std::function<void()>)>;

// The modifiers held as a key went down.
struct Modifiers {
    bool control = false;
    bool shift = false;
    bool operator==(const Modifiers&) const = default;
};

// One key press as the tap saw it. Converts to its characters, which is all most listeners need.
struct TappedKey {
    std::string characters;
    std::optional<Modifiers> modifiers;  // where the tap can tell
    operator const std::string&() const { return characters; }
};

// Every key press of the session, as the characters it produced (Control masked out, so Ctrl+C
// gives "c"; BackSpace gives "\b", Return "\r"), and every mouse-button press.
class KeyTap {
  public:
    using KeyHandler = std::function<void(const TappedKey& key)>;
    using ClickHandler = std::function<void()>;
    // A program was sent the text of a CLIPBOARD or PRIMARY selection it asked for: a paste's
    // text arrived in its window. Reported in order with the keys.
    using TextDeliveryHandler = std::function<void()>;
    virtual ~KeyTap() = default;
    // Starts delivering through `dispatch`. False when the tap cannot be made.
    virtual bool start(Dispatcher dispatch, KeyHandler onKey, ClickHandler onClick) = 0;
    // Stops delivering; returns only when no handler can run any more. Safe to call twice.
    virtual void stop() = 0;
    // Set before start(); a tap that cannot see selection transfers never calls it.
    void setTextDeliveryHandler(TextDeliveryHandler handler) {
        onTextDelivery_ = std::move(handler);
    }

  protected:
    TextDeliveryHandler onTextDelivery_;
};

enum class Key { Backspace, Control, Shift, V, Insert };
struct KeyStroke {
    Key key;
    bool down;
    bool operator==(const KeyStroke&) const = default;
};

// How an application pastes the clipboard ("Command-V").
enum class PasteChord { CtrlV, CtrlShiftV, ShiftInsert };
// The strokes of a chord in order: modifiers down, key down, key up, modifiers up.
std::vector<KeyStroke> pasteStrokes(PasteChord chord);
// True when the chord inserts the PRIMARY selection (the last selected text) instead of the
// clipboard: Shift+Insert in xterm and rxvt.
bool pastesPrimary(PasteChord chord);
// What the key tap reports for the chord's own key (its modifiers report nothing): "v" for
// Ctrl+V, "V" for Ctrl+Shift+V, the Insert key's character for Shift+Insert.
std::string pasteKeyCharacters(PasteChord chord);
// The modifiers held as the chord's own key goes down.
Modifiers pasteKeyModifiers(PasteChord chord);

// Synthetic key presses into whatever window has the input focus.
class KeySender {
  public:
    virtual ~KeySender() = default;
    // Releases modifiers the user still holds, so they do not combine with the sequence.
    virtual void beginSequence() = 0;
    // Presses again what beginSequence released.
    virtual void endSequence() = 0;
    // Sends one key event and flushes it to the server, so a pause after it is real.
    virtual void send(KeyStroke stroke) = 0;
    // Sends key events in one burst, in order and before every later key of this sender; does
    // not wait for the server to handle them.
    virtual void send(const std::vector<KeyStroke>& strokes) {
        for (const auto& stroke : strokes) send(stroke);
    }
};

}  // namespace platform
