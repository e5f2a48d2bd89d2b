// One selection (CLIPBOARD, or PRIMARY for applications that paste it): change count, reading,
// and owning it to offer this process's content.
//
// Threads: text() and content() run on the caller's thread on a reader connection (one read at a
// time); setText() and setContent() hand the content to the owner thread and wait for it; the
// owner thread, on its own connection, counts owner changes (XFixes), wakes whoever waits for one,
// and answers every request for the content it holds (INCR for large data) until another owner
// takes over.
//
// Reading the text of one change (textOfChange): the request carries that change's timestamp, so
// an owner that took over later refuses it (ICCCM), and once the answer is in, the owner thread
// syncs with the server and takes in every event queued so far. The server handles requests in
// order: an owner change that it made before our answer was sent is then counted, and the answer
// is dropped as possibly the later owner's. Without a later change, the request went to the owner
// of this change and that owner answered it while it still held the clipboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "display.hpp"
#include "objects.hpp"
#include "text.hpp"

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReadTimeout = std::chrono::milliseconds(1000);  // a hung owner costs this much
constexpr auto kContentBudget = std::chrono::seconds(5);        // all formats of one content()
constexpr size_t kMaxTextBytes = 64u << 20;
constexpr size_t kMaxFormatBytes = 32u << 20;
constexpr size_t kMaxContentBytes = 64u << 20;
constexpr auto kTransferTimeout = std::chrono::seconds(10);  // an INCR reader that stopped

// Owned file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

struct Atoms {
    Atom selection, targets, timestamp, multiple, incr, utf8String, text, textPlainUtf8, textPlain,
        saveTargets, deleteAtom, insertSelection, insertProperty, timestampProperty;

    Atoms(Display* d, const char* selectionName)
        : selection(internAtom(d, selectionName)),
          targets(internAtom(d, "TARGETS")),
          timestamp(internAtom(d, "TIMESTAMP")),
          multiple(internAtom(d, "MULTIPLE")),
          incr(internAtom(d, "INCR")),
          utf8String(internAtom(d, "UTF8_STRING")),
          text(internAtom(d, "TEXT")),
          textPlainUtf8(internAtom(d, "text/plain;charset=utf-8")),
          textPlain(internAtom(d, "text/plain")),
          saveTargets(internAtom(d, "SAVE_TARGETS")),
          deleteAtom(internAtom(d, "DELETE")),
          insertSelection(internAtom(d, "INSERT_SELECTION")),
          insertProperty(internAtom(d, "INSERT_PROPERTY")),
          timestampProperty(internAtom(d, "_MV_TIMESTAMP")) {}
};

Window makeHiddenWindow(Display* d) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
}

// One format this process offers.
struct Served {
    Atom target;
    Atom type;
    std::shared_ptr<const std::string> data;
};

// A large answer sent in pieces, each after the requestor deleted the previous one.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    Clock::time_point lastActivity;
};

// Work for the owner thread: a write, or a fence (take in every event the server sent so far).
struct WriteCommand {
    bool isFence = false;
    bool isText = false;
    std::string text;
    ClipboardContent content;
    std::promise<bool> done;
};

enum class ReadStatus { Ok, Refused, TimedOut, TooLarge };
struct ReadResult {
    ReadStatus status = ReadStatus::Refused;
    Atom type = None;
    std::string data;
};

