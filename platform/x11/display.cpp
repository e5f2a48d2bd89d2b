#include "display.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

// The connection record in full (its resource-id base); its min and max macros are not wanted.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform::x11 {

namespace {

// Xlib serves several threads here (the key tap, the clipboard owner and reader, the watcher) and
// Qt's own connection: it is initialised for threads when this library is loaded, before the
// process opens any display.
[[maybe_unused]] const bool xlibThreadsReady = XInitThreads() != 0;

// What the error handlers note per connection. The lock is constant-initialised and never
// destroyed. The tables are destroyed at exit (exit() may come from another library while this
// library's threads still run): from then on every connection counts as broken, so those threads
// fail fast instead of touching freed memory.
constinit std::mutex stateMutex;
constinit bool tablesGone = false;

struct Tables {
    // Per connection: the serial number of the request that failed last.
    std::unordered_map<Display*, unsigned long> lastErrors;
    std::unordered_set<Display*> brokenDisplays;
    // Per open connection: the base of the resource ids the server gave it.
    std::unordered_map<Display*, XID> resourceBases;
    ~Tables() {
        std::lock_guard lock(stateMutex);
        tablesGone = true;
        lastErrors.clear();
        brokenDisplays.clear();
        resourceBases.clear();
    }
} tables;

int noteError(Display* display, XErrorEvent* error) {
    std::lock_guard lock(stateMutex);
    if (!tablesGone) {
        // Errors arrive in the order of their requests: the last is the latest.
        unsigned long& last = tables.lastErrors[display];
        last = std::max(last, error->serial);
    }
    return 0;
}

// The connection records left behind after a lost connection (see DisplayCloser), in storage that
// is never destroyed: they stay reachable, kept on purpose rather than lost, also in the eyes of a
// leak checker. A process loses few connections; a record past the list's end is not listed.
constinit std::array<Display*, 64> leftBehind{};
constinit size_t leftBehindCount = 0;

int quietIOError(Display*) {
    return 0;
}

void markBroken(Display* display, void*) {
    std::lock_guard lock(stateMutex);
    if (!tablesGone) tables.brokenDisplays.insert(display);
}

void installHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(noteError);
        XSetIOErrorHandler(quietIOError);
    });
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

void DisplayCloser::operator()(Display* display) const {
    if (!display) return;
    const bool broken = isBroken(display);
    if (broken) {
        // After a lost connection Xlib's own locks may be left taken (XCloseDisplay can hang
        // on them): only the socket is released, the small connection record is left behind.
        close(ConnectionNumber(display));
    } else {
        XCloseDisplay(display);
    }
    std::lock_guard lock(stateMutex);
    if (broken && leftBehindCount < leftBehind.size()) leftBehind[leftBehindCount++] = display;
    if (tablesGone) return;
    tables.lastErrors.erase(display);
    tables.brokenDisplays.erase(display);
    tables.resourceBases.erase(display);
}

DisplayPtr openDisplay(const char* name) {
    installHandlers();
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    XSetIOErrorExitHandler(display, markBroken, nullptr);
    {
        std::lock_guard lock(stateMutex);
        if (!tablesGone)
            tables.resourceBases[display] = reinterpret_cast<_XDisplay*>(display)->resource_base;
    }
    return DisplayPtr(display);
}

bool isThisProcessesClient(XID resourceBase) {
    std::lock_guard lock(stateMutex);
    if (tablesGone) return false;
    for (const auto& [display, base] : tables.resourceBases)
        if (base == resourceBase) return true;
    return false;
}

bool isBroken(Display* display) {
    std::lock_guard lock(stateMutex);
    return tablesGone || tables.brokenDisplays.count(display) != 0;
}

static unsigned long lastErrorOf(Display* display) {
    std::lock_guard lock(stateMutex);
    if (tablesGone) return 0;
    auto it = tables.lastErrors.find(display);
    return it == tables.lastErrors.end() ? 0 : it->second;
}

// No round trip: the requests of the trap are told apart by their serial numbers. An error of an
// earlier request, arriving late, carries an earlier number.
ErrorTrap::ErrorTrap(Display* display) : display_(display), start_(NextRequest(display)) {}

