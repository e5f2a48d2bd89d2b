/*
 * Builds a throwaway X session for tests. It makes a temporary folder tree to hold the home, XDG,
 * runtime, scratch and log folders, and starts an Xvfb server that reports its display number over
 * a pipe. It can also start a window manager, which must be seen managing a window before the
 * session counts as ready. The constructor points the environment at this server and tree; the
 * destructor stops the window manager, ends the server, restores the saved variables and deletes
 * the tree. The query methods each open a short connection to the server, and the input and
 * clipboard helpers run xdotool or xclip through run.
 */
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace mvtest {

namespace fs = std::filesystem;

namespace {

// XCloseDisplay is called only on a non-null connection, so a DisplayPtr that wraps a failed open
// needs no special handling.
struct DisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A short-lived connection for one question to the server.
DisplayPtr connect(const std::string& name) {
    // Returns an empty pointer when the server cannot be reached; every caller in this file checks
    // for that before use.
    return DisplayPtr(XOpenDisplay(name.c_str()));
}

// Ignores errors of windows that vanish while the harness looks at them.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Reads one 32-bit item of the named property. The result is 0 when the request fails, when the
// type differs, or when the property holds anything other than exactly one item. Xlib returns
// format-32 data as longs, hence the long read. For example, _NET_ACTIVE_WINDOW with no active
// window yields 0, which callers treat as none.
long windowProperty(Display* d, Window w, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long value = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, type, &actualType,
                           &format, &items, &after, &data) == Success &&
        data && format == 32 && items == 1)
        value = *reinterpret_cast<long*>(data);
    // Freed whether or not the checks above accepted it, since Xlib may allocate data even for a
    // rejected answer.
    if (data) XFree(data);
    return value;
}

// Yields an empty string when the file is missing or unreadable.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every variable that setEnvironment sets or unsets is listed here, so it is saved before the
// change and put back by restoreEnvironment.
const char* const kEnvironmentNames[] = {
    "DISPLAY",         "HOME",           "XDG_CONFIG_HOME",          "XDG_DATA_HOME",
    "XDG_CACHE_HOME",  "XDG_STATE_HOME", "XDG_RUNTIME_DIR",          "WAYLAND_DISPLAY",
    "QT_QPA_PLATFORM", "XAUTHORITY",     "DBUS_SESSION_BUS_ADDRESS", "XMODIFIERS",
    "QT_IM_MODULE"};

}  // namespace

XSession::XSession() : XSession(Options{}) {}

XSession::XSession(const Options& options) {
    // Installed before any connection is opened. Windows probed here can vanish between requests,
    // and Xlib's default handler would end the whole test process.
    XSetErrorHandler(ignoreXError);
    std::string pattern = (fs::temp_directory_path() / "mvtest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder. On failure root_
    // stays empty, and the destructor removes nothing.
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return;
    }
    root_ = pattern;
    home_ = root_ / "home";
    for (const auto& dir :
         {home_, home_ / ".config", home_ / ".local/share", home_ / ".cache",
          home_ / ".local/state", root_ / "runtime", root_ / "scratch", root_ / "logs"})
        fs::create_directories(dir);
    // The runtime folder is kept owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    startServer(options);
    // Without a server the environment is left untouched, so a failed session does not change the
    // caller's DISPLAY.
    if (!ok()) return;
    setEnvironment();
    if (options.windowManager) startWindowManager();
}

// The window manager is stopped while its server still runs. restoreEnvironment has nothing to do
// when setEnvironment never ran, because the saved map is then empty.
XSession::~XSession() {
    windowManager_.stop();
    endServer(SIGTERM);
    restoreEnvironment();
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
}

// Signals the server and reaps it within ten seconds, or else kills it and waits. Setting server_
// to -1 afterwards makes any second call return at once.
void XSession::endServer(int signal) {
    if (server_ <= 0) return;
    kill(server_, signal);
    bool ended = waitUntil(
        [&] {
            int status = 0;
            // WNOHANG keeps each check from blocking, so waitUntil can keep polling until its
            // deadline.
            return waitpid(server_, &status, WNOHANG) == server_;
        },
        std::chrono::seconds(10));
    if (!ended) {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
    }
    server_ = -1;
}

