// Shared X11 plumbing: owned connections, error handling that never ends the process, atoms and
// window properties.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const;
};
// One connection to the X server. Xlib connections are not shared between objects here: each
// object opens its own and uses it from one thread at a time.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection (nullptr: $DISPLAY) with this module's error handlers in place: a protocol
// error is counted instead of ending the process, and a lost connection marks the display broken
// instead of calling exit(). Null when the display cannot be reached.
DisplayPtr openDisplay(const char* name = nullptr);

// True once the connection was lost; every later call on it fails fast.
bool isBroken(Display* display);

// True when `resourceBase` is the resource-id base of a connection this process opened with
// openDisplay() and still holds (the RECORD extension names clients by it).
bool isThisProcessesClient(XID resourceBase);

// Notes the protocol errors of the requests one display makes between its construction and
// failed().
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display);
    // Whether any request made since the trap was set failed; waits for the server to handle
    // them when no reply has said so yet.
    bool failed();

  private:
    Display* display_;
    unsigned long start_;  // the serial number of the trap's first request
};

// An owned file descriptor (-1: none).
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }

  private:
    int fd_;
};

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

Atom internAtom(Display* display, const char* name);
std::string atomName(Display* display, Atom atom);

// A window property. Format-32 items come back from Xlib as C longs: `longs` holds them,
// `bytes` holds format-8 data.
struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;
    std::vector<long> longs;
};
// Reads at most `maxBytes` of a property (nullopt when it is missing, larger, or on an error).
std::optional<Property> readProperty(Display* display, Window window, Atom property,
                                     Atom type = AnyPropertyType, size_t maxBytes = 1 << 20,
                                     bool deleteAfter = false);

// The length in bytes of a property's data as the server holds it, without reading the data
// (nullopt when it is missing or on an error).
std::optional<size_t> propertyLength(Display* display, Window window, Atom property);

// Waits for an event matching `match` until `deadline`, taking only that event off the queue
// (others stay for their own handlers). False on time-out, a lost connection, or at once on a
// request of `stop`.
bool waitForEvent(Display* display, XEvent* event, const std::function<bool(const XEvent&)>& match,
                  std::chrono::steady_clock::time_point deadline, std::stop_token stop = {});

// True when the server has both extensions that the keyboard needs.
bool hasRecordAndXTest(Display* display);

}  // namespace platform::x11