bool ErrorTrap::failed() {
    // Every error of a request the server is known to have handled has arrived (a reply to the
    // last request says so already); otherwise a round trip makes sure.
    if (LastKnownRequestProcessed(display_) + 1 != NextRequest(display_)) XSync(display_, False);
    return isBroken(display_) || lastErrorOf(display_) >= start_;
}

Atom internAtom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::string atomName(Display* display, Atom atom) {
    if (atom == None) return {};
    ErrorTrap trap(display);
    XPtr<char> name(XGetAtomName(display, atom));
    if (trap.failed() || !name) return {};
    return name.get();
}

std::optional<Property> readProperty(Display* display, Window window, Atom property, Atom type,
                                     size_t maxBytes, bool deleteAfter) {
    if (isBroken(display)) return std::nullopt;
    ErrorTrap trap(display);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, whatever the format (and a 32-bit number on the wire).
    const long length = static_cast<long>(std::min<size_t>(maxBytes, size_t{1} << 32) / 4 + 1);
    const int status = XGetWindowProperty(display, window, property, 0, length, deleteAfter, type,
                                          &actualType, &actualFormat, &items, &bytesAfter, &data);
    XPtr<unsigned char> owned(data);
    if (trap.failed() || status != Success || actualType == None) return std::nullopt;
    if (bytesAfter > 0) return std::nullopt;
    Property result;
    result.type = actualType;
    result.format = actualFormat;
    if (!data) return result;
    switch (actualFormat) {
        case 8:
            if (items > maxBytes) return std::nullopt;
            result.bytes.assign(reinterpret_cast<const char*>(data), items);
            break;
        case 16: {
            const auto* shorts = reinterpret_cast<const short*>(data);
            result.bytes.assign(reinterpret_cast<const char*>(shorts), items * 2);
            break;
        }
        case 32: {
            const auto* longs = reinterpret_cast<const long*>(data);
            result.longs.assign(longs, longs + items);
            break;
        }
        default:
            return std::nullopt;
    }
    return result;
}

std::optional<size_t> propertyLength(Display* display, Window window, Atom property) {
    if (isBroken(display)) return std::nullopt;
    ErrorTrap trap(display);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, bytesAfter = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                          &actualType, &actualFormat, &items, &bytesAfter, &data);
    XPtr<unsigned char> owned(data);
    if (trap.failed() || status != Success || actualType == None) return std::nullopt;
    return static_cast<size_t>(bytesAfter);
}

bool waitForEvent(Display* display, XEvent* event, const std::function<bool(const XEvent&)>& match,
                  std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
    struct Matcher {
        const std::function<bool(const XEvent&)>* match;
        static Bool test(Display*, XEvent* e, XPointer arg) {
            return (*reinterpret_cast<Matcher*>(arg)->match)(*e) ? True : False;
        }
    } matcher{&match};
    // A stop request wakes the poll below through this descriptor.
    std::optional<UniqueFd> woken;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (stop.stop_possible()) {
        woken.emplace(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        const int fd = woken->get();
        onStop.emplace(stop, std::function<void()>([fd] {
                           const uint64_t one = 1;
                           if (fd >= 0) (void)!write(fd, &one, sizeof one);
                       }));
    }
    for (;;) {
        if (isBroken(display) || stop.stop_requested()) return false;
        if (XCheckIfEvent(display, event, &Matcher::test, reinterpret_cast<XPointer>(&matcher)))
            return true;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return false;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0},
                         {woken ? woken->get() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(std::min<long>(remaining.count(), 100)));
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            // Reads what arrived; a lost connection marks the display broken.
            XEventsQueued(display, QueuedAfterReading);
        }
    }
}

bool hasRecordAndXTest(Display* display) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "RECORD", &opcode, &event, &error)) return false;
    if (!XQueryExtension(display, "XTEST", &opcode, &event, &error)) return false;
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(display, &major, &minor)) return false;
    return XTestQueryExtension(display, &event, &error, &major, &minor) == True;
}

}  // namespace platform::x11
