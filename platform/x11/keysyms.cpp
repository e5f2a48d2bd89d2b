#include "keysyms.hpp"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include "base/utf8.hpp"

namespace platform::x11 {

namespace {

// Navigation and function keys produce the characters of the Unicode private-use block that
// desktop toolkits conventionally report for them, so that they break a trigger being typed.
char32_t functionKeyCharacter(unsigned long keysym) {
    switch (keysym) {
        case XK_Up:
        case XK_KP_Up:
            return 0xF700;
        case XK_Down:
        case XK_KP_Down:
            return 0xF701;
        case XK_Left:
        case XK_KP_Left:
            return 0xF702;
        case XK_Right:
        case XK_KP_Right:
            return 0xF703;
        case XK_Insert:
        case XK_KP_Insert:
            return 0xF727;
        case XK_Home:
        case XK_KP_Home:
            return 0xF729;
        case XK_End:
        case XK_KP_End:
            return 0xF72B;
        case XK_Page_Up:
        case XK_KP_Page_Up:
            return 0xF72C;
        case XK_Page_Down:
        case XK_KP_Page_Down:
            return 0xF72D;
        default:
            break;
    }
    if (keysym >= XK_F1 && keysym <= XK_F35) return 0xF704 + static_cast<char32_t>(keysym - XK_F1);
    return 0;
}

}  // namespace

std::string charactersForKeysym(unsigned long keysym) {
    if (keysym == 0) return {};  // NoSymbol
    if (keysym == XK_BackSpace) return "\b";
    if (keysym == XK_Return || keysym == XK_KP_Enter) return "\r";
    if (char32_t c = functionKeyCharacter(keysym)) {
        std::string characters;
        mv::utf8::append(characters, c);
        return characters;
    }
    char buffer[16] = {};
    const int size = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), buffer, sizeof buffer);
    if (size <= 1) return {};  // the size counts the terminating NUL
    return std::string(buffer, static_cast<size_t>(size - 1));
}

}  // namespace platform::x11
