// The keys an overlay acts on, the same in every overlay (the snippet overlay, its search field
// and the clipboard overlay): Return and the keypad's Enter insert, Escape closes, Up and Down
// (keypad ones included) move the selection.
#pragma once

class QKeyEvent;

namespace mvapp {

enum class OverlayKey { Escape, Return, Down, Up, Other };

OverlayKey overlayKeyOf(const QKeyEvent& event);

}  // namespace mvapp
