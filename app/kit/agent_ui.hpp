// What the agent needs from the screen, behind small interfaces: the status icon and its menu,
// modal alerts, the overlays and the editor window. The Qt widgets implement them for the
// running agent; tests give stand-ins that record what was asked and answer alerts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/clipboard_record.hpp"
#include "bridge/records.hpp"

namespace mvapp {

class ClipboardState;

struct Rect {
    double x = 0;  // left, screen coordinates, origin at the top left of the screen
    double y = 0;  // top
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// One entry of the status menu; an entry without a title is a separator.
struct MenuEntry {
    std::string title;
    std::string shortcut;  // a key sequence in Qt's portable text form ("Ctrl+Q"), or empty
    std::function<void()> action;
};

struct AlertSpec {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // in the order they were added
    bool warning = false;
};

// A window that the agent owns while it is open.
class Overlay {
  public:
    virtual ~Overlay() = default;
    // Hides the window; the agent releases the object on the next turn of the loop.
    virtual void close() = 0;
};

struct SnippetOverlayRequest {
    std::vector<Template> templates;
    Rect frame;
    std::function<void(const Template&)> onSelect;
    std::function<void()> onClose;
};

struct ClipboardOverlayRequest {
    std::vector<ClipboardRecord> records;            // the first page, newest first
    std::shared_ptr<ClipboardState> clipboardState;  // reads the further pages
    Rect frame;
    double cellWidth = 0;  // the narrowest a record cell is laid out
    std::function<void(const ClipboardRecord&)> onSelect;
    std::function<void()> onClose;
};

// What a new editor window needs from the agent.
struct EditorWindowRequest {
    std::string dbPath;                     // the agent's database
    std::function<void()> refreshTriggers;  // rebuilds the agent's trigger list
    std::function<void()> onClosed;         // runs when the user closes the window
};

class EditorWindow {
  public:
    virtual ~EditorWindow() = default;
    virtual bool isVisible() const = 0;
    // Makes it the key window and puts it in front.
    virtual void bringToFront() = 0;
};

struct AgentUi {
    // Shows the status icon with this menu; the object keeps it shown. May be empty.
    std::function<std::shared_ptr<void>(const std::vector<MenuEntry>& menu)> makeStatusItem;
    // Runs a modal alert and answers the index of the chosen button, or -1 when none was chosen.
    std::function<int(const AlertSpec&)> runAlert;
    std::function<std::unique_ptr<Overlay>(SnippetOverlayRequest)> makeSnippetOverlay;
    // The clipboard-history overlay.
    std::function<std::unique_ptr<Overlay>(ClipboardOverlayRequest)> makeClipboardOverlay;
    // Opens a new editor window.
    std::function<std::unique_ptr<EditorWindow>(EditorWindowRequest)> makeEditorWindow;
    // Brings this application to the front.
    std::function<void()> activateSelf;
    // Ends the application ("Quit").
    std::function<void()> terminate;
};

}  // namespace mvapp
