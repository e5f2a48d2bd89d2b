// Key helpers shared by every implementation.
#include "platform/keys.hpp"

namespace platform {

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

bool pastesPrimary(PasteChord chord) {
    return chord == PasteChord::ShiftInsert;
}

}  // namespace platform
