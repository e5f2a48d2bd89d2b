// A CLIPBOARD owner whose answers the test chooses: owners that mark what they offer, or that are
// slow to hand it over.
//
//   scripted_owner [--text TEXT | --bytes N] [--incr PIECE_BYTES MILLISECONDS [--stated N]]
//                  [--offer TARGET VALUE]...
//
// --text: the text offered as UTF8_STRING and STRING ("scripted" by default); --bytes: N bytes of
// "a" to "z" over and over instead. --incr: the text goes out with INCR in pieces of PIECE_BYTES,
// each sent MILLISECONDS after the reader asked for it; --stated: the length the INCR answer
// announces (the true one by default). --offer: one more target, answered with VALUE as 8-bit
// data of that target's type. On standard output it says "owner" once it holds the clipboard,
// "request TARGET" for each request, "incr" when an INCR transfer starts and "piece" for each
// piece sent; it exits when it loses the clipboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    size_t offset = 0;
    std::optional<Clock::time_point> due;  // when the next piece goes out
};

int usage() {
    std::fprintf(stderr,
                 "usage: scripted_owner [--text TEXT | --bytes N] [--incr PIECE_BYTES MS] "
                 "[--offer TARGET VALUE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string text = "scripted";
    size_t pieceBytes = 0;
    std::chrono::milliseconds pieceDelay{0};
    long stated = -1;
    std::vector<std::pair<std::string, std::string>> offers;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--text" && i + 1 < argc) {
            text = argv[++i];
        } else if (arg == "--bytes" && i + 1 < argc) {
            const size_t n = std::strtoull(argv[++i], nullptr, 10);
            text.resize(n);
            for (size_t k = 0; k < n; ++k) text[k] = static_cast<char>('a' + k % 26);
        } else if (arg == "--incr" && i + 2 < argc) {
            pieceBytes = std::strtoull(argv[++i], nullptr, 10);
            pieceDelay = std::chrono::milliseconds(std::strtoll(argv[++i], nullptr, 10));
            if (pieceBytes == 0) return usage();
        } else if (arg == "--stated" && i + 1 < argc) {
            stated = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--offer" && i + 2 < argc) {
            offers.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            return usage();
        }
    }

    struct CloseDisplay {
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    const std::unique_ptr<Display, CloseDisplay> connection(XOpenDisplay(nullptr));
    Display* const display = connection.get();
    if (!display) {
        std::fprintf(stderr, "scripted_owner: no display\n");
        return 1;
    }
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    std::vector<std::pair<Atom, std::string>> extra;
    for (const auto& [name, value] : offers)
        extra.emplace_back(XInternAtom(display, name.c_str(), False), value);

    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    if (XGetSelectionOwner(display, clipboard) != window) {
        std::fprintf(stderr, "scripted_owner: could not take the clipboard\n");
        return 1;
    }
    std::printf("owner\n");
    std::fflush(stdout);

    std::vector<Transfer> transfers;
    const auto sendPiece = [&](Transfer& t) {
        const size_t length = std::min(pieceBytes, text.size() - t.offset);
        XChangeProperty(display, t.requestor, t.property, t.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data() + t.offset),
                        static_cast<int>(length));
        t.offset += length;
        t.due.reset();
        XFlush(display);
        if (length > 0) {
            std::printf("piece\n");
            std::fflush(stdout);
        }
        return length > 0;
    };

    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear) return 0;
            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                for (Transfer& t : transfers)
                    if (t.requestor == event.xproperty.window && t.property == event.xproperty.atom)
                        t.due = Clock::now() + pieceDelay;
                continue;
            }
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (char* name = XGetAtomName(display, request.target)) {
                std::printf("request %s\n", name);
                std::fflush(stdout);
                XFree(name);
            }
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property;
            const auto offered = [&](Atom target) {
                for (const auto& [atom, value] : extra)
                    if (atom == target) return &value;
                return static_cast<const std::string*>(nullptr);
            };
            if (request.target == targets) {
                std::vector<Atom> list = {targets, utf8, XA_STRING};
                for (const auto& e : extra) list.push_back(e.first);
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32,
                                PropModeReplace, reinterpret_cast<unsigned char*>(list.data()),
                                static_cast<int>(list.size()));
            } else if (const std::string* value = offered(request.target)) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(value->data()),
                                static_cast<int>(value->size()));
            } else if ((request.target == utf8 || request.target == XA_STRING) && pieceBytes > 0) {
                XSelectInput(display, request.requestor, PropertyChangeMask);
                long size = stated >= 0 ? stated : static_cast<long>(text.size());
                XChangeProperty(display, request.requestor, request.property, incr, 32,
                                PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
                transfers.push_back({request.requestor, request.property, request.target, 0, {}});
                std::printf("incr\n");
                std::fflush(stdout);
            } else if (request.target == utf8 || request.target == XA_STRING) {
                XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(display, request.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        }

        int timeout = -1;
        const auto now = Clock::now();
        for (auto it = transfers.begin(); it != transfers.end();) {
            if (it->due && *it->due <= now) {
                if (!sendPiece(*it)) {  // the empty piece ends it
                    it = transfers.erase(it);
                    continue;
                }
            }
            if (it->due) {
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*it->due - now).count();
                timeout = timeout < 0
                              ? static_cast<int>(std::max<long>(wait, 0))
                              : std::min(timeout, static_cast<int>(std::max<long>(wait, 0)));
            }
            ++it;
        }
        // A piece large enough to fill the socket makes Xlib take in what the server sent while
        // it waits to write (the reader's deletion of that very piece, on a busy machine): those
        // events are queued already, and the socket would not wake the poll for them.
        if (XPending(display) > 0) continue;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, timeout);
    }
}
