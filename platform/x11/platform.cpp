// The X11 set.
#include "objects.hpp"
#include "platform/x11.hpp"

namespace platform::x11 {

std::optional<Platform> makePlatform() {
    if (!available()) return std::nullopt;
    Platform p{makeTrust(),     makeKeyTap(),
               makeKeySender(), makePasteboard("CLIPBOARD"),
               makeWorkspace(), makePasteboard("PRIMARY")};
    if (!p.trust || !p.keyTap || !p.keySender || !p.pasteboard || !p.workspace || !p.primary)
        return std::nullopt;
    return p;
}

}  // namespace platform::x11