// Xvfb picks a free display itself and writes that number, ended by a newline, to the descriptor
// passed with -displayfd. The parent reads this pipe for at most 30 seconds.
void XSession::startServer(const Options& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    const std::string log = (root_ / "logs" / "Xvfb.log").string();
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                     options.screen, "-nolisten",  "tcp", "-noreset"};
    argv.insert(argv.end(), options.serverArguments.begin(), options.serverArguments.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // The server's stdout and stderr go to logs/Xvfb.log. That log is copied into error_ if no
    // display number arrives.
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    server_ = fork();
    if (server_ == 0) {
        // Only the write end loses close-on-exec, so Xvfb keeps it across exec while the read end
        // is still closed there.
        fcntl(fds[1], F_SETFD, 0);  // the server writes its display number here
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent drops its write end at once, so the read below sees end of file if Xvfb exits
    // before writing a number.
    close(fds[1]);
    if (logFd >= 0) close(logFd);
    if (server_ < 0) {
        close(fds[0]);
        error_ = "fork failed";
        return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll loops back to recompute the time left; the check on
        // left is what ends the loop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    // Trailing newline and carriage-return characters were stripped above, so an answer of "1\n"
    // becomes display ":1". An empty string means Xvfb exited early or the 30 seconds ran out.
    if (number.empty()) {
        error_ = "Xvfb did not start: " + readFile(log);
        return;
    }
    display_ = ":" + number;
}

// Records each listed variable first, with absent ones stored as nullopt, so that
// restoreEnvironment can unset whatever was not there before.
void XSession::setEnvironment() {
    for (const char* name : kEnvironmentNames) {
        const char* value = getenv(name);
        savedEnvironment_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home_ / ".local/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    // Forces Qt onto X11; WAYLAND_DISPLAY is also removed below so nothing reaches a Wayland
    // compositor instead.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                             "XMODIFIERS", "QT_IM_MODULE"})
        unsetenv(name);
}

void XSession::restoreEnvironment() {
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    savedEnvironment_.clear();
}

// True once the window manager manages a freshly mapped window: it announces itself on the
// root window early in its start, but drops windows mapped before its event loop runs.
static bool windowManagerManagesWindows(const std::string& display) {
    // Maps a probe window, in up to 40 rounds of 500 ms each, until WM_STATE appears on it.
    // Unmapping and mapping again each round gives a manager that dropped the earlier map a new
    // one to act on.
    auto d = connect(display);
    if (!d) return false;
    const Window probe =
        XCreateSimpleWindow(d.get(), DefaultRootWindow(d.get()), 0, 0, 10, 10, 0, 0, 0);
    const Atom wmState = XInternAtom(d.get(), "WM_STATE", False);
    bool managed = false;
    for (int attempt = 0; attempt < 40 && !managed; ++attempt) {
        XUnmapWindow(d.get(), probe);
        XMapWindow(d.get(), probe);
        XSync(d.get(), False);
        managed = waitUntil(
            [&] {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(d.get(), probe, wmState, 0, 2, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data);
                if (data) XFree(data);
                // Any WM_STATE property, whatever its contents, counts as managed.
                return type != None;
            },
            std::chrono::milliseconds(500));
    }
    XDestroyWindow(d.get(), probe);
    XSync(d.get(), False);
    return managed;
}

void XSession::startWindowManager() {
    // Both checks are needed: the root property shows openbox is running, and the probe shows it
    // manages windows. If either check fails, openbox's log goes into error_.
    windowManager_ = start({"openbox", "--sm-disable"});
    const bool ready = waitUntil([&] {
        auto d = connect(display_);
        return d && windowProperty(d.get(), DefaultRootWindow(d.get()), "_NET_SUPPORTING_WM_CHECK",
                                   XA_WINDOW) != 0;
    });
    if (!ready || !windowManagerManagesWindows(display_))
        error_ = "openbox did not start: " + log("openbox");
}

CommandResult XSession::run(const std::vector<std::string>& argv,
                            const std::optional<std::string>& input,
                            std::chrono::milliseconds timeout) const {
    return runCommand(argv, input, timeout);
}

// The log is named after the file name of argv[0], so log("openbox") finds the window manager's
// output. An empty argv throws std::out_of_range from at().
Process XSession::start(const std::vector<std::string>& argv) const {
    const std::string name = fs::path(argv.at(0)).filename().string();
    return Process(argv, (root_ / "logs" / (name + ".log")).string());
}

std::string XSession::log(const std::string& program) const {
    return readFile(root_ / "logs" / (program + ".log"));
}

bool XSession::type(const std::string& text) const {
    // Waits 15 ms between keys; the "--" keeps text that begins with a dash from being read as an
    // option.
    return run({"xdotool", "type", "--delay", "15", "--", text}).exitCode == 0;
}

bool XSession::key(const std::string& keys) const {
    return run({"xdotool", "key", "--", keys}).exitCode == 0;
}

bool XSession::keyDown(const std::string& key) const {
    return run({"xdotool", "keydown", "--", key}).exitCode == 0;
}

bool XSession::keyUp(const std::string& key) const {
    return run({"xdotool", "keyup", "--", key}).exitCode == 0;
}

bool XSession::copy(const std::string& text, const std::string& mimeType) const {
    std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-i"};
    // An empty mimeType leaves the choice of target to xclip.
    if (!mimeType.empty()) argv.insert(argv.end(), {"-t", mimeType});
    return run(argv, text).exitCode == 0;
}

std::optional<std::string> XSession::paste(const std::string& mimeType) const {
    std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-o"};
    if (!mimeType.empty()) argv.insert(argv.end(), {"-t", mimeType});
    auto result = run(argv);
    // A failing xclip gives nullopt rather than an empty string, so callers can tell a failed
    // paste from empty text.
    if (result.exitCode != 0) return std::nullopt;
    return result.output;
}

unsigned long XSession::activeWindow() const {
    auto d = connect(display_);
    if (!d) return 0;
    return static_cast<unsigned long>(
        windowProperty(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW));
}

// Returns 0 when no window is active or the active window has no _NET_WM_PID; 0 matches no started
// process.
long XSession::activeWindowPid() const {
    auto d = connect(display_);
    if (!d) return 0;
    const long window =
        windowProperty(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (window == 0) return 0;
    return windowProperty(d.get(), static_cast<Window>(window), "_NET_WM_PID", XA_CARDINAL);
}

// Focus may rest on a child of the window, so the focused window and its ancestors are compared,
// up to 64 levels deep. None and PointerRoot count as not focused.
bool XSession::hasFocus(unsigned long window) const {
    auto d = connect(display_);
    if (!d || window == 0) return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d.get(), &focus, &revert);
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth) {
        if (focus == window) return true;
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d.get(), focus, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        // The root has no parent to climb to, so reaching it without a match ends the search.
        if (focus == root) return false;
        focus = parent;
    }
    return false;
}

// Walks down from the root, at each level taking the child that contains the pointer. The window
// matches if it lies anywhere on that chain, so an ancestor of the window under the pointer also
// counts.
bool XSession::pointerOver(unsigned long window) const {
    auto d = connect(display_);
    if (!d || window == 0) return false;
    // Down from the root through the windows the pointer is in.
    Window at = DefaultRootWindow(d.get());
    for (int depth = 0; at != None && depth < 64; ++depth) {
        if (at == window) return true;
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d.get(), at, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
        at = child;
    }
    return false;
}

QtTarget::QtTarget(const XSession& session, const std::string& name,
                   const std::vector<std::string>& options)
    : QtTarget(session, qtTargetPath(), name, options) {}

GtkTarget::GtkTarget(const XSession& session, const std::string& name)
    : QtTarget(session, gtkTargetPath(), name, {}) {}

// The pid and a process-wide atomic counter make the file names distinct across concurrent test
// processes and across targets within one process.
QtTarget::QtTarget(const XSession& session, const std::string& program, const std::string& name,
                   const std::vector<std::string>& options) {
    static std::atomic<int> counter{0};
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(counter++);
    textFile_ = session.scratch() / ("target-" + id + ".txt");
    readyFile_ = session.scratch() / ("target-" + id + ".ready");
    std::vector<std::string> argv = {
        program, "--name", name, "--output", textFile_.string(), "--ready", readyFile_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = session.start(argv);
    const pid_t pid = process_.pid();
    // The target counts as up only when its ready file exists, the active window belongs to its
    // pid, and that window or one of its children holds focus. Otherwise window_ is left at 0.
    const bool up = waitUntil([&] {
        if (!fs::exists(readyFile_)) return false;
        if (session.activeWindowPid() != pid) return false;
        const unsigned long window = session.activeWindow();
        if (!session.hasFocus(window)) return false;
        window_ = window;
        return true;
    });
    if (!up) window_ = 0;
}

std::string QtTarget::text() const {
    return readFile(textFile_);
}

bool QtTarget::waitForText(const std::string& expected, std::chrono::milliseconds timeout) const {
    // Compares the whole file, so a text that is still growing matches only once it equals the
    // expected one exactly.
    return waitUntil([&] { return text() == expected; }, timeout);
}

// Each of these returns a path given by a preprocessor macro.
std::string qtTargetPath() {
    return MV_QT_TARGET_PATH;
}
std::string gtkTargetPath() {
    return MV_GTK_TARGET_PATH;
}
std::string hungOwnerPath() {
    return MV_HUNG_OWNER_PATH;
}

std::string scriptedOwnerPath() {
    return MV_SCRIPTED_OWNER_PATH;
}

std::string switchingOwnerPath() {
    return MV_SWITCHING_OWNER_PATH;
}

}  // namespace mvtest
