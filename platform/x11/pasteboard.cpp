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
//
// Owners that misbehave: each wait of a read lasts at most a second and one whole read (INCR
// pieces included) two, a stop request ends a change's read at once, and an answer is not read
// past the caller's limit. A write the owner thread did not carry out in time is cancelled.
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
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "display.hpp"
#include "objects.hpp"
#include "text.hpp"

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReadTimeout = std::chrono::milliseconds(1000);  // each wait: a hung owner
constexpr auto kReadDeadline = std::chrono::seconds(2);         // one whole read: a slow INCR owner
constexpr auto kContentBudget = std::chrono::seconds(5);        // all formats of one content()
constexpr size_t kMaxTextBytes = 64u << 20;
constexpr size_t kMaxFormatBytes = 32u << 20;
constexpr size_t kMaxContentBytes = 64u << 20;
constexpr auto kTransferTimeout = std::chrono::seconds(10);  // an INCR reader that stopped

struct Atoms {
    Atom selection, targets, timestamp, multiple, incr, utf8String, text, textPlainUtf8, textPlain,
        saveTargets, deleteAtom, insertSelection, insertProperty, timestampProperty, passwordHint;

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
          timestampProperty(internAtom(d, "_MV_TIMESTAMP")),
          passwordHint(internAtom(d, kPasswordManagerHint)) {}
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
// A caller that stops waiting for it cancels it: a command still queued is dropped, and a write
// already under way gives the clipboard up again if it took it, so a write reported as failed is
// never carried out later.
struct WriteCommand {
    enum State { Queued, Running, Finished, Cancelled };
    std::atomic<int> state{Queued};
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
    size_t size = 0;  // with TooLarge: the length in bytes, as far as the owner told it
};

// The atoms of a TARGETS answer (format-32 items as Xlib's longs).
std::vector<Atom> atomList(const std::string& data) {
    std::vector<Atom> atoms;
    for (size_t i = 0; i + sizeof(long) <= data.size(); i += sizeof(long)) {
        long value = 0;
        std::memcpy(&value, data.data() + i, sizeof(long));
        atoms.push_back(static_cast<Atom>(value));
    }
    return atoms;
}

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

    ChangeText textOfChange(int64_t count, const TextLimits& limits) override {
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
        if (!prepareRead()) return result;
        const auto end = Clock::now() + kReadDeadline;
        ReadResult text;
        const Mark mark = secretMark(time, end, limits.stop);
        if (mark == Mark::NoAnswer) return result;
        if (mark == Mark::Unmarked) {
            text = readText(time, std::min(limits.maxBytes, kMaxTextBytes), end, limits.stop);
            if (text.status != ReadStatus::Ok && text.status != ReadStatus::TooLarge) return result;
        }
        if (!fence()) return result;  // the owner thread is gone: no telling whose answer it is
        std::lock_guard changeLock(changeMutex_);
        if (count_.load() != count) {
            result.outcome = ChangeText::Outcome::Overtaken;
        } else if (mark == Mark::Secret) {
            result.outcome = ChangeText::Outcome::Secret;
        } else if (text.status == ReadStatus::TooLarge) {
            result.outcome = ChangeText::Outcome::TooLarge;
            result.bytes = text.size;
        } else {
            result.outcome = ChangeText::Outcome::Text;
            result.text = std::move(text.data);
            result.ownedByThisProcess = owned_.load();
        }
        return result;
    }
    int64_t textFetchCount() override { return textFetches_.load(); }

    std::optional<std::string> text() override {
        std::lock_guard lock(readMutex_);
        if (!prepareRead()) return std::nullopt;
        ReadResult text = readText(CurrentTime, kMaxTextBytes, Clock::now() + kReadDeadline, {});
        if (text.status != ReadStatus::Ok) return std::nullopt;
        return std::move(text.data);
    }

