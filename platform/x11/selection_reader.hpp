// Reads what the current owner of one selection offers, on a connection of its own, within
// bounds: each wait lasts at most a second and one whole read (INCR pieces included) two, a stop
// request ends a read at once, and an answer is not read past its limit.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "display.hpp"
#include "platform/pasteboard.hpp"
#include "selection_atoms.hpp"

namespace platform::x11 {

// One thread at a time: its user serialises the reads.
class SelectionReader {
  public:
    // `selection`: "CLIPBOARD" or "PRIMARY".
    SelectionReader(const std::string& selection, DisplayPtr display);
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The window that asks owners for the selection: the requestor they see.
    Window window() const { return window_; }

    // The text offered by the owner that made the change at `time` (requests at that time are
    // refused by a later owner): Text, TooLarge past `limits.maxBytes`, Secret when the owner
    // marks it as one (then the text is not asked for), or NoText. Nothing else is filled in.
    ChangeText textAt(Time time, const TextLimits& limits);
    // The current owner's text; nullopt when there is none or the owner does not answer.
    std::optional<std::string> text();
    // Every format the current owner offers, with its data, within a few seconds in all.
    ClipboardContent content();

  private:
    struct ReadResult;
    enum class Mark;
    static constexpr int kProperties = 8;

    Mark secretMark(Time time, std::chrono::steady_clock::time_point end,
                    const std::stop_token& stop);
    ReadResult readText(Time time, size_t maxBytes, std::chrono::steady_clock::time_point end,
                        const std::stop_token& stop);
    bool prepareRead();
    ReadResult readTarget(Atom target, Time time, size_t maxBytes,
                          std::chrono::steady_clock::time_point end, const std::stop_token& stop,
                          bool wantAtoms = false);
    ReadResult tooLarge(Atom property, size_t before, size_t room);

    DisplayPtr display_;
    SelectionAtoms atoms_;
    Window window_ = None;
    Atom properties_[kProperties] = {};  // one per request, in turn
    unsigned nextProperty_ = 0;
};

}  // namespace platform::x11
