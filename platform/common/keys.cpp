// Key helpers shared by every implementation.
#include "platform/keys.hpp"

namespace platform {

// Each chord presses its modifiers, then its key, and releases them in reverse order. For example,
// Ctrl+Shift+V gives six strokes: Control, Shift and V down, then V, Shift and Control up. CtrlV
// breaks out of the switch to the shared return, and so does any value outside the enum.
std::vector<KeyStroke> pasteStrokes(PasteChord chord) {
    switch (chord) {
        case PasteChord::CtrlShiftV:
            return {{Key::Control, true}, {Key::Shift, true},  {Key::V, true},
                    {Key::V, false},      {Key::Shift, false}, {Key::Control, false}};
        case PasteChord::ShiftInsert:
            return {
                {Key::Shift, true}, {Key::Insert, true}, {Key::Insert, false}, {Key::Shift, false}};
        case PasteChord::CtrlV:
            break;
    }
    return {{Key::Control, true}, {Key::V, true}, {Key::V, false}, {Key::Control, false}};
}

// Only Shift+Insert reads the PRIMARY selection; both Control chords paste the clipboard.
bool pastesPrimary(PasteChord chord) {
    return chord == PasteChord::ShiftInsert;
}

// The case follows Shift, because the tap masks Control but not Shift: "V" when Shift is held, "v"
// for plain Ctrl+V and for any value that falls out of the switch.
std::string pasteKeyCharacters(PasteChord chord) {
    switch (chord) {
        case PasteChord::CtrlShiftV:
            return "V";
        case PasteChord::ShiftInsert:
            return "\xEF\x9C\xA7";  // U+F727, as toolkits report the Insert key
        case PasteChord::CtrlV:
            break;
    }
    return "v";
}

// These agree with the modifiers that pasteStrokes presses before the chord's key; Shift+Insert
// holds Shift without Control.
Modifiers pasteKeyModifiers(PasteChord chord) {
    switch (chord) {
        case PasteChord::CtrlShiftV:
            return {.control = true, .shift = true};
        case PasteChord::ShiftInsert:
            return {.control = false, .shift = true};
        case PasteChord::CtrlV:
            break;
    }
    return {.control = true, .shift = false};
}

}  // namespace platform