class X11Pasteboard : public Pasteboard {
  public:
    X11Pasteboard(const std::string& selection, DisplayPtr reader, DisplayPtr owner,
                  int fixesEventBase)
        : reader_(std::move(reader)),
          owner_(std::move(owner)),
          readerAtoms_(reader_.get(), selection.c_str()),
          ownerAtoms_(owner_.get(), selection.c_str()),
          fixesEventBase_(fixesEventBase),
          wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        readerWindow_ = makeHiddenWindow(reader_.get());
        ownerWindow_ = makeHiddenWindow(owner_.get());
        for (int i = 0; i < kReadProperties; ++i)
            readProperties_[i] =
                internAtom(reader_.get(), ("_MV_" + selection + "_" + std::to_string(i)).c_str());
        XFixesSelectSelectionInput(
            owner_.get(), DefaultRootWindow(owner_.get()), ownerAtoms_.selection,
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                XFixesSelectionClientCloseNotifyMask);
        XSync(reader_.get(), False);
        XSync(owner_.get(), False);
        const long maxRequest = XExtendedMaxRequestSize(owner_.get()) > 0
                                    ? XExtendedMaxRequestSize(owner_.get())
                                    : XMaxRequestSize(owner_.get());
        chunkSize_ = std::min<size_t>(256u << 10, static_cast<size_t>(maxRequest) * 4 - 1024);
        thread_ = std::thread([this] { runOwner(); });
    }

    ~X11Pasteboard() override {
        stopping_ = true;
        wake();
        if (thread_.joinable()) thread_.join();
    }

    int64_t changeCount() override { return count_.load(); }

    bool ownedByThisProcess() override { return owned_.load(); }

    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                          std::stop_token stop) override {
        std::unique_lock lock(changeMutex_);
        changed_.wait_for(lock, stop, timeout, [&] { return count_.load() != seen; });
        return count_.load();
    }

    ChangeText textOfChange(int64_t count) override {
        std::lock_guard lock(readMutex_);
        ChangeText result;
        Time time = CurrentTime;
        {
            std::lock_guard changeLock(changeMutex_);
            if (count_.load() != count) {
                result.outcome = ChangeText::Outcome::Overtaken;
                return result;
            }
            time = changeTime_;
        }
        std::optional<std::string> text;
        if (prepareRead()) text = readText(time);
        if (!text) return result;
        if (!fence()) return result;  // the owner thread is gone: no telling whose text it is
        std::lock_guard changeLock(changeMutex_);
        if (count_.load() != count) {
            result.outcome = ChangeText::Outcome::Overtaken;
        } else {
            result.outcome = ChangeText::Outcome::Text;
            result.text = std::move(*text);
            result.ownedByThisProcess = owned_.load();
        }
        return result;
    }

    std::optional<std::string> text() override {
        std::lock_guard lock(readMutex_);
        if (!prepareRead()) return std::nullopt;
        return readText(CurrentTime);
    }

    ClipboardContent content() override {
        std::lock_guard lock(readMutex_);
        if (!prepareRead()) return {};
        Display* d = reader_.get();
        const auto budgetEnd = Clock::now() + kContentBudget;
        auto targets = readTarget(readerAtoms_.targets, Clock::now() + kReadTimeout, 1 << 20,
                                  /*wantAtoms=*/true);
        if (targets.status != ReadStatus::Ok) return {};
        std::vector<Atom> atoms;
        for (size_t i = 0; i + sizeof(long) <= targets.data.size(); i += sizeof(long)) {
            long value = 0;
            std::memcpy(&value, targets.data.data() + i, sizeof(long));
            atoms.push_back(static_cast<Atom>(value));
        }
        const Atoms& a = readerAtoms_;
        const std::vector<Atom> skipped = {
            a.targets, a.timestamp, a.multiple,        a.saveTargets,    a.deleteAtom,
            a.incr,    a.text,      a.insertSelection, a.insertProperty, None};
        ClipboardContent content;
        size_t total = 0;
        for (Atom target : atoms) {
            if (std::find(skipped.begin(), skipped.end(), target) != skipped.end()) continue;
            const std::string name = atomName(d, target);
            if (name.empty()) continue;
            if (std::any_of(content.begin(), content.end(),
                            [&](const ClipboardFormat& f) { return f.mimeType == name; }))
                continue;
            const auto deadline = std::min(budgetEnd, Clock::now() + kReadTimeout);
            if (Clock::now() >= deadline) break;
            auto result =
                readTarget(target, deadline, std::min(kMaxFormatBytes, kMaxContentBytes - total));
            if (result.status == ReadStatus::TimedOut) break;  // the owner stopped answering
            if (result.status != ReadStatus::Ok) continue;
            total += result.data.size();
            content.push_back({name, std::move(result.data)});
        }
        return content;
    }

    bool setText(const std::string& text) override {
        auto command = std::make_unique<WriteCommand>();
        command->isText = true;
        command->text = text;
        return write(std::move(command));
    }

    bool setContent(const ClipboardContent& content) override {
        auto command = std::make_unique<WriteCommand>();
        command->content = content;
        return write(std::move(command));
    }

  private:
    static constexpr int kReadProperties = 8;

    // ---- reading (caller's thread, under readMutex_) ----

    // The text as the owner offers it, asked for at `time` (under readMutex_, after prepareRead).
    std::optional<std::string> readText(Time time) {
        const Atoms& a = readerAtoms_;
        // Some owners answer every target with their one format: only a text type is text.
        const auto isUtf8 = [&](Atom type) {
            return type == a.utf8String || type == a.textPlainUtf8 || type == a.textPlain ||
                   type == a.text;
        };
        for (Atom utf8 : {a.utf8String, a.textPlainUtf8}) {
            auto result = readTarget(utf8, Clock::now() + kReadTimeout, kMaxTextBytes, false, time);
            if (result.status == ReadStatus::Ok && isUtf8(result.type))
                return validUtf8(result.data);
            if (result.status == ReadStatus::TimedOut) return std::nullopt;
        }
        auto result =
            readTarget(XA_STRING, Clock::now() + kReadTimeout, kMaxTextBytes, false, time);
        if (result.status == ReadStatus::Ok && result.type == XA_STRING)
            return latin1ToUtf8(result.data);
        return std::nullopt;
    }

    // Drops events left over from earlier reads. False when there is nothing to read.
    bool prepareRead() {
        Display* d = reader_.get();
        if (isBroken(d)) return false;
        XSync(d, False);
        while (!isBroken(d) && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
        }
        return !isBroken(d) && XGetSelectionOwner(d, readerAtoms_.selection) != None;
    }

    // Asks the owner for one target and reads the answer, following INCR.
    ReadResult readTarget(Atom target, Clock::time_point deadline, size_t maxBytes,
                          bool wantAtoms = false, Time time = CurrentTime) {
        Display* d = reader_.get();
        ReadResult result;
        // A fresh property per request, so that a late answer to an earlier one is not taken.
        const Atom property = readProperties_[nextProperty_++ % kReadProperties];
        XDeleteProperty(d, readerWindow_, property);
        XConvertSelection(d, readerAtoms_.selection, target, property, readerWindow_, time);
        XFlush(d);
        XEvent event;
        const bool answered = waitForEvent(
            d, &event,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == readerWindow_ &&
                       e.xselection.target == target &&
                       (e.xselection.property == property || e.xselection.property == None);
            },
            deadline);
        if (!answered) {
            result.status = ReadStatus::TimedOut;
            return result;
        }
        if (event.xselection.property == None) return result;  // refused
        auto first = readProperty(d, readerWindow_, property, AnyPropertyType,
                                  std::max<size_t>(maxBytes, 64), /*deleteAfter=*/true);
        if (!first) {
            result.status = ReadStatus::TooLarge;
            return result;
        }
        if (first->type != readerAtoms_.incr) {
            result.type = first->type;
            if (!appendData(*first, wantAtoms, result.data)) return result;
            result.status = ReadStatus::Ok;
            return result;
        }
        // INCR: deleting the property (done above) asks for the first piece; each piece is read
        // and deleted in turn, until an empty one.
        auto pieceDeadline = Clock::now() + kReadTimeout;
        for (;;) {
            const bool arrived = waitForEvent(
                d, &event,
                [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == readerWindow_ &&
                           e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                },
                pieceDeadline);
            if (!arrived) {
                result.status = ReadStatus::TimedOut;
                return result;
            }
            auto piece = readProperty(d, readerWindow_, property, AnyPropertyType, kMaxFormatBytes,
                                      /*deleteAfter=*/true);
            if (!piece || piece->type == readerAtoms_.incr) continue;  // not a piece
            std::string bytes;
            if (!appendData(*piece, wantAtoms, bytes)) return result;
            if (bytes.empty()) break;
            if (result.data.size() + bytes.size() > maxBytes) {
                result.status = ReadStatus::TooLarge;
                return result;
            }
            result.type = piece->type;
            result.data += bytes;
            pieceDeadline = Clock::now() + kReadTimeout;
        }
        result.status = ReadStatus::Ok;
        return result;
    }

    // Format 8 as bytes; format 32 (atom lists) as the raw longs when asked for.
    static bool appendData(const Property& p, bool wantAtoms, std::string& out) {
        if (p.format == 8) {
            out += p.bytes;
            return true;
        }
        if (p.format == 32 && wantAtoms) {
            out.append(reinterpret_cast<const char*>(p.longs.data()),
                       p.longs.size() * sizeof(long));
            return true;
        }
        return p.longs.empty() && p.bytes.empty();  // an empty value of any format
    }

    // ---- writing (caller's thread) ----

    bool write(std::unique_ptr<WriteCommand> command) {
        std::lock_guard lock(writeMutex_);
        auto done = command->done.get_future();
        {
            std::lock_guard queueLock(queueMutex_);
            if (ownerStopped_) return false;
            commands_.push_back(std::move(command));
        }
        wake();
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
        return done.get();
    }

    // Returns once the owner thread has taken in every event the server sent it so far. False when
    // the owner thread is gone or did not answer.
    bool fence() {
        auto command = std::make_unique<WriteCommand>();
        command->isFence = true;
        auto done = command->done.get_future();
        {
            std::lock_guard queueLock(queueMutex_);
            if (ownerStopped_) return false;
            commands_.push_back(std::move(command));
        }
        wake();
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
        return done.get();
    }

    void wake() {
        const uint64_t one = 1;
        if (wake_.get() >= 0) (void)!::write(wake_.get(), &one, sizeof one);
    }

    // ---- the owner thread ----

    void runOwner() {
        Display* d = owner_.get();
        while (!stopping_ && !isBroken(d)) {
            processEvents();
            runCommands();
            expireTransfers();
            // Events that a reply brought along are already queued: no waiting for them.
            if (XEventsQueued(d, QueuedAlready) > 0) continue;
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            if (poll(fds, 2, 1000) > 0 && (fds[1].revents & POLLIN)) {
                uint64_t value = 0;
                (void)!::read(wake_.get(), &value, sizeof value);
            }
        }
        // Writes asked for after this point fail at once.
        std::deque<std::unique_ptr<WriteCommand>> left;
        {
            std::lock_guard queueLock(queueMutex_);
            ownerStopped_ = true;
            left.swap(commands_);
        }
        for (auto& c : left) c->done.set_value(false);
        owned_ = false;
    }

    void processEvents() {
        Display* d = owner_.get();
        while (!isBroken(d) && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            handle(event);
        }
    }

    void handle(XEvent& event) {
        if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
            const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (n.selection != ownerAtoms_.selection) return;
            noteChange(n.subtype == XFixesSetSelectionOwnerNotify && n.owner == ownerWindow_,
                       n.selection_timestamp);
            return;
        }
        switch (event.type) {
            case SelectionRequest:
                serve(event.xselectionrequest);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == ownerAtoms_.selection &&
                    event.xselectionclear.window == ownerWindow_) {
                    serving_ = false;
                    owned_ = false;
                }
                break;
            case PropertyNotify:
                if (event.xproperty.state == PropertyDelete) continueTransfer(event.xproperty);
                break;
            default:
                break;
        }
    }

    void runCommands() {
        for (;;) {
            std::unique_ptr<WriteCommand> command;
            {
                std::lock_guard queueLock(queueMutex_);
                if (commands_.empty()) return;
                command = std::move(commands_.front());
                commands_.pop_front();
            }
            if (command->isFence) {
                XSync(owner_.get(), False);
                processEvents();
                command->done.set_value(!isBroken(owner_.get()));
            } else {
                command->done.set_value(take(*command));
            }
        }
    }

    // Makes this process the owner of the content of `command`.
    bool take(const WriteCommand& command) {
        Display* d = owner_.get();
        served_ = command.isText ? servedText(command.text) : servedContent(command.content);
        const Time time = serverTime();
        XSetSelectionOwner(d, ownerAtoms_.selection, ownerWindow_, time);
        if (XGetSelectionOwner(d, ownerAtoms_.selection) != ownerWindow_) {
            serving_ = false;
            return false;
        }
        ownedSince_ = time;
        serving_ = true;
        // The change of owner is counted before the write returns.
        const int64_t before = count_.load();
        XSync(d, False);
        processEvents();
        if (count_.load() == before) noteChange(true, time);
        return true;
    }

    // One more change of owner: its owner flag and timestamp go with the new count, and whoever
    // waits for a change wakes.
    void noteChange(bool ours, Time time) {
        {
            std::lock_guard changeLock(changeMutex_);
            owned_ = ours;
            changeTime_ = time;
            ++count_;
        }
        changed_.notify_all();
    }

    std::vector<Served> servedText(const std::string& text) {
        const Atoms& a = ownerAtoms_;
        auto utf8 = std::make_shared<const std::string>(text);
        auto latin1 = std::make_shared<const std::string>(utf8ToLatin1(text));
        return {{a.utf8String, a.utf8String, utf8},
                {a.textPlainUtf8, a.textPlainUtf8, utf8},
                {a.textPlain, a.textPlain, utf8},
                {XA_STRING, XA_STRING, latin1},
                {a.text, a.utf8String, utf8}};
    }

    std::vector<Served> servedContent(const ClipboardContent& content) {
        Display* d = owner_.get();
        const Atoms& a = ownerAtoms_;
        std::vector<Served> served;
        std::shared_ptr<const std::string> utf8;
        for (const auto& format : content) {
            if (format.mimeType.empty()) continue;
            const Atom target = internAtom(d, format.mimeType.c_str());
            if (target == a.targets || target == a.timestamp || target == a.multiple) continue;
            auto data = std::make_shared<const std::string>(format.data);
            served.push_back({target, target, data});
            if (!utf8 && (target == a.utf8String || target == a.textPlainUtf8)) utf8 = data;
        }
        const bool hasText = std::any_of(served.begin(), served.end(),
                                         [&](const Served& s) { return s.target == a.text; });
        if (utf8 && !hasText) served.push_back({a.text, a.utf8String, utf8});
        return served;
    }

    // A server timestamp, from the PropertyNotify of an empty append to our own window.
    Time serverTime() {
        Display* d = owner_.get();
        unsigned char nothing = 0;
        XChangeProperty(d, ownerWindow_, ownerAtoms_.timestampProperty, XA_INTEGER, 8,
                        PropModeAppend, &nothing, 0);
        XEvent event;
        const bool got = waitForEvent(
            d, &event,
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == ownerWindow_ &&
                       e.xproperty.atom == ownerAtoms_.timestampProperty;
            },
            Clock::now() + std::chrono::seconds(2));
        return got ? event.xproperty.time : CurrentTime;
    }

    void serve(const XSelectionRequestEvent& request) {
        Display* d = owner_.get();
        const Atoms& a = ownerAtoms_;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Clients older than ICCCM 2 name no property: the target's name is used.
        const Atom property = request.property == None ? request.target : request.property;

        ErrorTrap trap(d);
        const bool current = request.time == CurrentTime || ownedSince_ == CurrentTime ||
                             request.time >= ownedSince_;
        if (serving_ && request.selection == a.selection && request.owner == ownerWindow_ &&
            current) {
            if (request.target == a.targets) {
                std::vector<long> targets = {static_cast<long>(a.targets),
                                             static_cast<long>(a.timestamp)};
                for (const auto& s : served_) targets.push_back(static_cast<long>(s.target));
                XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(targets.data()),
                                static_cast<int>(targets.size()));
                reply.property = property;
            } else if (request.target == a.timestamp) {
                long time = static_cast<long>(ownedSince_);
                XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&time), 1);
                reply.property = property;
            } else {
                auto found = std::find_if(served_.begin(), served_.end(), [&](const Served& s) {
                    return s.target == request.target;
                });
                if (found != served_.end()) {
                    if (found->data->size() > chunkSize_) {
                        startTransfer(request.requestor, property, *found);
                    } else {
                        XChangeProperty(d, request.requestor, property, found->type, 8,
                                        PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(found->data->data()),
                                        static_cast<int>(found->data->size()));
                    }
                    reply.property = property;
                }
            }
        }
        XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        if (trap.failed()) dropTransfers(request.requestor);  // the requestor went away
    }

    void startTransfer(Window requestor, Atom property, const Served& served) {
        Display* d = owner_.get();
        dropTransfer(requestor, property);
        XSelectInput(d, requestor, PropertyChangeMask);
        long size = static_cast<long>(served.data->size());
        XChangeProperty(d, requestor, property, ownerAtoms_.incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        transfers_.push_back({requestor, property, served.type, served.data, 0, Clock::now()});
    }

    void continueTransfer(const XPropertyEvent& event) {
        auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
            return t.requestor == event.window && t.property == event.atom;
        });
        if (it == transfers_.end()) return;
        Display* d = owner_.get();
        const size_t length = std::min(chunkSize_, it->data->size() - it->offset);
        ErrorTrap trap(d);
        XChangeProperty(d, it->requestor, it->property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                        static_cast<int>(length));
        it->offset += length;
        it->lastActivity = Clock::now();
        const bool failed = trap.failed();
        if (length == 0 || failed) dropTransfer(it->requestor, it->property);  // the empty end
    }

    void dropTransfer(Window requestor, Atom property) {
        transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                        [&](const Transfer& t) {
                                            return t.requestor == requestor &&
                                                   t.property == property;
                                        }),
                         transfers_.end());
        stopWatching(requestor);
    }

    void dropTransfers(Window requestor) {
        transfers_.erase(
            std::remove_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer& t) { return t.requestor == requestor; }),
            transfers_.end());
        stopWatching(requestor);
    }

    void stopWatching(Window requestor) {
        const bool stillUsed =
            std::any_of(transfers_.begin(), transfers_.end(),
                        [&](const Transfer& t) { return t.requestor == requestor; });
        if (stillUsed) return;
        ErrorTrap trap(owner_.get());
        XSelectInput(owner_.get(), requestor, NoEventMask);
        (void)trap.failed();
    }

    void expireTransfers() {
        const auto now = Clock::now();
        std::vector<Window> stale;
        for (const auto& t : transfers_)
            if (now - t.lastActivity > kTransferTimeout) stale.push_back(t.requestor);
        for (Window w : stale) dropTransfers(w);
    }

    // Reader side.
    std::mutex readMutex_;
    DisplayPtr reader_;
    // Owner side.
    DisplayPtr owner_;
    Atoms readerAtoms_;
    Atoms ownerAtoms_;
    int fixesEventBase_;
    Fd wake_;
    Window readerWindow_ = None;
    Window ownerWindow_ = None;
    Atom readProperties_[kReadProperties] = {};
    unsigned nextProperty_ = 0;
    size_t chunkSize_ = 64u << 10;

    std::mutex writeMutex_;  // one write at a time
    std::mutex queueMutex_;  // guards commands_ and ownerStopped_
    std::deque<std::unique_ptr<WriteCommand>> commands_;
    bool ownerStopped_ = false;
    std::atomic<bool> stopping_{false};
    // Written under changeMutex_ (owned_ also alone when this process loses the clipboard).
    std::mutex changeMutex_;
    std::condition_variable_any changed_;
    std::atomic<int64_t> count_{0};
    std::atomic<bool> owned_{false};
    Time changeTime_ = CurrentTime;  // the timestamp of the change that made count_

    // Owner thread only.
    std::vector<Served> served_;
    Time ownedSince_ = CurrentTime;
    bool serving_ = false;
    std::vector<Transfer> transfers_;

    std::thread thread_;  // last: starts after everything above exists
};

}  // namespace

std::shared_ptr<Pasteboard> makePasteboard(const char* selection) {
    auto reader = openDisplay();
    auto owner = openDisplay();
    if (!reader || !owner) return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(owner.get(), &eventBase, &errorBase)) return nullptr;
    int major = 0, minor = 0;
    XFixesQueryVersion(owner.get(), &major, &minor);
    return std::make_shared<X11Pasteboard>(selection, std::move(reader), std::move(owner),
                                           eventBase);
}

}  // namespace platform::x11