    ClipboardContent content() override {
        std::lock_guard lock(readMutex_);
        if (!prepareRead()) return {};
        Display* d = reader_.get();
        const auto budgetEnd = Clock::now() + kContentBudget;
        auto targets = readTarget(readerAtoms_.targets, CurrentTime, 1 << 20,
                                  Clock::now() + kReadDeadline, {}, /*wantAtoms=*/true);
        if (targets.status != ReadStatus::Ok) return {};
        const std::vector<Atom> atoms = atomList(targets.data);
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
            const auto end = std::min(budgetEnd, Clock::now() + kReadDeadline);
            if (Clock::now() >= end) break;
            auto result = readTarget(target, CurrentTime,
                                     std::min(kMaxFormatBytes, kMaxContentBytes - total), end, {});
            if (result.status == ReadStatus::TimedOut) break;  // the owner stopped answering
            if (result.status != ReadStatus::Ok) continue;
            total += result.data.size();
            content.push_back({name, std::move(result.data)});
        }
        return content;
    }

    bool setText(const std::string& text) override {
        auto command = std::make_shared<WriteCommand>();
        command->isText = true;
        command->text = text;
        return write(std::move(command));
    }

    bool setContent(const ClipboardContent& content) override {
        auto command = std::make_shared<WriteCommand>();
        command->content = content;
        return write(std::move(command));
    }

  private:
    static constexpr int kReadProperties = 8;

    // ---- reading (caller's thread, under readMutex_) ----

    enum class Mark { Unmarked, Secret, NoAnswer };

    // Whether the owner marks what it offers as a secret: the password managers' hint among its
    // formats, with the value "secret". NoAnswer when the owner does not answer at all.
    Mark secretMark(Time time, Clock::time_point end, const std::stop_token& stop) {
        const Atoms& a = readerAtoms_;
        auto targets = readTarget(a.targets, time, 1 << 20, end, stop, /*wantAtoms=*/true);
        if (targets.status == ReadStatus::TimedOut) return Mark::NoAnswer;
        if (targets.status != ReadStatus::Ok) return Mark::Unmarked;  // it lists no formats
        const std::vector<Atom> atoms = atomList(targets.data);
        if (std::find(atoms.begin(), atoms.end(), a.passwordHint) == atoms.end())
            return Mark::Unmarked;
        auto hint = readTarget(a.passwordHint, time, 64, end, stop);
        if (hint.status == ReadStatus::TimedOut) return Mark::NoAnswer;
        return hint.status == ReadStatus::Ok && hint.data == kPasswordManagerSecret
                   ? Mark::Secret
                   : Mark::Unmarked;
    }

    // The text (UTF-8) as the owner offers it, asked for at `time`: Ok with the text, TooLarge
    // past `maxBytes`, or why there is none.
    ReadResult readText(Time time, size_t maxBytes, Clock::time_point end,
                        const std::stop_token& stop) {
        const Atoms& a = readerAtoms_;
        // Some owners answer every target with their one format: only a text type is text.
        const auto isUtf8 = [&](Atom type) {
            return type == a.utf8String || type == a.textPlainUtf8 || type == a.textPlain ||
                   type == a.text;
        };
        for (Atom utf8 : {a.utf8String, a.textPlainUtf8}) {
            auto result = readTarget(utf8, time, maxBytes, end, stop);
            if (result.status == ReadStatus::Ok && isUtf8(result.type)) {
                result.data = validUtf8(result.data);
                return result;
            }
            if (result.status == ReadStatus::TimedOut || result.status == ReadStatus::TooLarge)
                return result;
        }
        auto result = readTarget(XA_STRING, time, maxBytes, end, stop);
        if (result.status != ReadStatus::Ok) return result;
        if (result.type != XA_STRING) {
            result.status = ReadStatus::Refused;
            return result;
        }
        result.data = latin1ToUtf8(result.data);
        if (result.data.size() > maxBytes) {  // longer as UTF-8
            result.status = ReadStatus::TooLarge;
            result.size = result.data.size();
            result.data.clear();
        }
        return result;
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

    // Asks the owner for one target (at `time`) and reads the answer, following INCR. Each wait
    // (for the answer, for each piece) lasts at most kReadTimeout, the whole read at most until
    // `end`, and a stop request ends it at once: TimedOut. Past `maxBytes` the answer is not read
    // on: TooLarge, with its length as far as the owner told it.
    ReadResult readTarget(Atom target, Time time, size_t maxBytes, Clock::time_point end,
                          const std::stop_token& stop, bool wantAtoms = false) {
        Display* d = reader_.get();
        ReadResult result;
        const auto nextWait = [&] { return std::min(end, Clock::now() + kReadTimeout); };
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
            nextWait(), stop);
        if (!answered) {
            result.status = ReadStatus::TimedOut;
            return result;
        }
        if (event.xselection.property == None) return result;  // refused
        auto first = readProperty(d, readerWindow_, property, AnyPropertyType,
                                  std::max<size_t>(maxBytes, 64), /*deleteAfter=*/true);
        if (!first) {
            result = tooLarge(property, 0, maxBytes);
            XDeleteProperty(d, readerWindow_, property);  // unread: the owner is done with it
            return result;
        }
        if (first->type != readerAtoms_.incr) {
            result.type = first->type;
            if (!appendData(*first, wantAtoms, result.data)) return result;
            result.status = ReadStatus::Ok;
            return result;
        }
        // INCR: its value is the owner's lower bound of the length.
        const size_t stated =
            first->longs.empty() ? 0 : static_cast<size_t>(first->longs[0] & 0xFFFFFFFF);
        if (stated > maxBytes) {
            result.status = ReadStatus::TooLarge;
            result.size = stated;
            return result;
        }
        // Deleting the property (done above) asks for the first piece; each piece is read and
        // deleted in turn, until an empty one.
        for (;;) {
            const bool arrived = waitForEvent(
                d, &event,
                [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == readerWindow_ &&
                           e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
                },
                nextWait(), stop);
            if (!arrived) {
                result.status = ReadStatus::TimedOut;
                return result;
            }
            const size_t room = maxBytes - result.data.size();
            auto piece = readProperty(d, readerWindow_, property, AnyPropertyType,
                                      std::min(kMaxFormatBytes, room), /*deleteAfter=*/true);
            if (!piece) {
                // Left unread, not deleted: that would ask the owner for the next piece.
                ReadResult large = tooLarge(property, result.data.size(), room);
                if (large.status == ReadStatus::TooLarge) {
                    large.size = std::max(large.size, stated);
                    return large;
                }
                continue;  // not a piece
            }
            if (piece->type == readerAtoms_.incr) continue;  // not a piece
            std::string bytes;
            if (!appendData(*piece, wantAtoms, bytes)) return result;
            if (bytes.empty()) break;
            if (bytes.size() > room) {
                result.status = ReadStatus::TooLarge;
                result.size = std::max(stated, result.data.size() + bytes.size());
                result.data.clear();
                return result;
            }
            result.type = piece->type;
            result.data += bytes;
        }
        result.status = ReadStatus::Ok;
        return result;
    }

    // After a property could not be read within `room` bytes: TooLarge (with `before` plus the
    // property's length) when it is longer, otherwise Refused.
    ReadResult tooLarge(Atom property, size_t before, size_t room) {
        ReadResult result;
        const std::optional<size_t> length = propertyLength(reader_.get(), readerWindow_, property);
        if (length && *length > room) {
            result.status = ReadStatus::TooLarge;
            result.size = before + *length;
        }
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

    bool write(std::shared_ptr<WriteCommand> command) {
        std::lock_guard lock(writeMutex_);
        return submit(std::move(command), std::chrono::seconds(10));
    }

    // Returns once the owner thread has taken in every event the server sent it so far. False when
    // the owner thread is gone or did not answer.
    bool fence() {
        auto command = std::make_shared<WriteCommand>();
        command->isFence = true;
        return submit(std::move(command), std::chrono::seconds(5));
    }

    // Hands a command to the owner thread and waits for its result; after `timeout` the command
    // is cancelled and the result is false.
    bool submit(std::shared_ptr<WriteCommand> command, std::chrono::milliseconds timeout) {
        auto done = command->done.get_future();
        {
            std::lock_guard queueLock(queueMutex_);
            if (ownerStopped_) return false;
            commands_.push_back(command);
        }
        wake();
        if (done.wait_for(timeout) != std::future_status::ready) {
            int queued = WriteCommand::Queued, running = WriteCommand::Running;
            if (command->state.compare_exchange_strong(queued, WriteCommand::Cancelled) ||
                command->state.compare_exchange_strong(running, WriteCommand::Cancelled))
                return false;
            // It finished in the meantime: its result stands.
        }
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
        std::deque<std::shared_ptr<WriteCommand>> left;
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
            std::shared_ptr<WriteCommand> command;
            {
                std::lock_guard queueLock(queueMutex_);
                if (commands_.empty()) return;
                command = std::move(commands_.front());
                commands_.pop_front();
            }
            int queued = WriteCommand::Queued;
            if (!command->state.compare_exchange_strong(queued, WriteCommand::Running))
                continue;  // cancelled by its caller: dropped
            bool result = false;
            if (command->isFence) {
                XSync(owner_.get(), False);
                processEvents();
                result = !isBroken(owner_.get());
            } else {
                result = take(*command);
            }
            int running = WriteCommand::Running;
            if (!command->state.compare_exchange_strong(running, WriteCommand::Finished)) {
                // Its caller was told it failed: what it took is given up again.
                if (result && !command->isFence) giveUp();
                result = false;
            }
            command->done.set_value(result);
        }
    }

    // Makes this process the owner of the content of `command`.
    bool take(const WriteCommand& command) {
        Display* d = owner_.get();
        const std::optional<Time> time = serverTime();
        // A server that does not answer now would carry the write out whenever it comes back,
        // long after the caller was told it failed: it fails now instead.
        if (!time || command.state.load() == WriteCommand::Cancelled) return false;
        served_ = command.isText ? servedText(command.text) : servedContent(command.content);
        XSetSelectionOwner(d, ownerAtoms_.selection, ownerWindow_, *time);
        if (XGetSelectionOwner(d, ownerAtoms_.selection) != ownerWindow_) {
            serving_ = false;
            return false;
        }
        ownedSince_ = *time;
        serving_ = true;
        // The change of owner is counted before the write returns.
        const int64_t before = count_.load();
        XSync(d, False);
        processEvents();
        if (count_.load() == before) noteChange(true, *time);
        return true;
    }

    // Gives up the clipboard this process took (it stays empty).
    void giveUp() {
        Display* d = owner_.get();
        if (serving_ && XGetSelectionOwner(d, ownerAtoms_.selection) == ownerWindow_)
            XSetSelectionOwner(d, ownerAtoms_.selection, None, ownedSince_);
        serving_ = false;
        served_.clear();
        XSync(d, False);
        processEvents();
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

    // A server timestamp, from the PropertyNotify of an empty append to our own window; nullopt
    // when the server does not answer within two seconds.
    std::optional<Time> serverTime() {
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
        if (!got) return std::nullopt;
        return event.xproperty.time;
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
                    // Our own reads (the history's watcher) are no fetch by a target.
                    if (isText(found->type) && request.requestor != readerWindow_) ++textFetches_;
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

    bool isText(Atom type) const {
        const Atoms& a = ownerAtoms_;
        return type == a.utf8String || type == a.textPlainUtf8 || type == a.textPlain ||
               type == XA_STRING || type == a.text;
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
    UniqueFd wake_;
    Window readerWindow_ = None;
    Window ownerWindow_ = None;
    Atom readProperties_[kReadProperties] = {};
    unsigned nextProperty_ = 0;
    size_t chunkSize_ = 64u << 10;

    std::mutex writeMutex_;  // one write at a time
    std::mutex queueMutex_;  // guards commands_ and ownerStopped_
    std::deque<std::shared_ptr<WriteCommand>> commands_;
    bool ownerStopped_ = false;
    std::atomic<bool> stopping_{false};
    // Written under changeMutex_ (owned_ also alone when this process loses the clipboard).
    std::mutex changeMutex_;
    std::condition_variable_any changed_;
    std::atomic<int64_t> count_{0};
    std::atomic<bool> owned_{false};
    Time changeTime_ = CurrentTime;  // the timestamp of the change that made count_
    std::atomic<int64_t> textFetches_{0};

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
