// The characters a key produces, from its keysym.
#pragma once

#include <string>

namespace platform::x11 {

// UTF-8 characters of `keysym`: control characters for BackSpace ("\b"), Return ("\r"), Tab,
// Escape and Delete; the private-use function-key characters (U+F700...) for arrows, Home, End,
// Page Up/Down and F1-F35; empty for keys that produce nothing (modifiers and the like).
std::string charactersForKeysym(unsigned long keysym);

}  // namespace platform::x11
