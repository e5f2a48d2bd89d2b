// Applications and the screen: the frontmost application, its icon, activation, the mouse.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keys.hpp"

namespace platform {

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows from the top, not premultiplied
};

// A running application, as remembered when a trigger matched (on X11: its top-level window).
class Application {
public:
    virtual ~Application() = default;
    // The user-visible name (WM_CLASS class name, with fallbacks) as UTF-8, ill-formed bytes
    // repaired; empty when unknown.
    virtual std::string name() const = 0;
    // A stable identifier of the program (the counterpart of a bundle identifier); may be empty.
    virtual std::string identifier() const = 0;
    // True when the application is this process.
    virtual bool isSelf() const = 0;
    // True while its window still exists.
    virtual bool exists() const = 0;
    // The icon entry nearest 64 px, or nullopt when it has none (or a malformed one).
    virtual std::optional<Icon> icon() const = 0;
    // Asks for the application to be brought to the front. False when it is gone.
    virtual bool activate() = 0;
    // Waits (blocking, at most `timeout`) until it holds the keyboard focus.
    virtual bool waitForFocus(std::chrono::milliseconds timeout) = 0;
    // The chord that pastes the clipboard in this application.
    virtual PasteChord pasteChord() const = 0;
};

struct Point {
    double x = 0;
    double y = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // The application in front, or nullptr when none.
    virtual std::shared_ptr<Application> frontmostApplication() = 0;
    // The mouse location in screen coordinates, origin at the top left of the screen.
    virtual Point mouseLocation() = 0;
};

}  // namespace platform
