// Pure helpers for window-manager data: the icon entry of _NET_WM_ICON and the paste chord of a
// window class.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/keys.hpp"
#include "platform/workspace.hpp"

namespace platform::x11 {

// The entry of a _NET_WM_ICON value (as Xlib returns it: C longs, each holding one 32-bit
// item: width, height, then width*height ARGB pixels, repeated) whose larger side is nearest
// 64 px, as non-premultiplied RGBA. nullopt when there is no entry, or when the stated sizes do
// not match the data (an entry longer than what is left, a size out of range, items left over).
std::optional<Icon> nearestIcon(const std::vector<long>& data);

// The paste chord of an application by its WM_CLASS instance and class names: Ctrl+Shift+V for
// terminals, Shift+Insert for xterm and rxvt, Ctrl+V for every other application.
PasteChord pasteChordFor(const std::string& instance, const std::string& className);

}  // namespace platform::x11
