// A private X session for end-to-end tests: Xvfb on a free display, openbox, and a private HOME
// with its own XDG folders, all set in this process's environment (and so inherited by the
// programs it starts). Everything is ended by pid and the folders removed when it is destroyed.
//
// Create it before any object that connects to the display, and destroy those objects first.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"

namespace mvtest {

class XSession {
  public:
    struct Options {
        bool windowManager = true;  // openbox (EWMH: active window, icons, pids)
        std::string screen = "1280x800x24";
        // More arguments for Xvfb, e.g. {"-extension", "RECORD"} for a server without RECORD.
        // (Initialized, as every member, so that a designated initializer may leave it out.)
        std::vector<std::string> serverArguments{};
    };

    XSession();
    explicit XSession(const Options& options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when the session could not be started; error() says why.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::string& display() const { return display_; }  // ":N"
    // The X server's process (to stop and continue it: a server that does not answer).
    pid_t serverPid() const { return server_; }
    const std::filesystem::path& home() const { return home_; }
    // A folder of this session for a test's files (removed with the session).
    std::filesystem::path scratch() const { return root_ / "scratch"; }

    // Runs a command in the session (DISPLAY, HOME, XDG_* set) to completion.
    CommandResult run(const std::vector<std::string>& argv,
                      const std::optional<std::string>& input = std::nullopt,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Starts a background program in the session; its output goes to the session's log folder.
    Process start(const std::vector<std::string>& argv) const;

    // xdotool type with a small delay (characters of the US layout only).
    bool type(const std::string& text) const;
    // xdotool key / keydown / keyup with key names ("BackSpace", "ctrl+c", "shift").
    bool key(const std::string& keys) const;
    bool keyDown(const std::string& key) const;
    bool keyUp(const std::string& key) const;
    // Copies text to CLIPBOARD with xclip (which stays in the background as the owner).
    bool copy(const std::string& text, const std::string& mimeType = {}) const;
    // Reads CLIPBOARD with xclip -o (nullopt when xclip fails).
    std::optional<std::string> paste(const std::string& mimeType = {}) const;

    // The window in front (_NET_ACTIVE_WINDOW) and the pid that owns it (_NET_WM_PID); 0 if none.
    unsigned long activeWindow() const;
    long activeWindowPid() const;
    // True when the input focus is on `window` or one of its children.
    bool hasFocus(unsigned long window) const;
    // True when the pointer is over `window` or one of its children (not over a window above it).
    bool pointerOver(unsigned long window) const;

    // Ends the X server now (by `signal`, SIGKILL after a grace period), as when a desktop
    // session ends under its programs; the rest of the session stays until destruction.
    void endServer(int signal);

    // The text of the program's log (standard output and error of start()ed programs).
    std::string log(const std::string& program) const;

  private:
    void startServer(const Options& options);
    void startWindowManager();
    void setEnvironment();
    void restoreEnvironment();

    std::string error_;
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::string display_;
    pid_t server_ = -1;
    Process windowManager_;
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

// The qt_target test program: one focused line edit whose text is written to a file on every
// change. Started in a session; waits until its window is in front with the focus.
class QtTarget {
  public:
    // `name` becomes its WM_CLASS; `options` go to the program as they are (see qt_target.cpp);
    // ok() is false when it did not come up in time.
    QtTarget(const XSession& session, const std::string& name = "QtTarget",
             const std::vector<std::string>& options = {});
    // The same for another program taking --name, --output and --ready (see GtkTarget).
    QtTarget(const XSession& session, const std::string& program, const std::string& name,
             const std::vector<std::string>& options);
    ~QtTarget() = default;

    bool ok() const { return window_ != 0; }
    unsigned long window() const { return window_; }
    pid_t pid() const { return process_.pid(); }
    // The current text of the line edit, as last written.
    std::string text() const;
    // Waits until the line edit holds exactly `expected`.
    bool waitForText(const std::string& expected,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Ends the program (its window vanishes).
    void stop() { process_.stop(); }

  private:
    std::filesystem::path textFile_;
    std::filesystem::path readyFile_;
    Process process_;
    unsigned long window_ = 0;
};

// A GTK 3 entry (tests/support/gtk_target.c), which pastes only once the text has arrived.
class GtkTarget : public QtTarget {
  public:
    explicit GtkTarget(const XSession& session, const std::string& name = "GtkTarget");
};

// Path of the test programs (built with the support library).
std::string qtTargetPath();
std::string gtkTargetPath();
std::string hungOwnerPath();
std::string switchingOwnerPath();
std::string scriptedOwnerPath();  // see tests/support/scripted_owner.cpp

}  // namespace mvtest
