#include "selection_owner.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "selection_atoms.hpp"
#include "text.hpp"

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTransferTimeout = std::chrono::seconds(10);  // an INCR reader that stopped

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

}  // namespace

// The owner's state and its thread.
class SelectionOwner::Impl {
  public:
    Impl(const std::string& selection, DisplayPtr display, int fixesEventBase, Window ownReader);
    ~Impl();

    SelectionOwner::Change lastChange();
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout, std::stop_token stop);
    bool offerText(const std::string& text);
    bool offerContent(const ClipboardContent& content);
    bool fence();
    int64_t changeCount() const { return count_.load(); }
    bool ownedByThisProcess() const { return owned_.load(); }
    int64_t textFetchCount() const { return textFetches_.load(); }

  private:
    bool write(std::shared_ptr<WriteCommand> command);
    bool submit(std::shared_ptr<WriteCommand> command, std::chrono::milliseconds timeout);
    void wake();

    // The owner thread.
    void runOwner();
    void processEvents();
    void handle(XEvent& event);
    void runCommands();
    bool take(const WriteCommand& command);
    void giveUp();
    void noteChange(bool ours, Time time);
    std::vector<Served> servedText(const std::string& text);
    std::vector<Served> servedContent(const ClipboardContent& content);
    std::optional<Time> serverTime();
    void serve(const XSelectionRequestEvent& request);
    bool isText(Atom type) const;
    void startTransfer(Window requestor, Atom property, const Served& served);
    void continueTransfer(const XPropertyEvent& event);
    void dropTransfer(Window requestor, Atom property);
    void dropTransfers(Window requestor);
    void stopWatching(Window requestor);
    void expireTransfers();

    DisplayPtr display_;
    SelectionAtoms atoms_;
    int fixesEventBase_;
    Window ownReader_;
    UniqueFd wake_;
    Window window_ = None;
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

SelectionOwner::Impl::Impl(const std::string& selection, DisplayPtr display, int fixesEventBase,
                           Window ownReader)
    : display_(std::move(display)),
      atoms_(display_.get(), selection.c_str()),
      fixesEventBase_(fixesEventBase),
      ownReader_(ownReader),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    Display* d = display_.get();
    window_ = makeHiddenWindow(d);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), atoms_.selection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XSync(d, False);
    const long maxRequest =
        XExtendedMaxRequestSize(d) > 0 ? XExtendedMaxRequestSize(d) : XMaxRequestSize(d);
    chunkSize_ = std::min<size_t>(256u << 10, static_cast<size_t>(maxRequest) * 4 - 1024);
    thread_ = std::thread([this] { runOwner(); });
}

SelectionOwner::Impl::~Impl() {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
}

SelectionOwner::Change SelectionOwner::Impl::lastChange() {
    std::lock_guard changeLock(changeMutex_);
    return {count_.load(), changeTime_, owned_.load()};
}

int64_t SelectionOwner::Impl::waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                                            std::stop_token stop) {
    std::unique_lock lock(changeMutex_);
    changed_.wait_for(lock, stop, timeout, [&] { return count_.load() != seen; });
    return count_.load();
}

bool SelectionOwner::Impl::offerText(const std::string& text) {
    auto command = std::make_shared<WriteCommand>();
    command->isText = true;
    command->text = text;
    return write(std::move(command));
}

bool SelectionOwner::Impl::offerContent(const ClipboardContent& content) {
    auto command = std::make_shared<WriteCommand>();
    command->content = content;
    return write(std::move(command));
}

bool SelectionOwner::Impl::write(std::shared_ptr<WriteCommand> command) {
    std::lock_guard lock(writeMutex_);
    return submit(std::move(command), std::chrono::seconds(10));
}

bool SelectionOwner::Impl::fence() {
    auto command = std::make_shared<WriteCommand>();
    command->isFence = true;
    return submit(std::move(command), std::chrono::seconds(5));
}

// Hands a command to the owner thread and waits for its result; after `timeout` the command
// is cancelled and the result is false.
bool SelectionOwner::Impl::submit(std::shared_ptr<WriteCommand> command,
                                  std::chrono::milliseconds timeout) {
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

void SelectionOwner::Impl::wake() {
    const uint64_t one = 1;
    if (wake_.get() >= 0) (void)!::write(wake_.get(), &one, sizeof one);
}

void SelectionOwner::Impl::runOwner() {
    Display* d = display_.get();
    while (!stopping_ && !isBroken(d)) {
        processEvents();
        runCommands();
        expireTransfers();
        if (isBroken(d)) break;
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

void SelectionOwner::Impl::processEvents() {
    Display* d = display_.get();
    while (!isBroken(d) && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        handle(event);
    }
}

void SelectionOwner::Impl::handle(XEvent& event) {
    if (event.type == fixesEventBase_ + XFixesSelectionNotify) {
        const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (n.selection != atoms_.selection) return;
        noteChange(n.subtype == XFixesSetSelectionOwnerNotify && n.owner == window_,
                   n.selection_timestamp);
        return;
    }
    switch (event.type) {
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == atoms_.selection &&
                event.xselectionclear.window == window_) {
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

// A connection found lost leaves the commands to runOwner(), which fails them.
void SelectionOwner::Impl::runCommands() {
    for (;;) {
        if (isBroken(display_.get())) return;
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
            XSync(display_.get(), False);
            processEvents();
            result = !isBroken(display_.get());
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
bool SelectionOwner::Impl::take(const WriteCommand& command) {
    Display* d = display_.get();
    const std::optional<Time> time = serverTime();
    // A server that does not answer now would carry the write out whenever it comes back,
    // long after the caller was told it failed: it fails now instead.
    if (!time || command.state.load() == WriteCommand::Cancelled || isBroken(d)) return false;
    served_ = command.isText ? servedText(command.text) : servedContent(command.content);
    XSetSelectionOwner(d, atoms_.selection, window_, *time);
    if (XGetSelectionOwner(d, atoms_.selection) != window_) {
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
void SelectionOwner::Impl::giveUp() {
    Display* d = display_.get();
    const bool owner = serving_;
    serving_ = false;
    served_.clear();
    if (isBroken(d)) return;
    if (owner && XGetSelectionOwner(d, atoms_.selection) == window_)
        XSetSelectionOwner(d, atoms_.selection, None, ownedSince_);
    XSync(d, False);
    processEvents();
}

// One more change of owner: its owner flag and timestamp go with the new count, and whoever
// waits for a change wakes.
void SelectionOwner::Impl::noteChange(bool ours, Time time) {
    {
        std::lock_guard changeLock(changeMutex_);
        owned_ = ours;
        changeTime_ = time;
        ++count_;
    }
    changed_.notify_all();
}

std::vector<Served> SelectionOwner::Impl::servedText(const std::string& text) {
    const SelectionAtoms& a = atoms_;
    auto utf8 = std::make_shared<const std::string>(text);
    auto latin1 = std::make_shared<const std::string>(utf8ToLatin1(text));
    return {{a.utf8String, a.utf8String, utf8},
            {a.textPlainUtf8, a.textPlainUtf8, utf8},
            {a.textPlain, a.textPlain, utf8},
            {XA_STRING, XA_STRING, latin1},
            {a.text, a.utf8String, utf8}};
}

std::vector<Served> SelectionOwner::Impl::servedContent(const ClipboardContent& content) {
    Display* d = display_.get();
    const SelectionAtoms& a = atoms_;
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
std::optional<Time> SelectionOwner::Impl::serverTime() {
    Display* d = display_.get();
    unsigned char nothing = 0;
    XChangeProperty(d, window_, atoms_.timestampProperty, XA_INTEGER, 8, PropModeAppend, &nothing,
                    0);
    XEvent event;
    const bool got = waitForEvent(
        d, &event,
        [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == atoms_.timestampProperty;
        },
        Clock::now() + std::chrono::seconds(2));
    if (!got) return std::nullopt;
    return event.xproperty.time;
}

void SelectionOwner::Impl::serve(const XSelectionRequestEvent& request) {
    Display* d = display_.get();
    if (isBroken(d)) return;
    const SelectionAtoms& a = atoms_;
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
    if (isBroken(d)) return;
    const bool current =
        request.time == CurrentTime || ownedSince_ == CurrentTime || request.time >= ownedSince_;
    if (serving_ && request.selection == a.selection && request.owner == window_ && current) {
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
            auto found = std::find_if(served_.begin(), served_.end(),
                                      [&](const Served& s) { return s.target == request.target; });
            if (found != served_.end()) {
                // Our own reads (the history's watcher) are no fetch by a target.
                if (isText(found->type) && request.requestor != ownReader_) ++textFetches_;
                if (found->data->size() > chunkSize_) {
                    startTransfer(request.requestor, property, *found);
                } else {
                    XChangeProperty(d, request.requestor, property, found->type, 8, PropModeReplace,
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

bool SelectionOwner::Impl::isText(Atom type) const {
    const SelectionAtoms& a = atoms_;
    return type == a.utf8String || type == a.textPlainUtf8 || type == a.textPlain ||
           type == XA_STRING || type == a.text;
}

void SelectionOwner::Impl::startTransfer(Window requestor, Atom property, const Served& served) {
    Display* d = display_.get();
    dropTransfer(requestor, property);
    XSelectInput(d, requestor, PropertyChangeMask);
    long size = static_cast<long>(served.data->size());
    XChangeProperty(d, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    transfers_.push_back({requestor, property, served.type, served.data, 0, Clock::now()});
}

void SelectionOwner::Impl::continueTransfer(const XPropertyEvent& event) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    Display* d = display_.get();
    if (it == transfers_.end() || isBroken(d)) return;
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

void SelectionOwner::Impl::dropTransfer(Window requestor, Atom property) {
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) {
                                        return t.requestor == requestor && t.property == property;
                                    }),
                     transfers_.end());
    stopWatching(requestor);
}

void SelectionOwner::Impl::dropTransfers(Window requestor) {
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) { return t.requestor == requestor; }),
                     transfers_.end());
    stopWatching(requestor);
}

void SelectionOwner::Impl::stopWatching(Window requestor) {
    const bool stillUsed = std::any_of(transfers_.begin(), transfers_.end(),
                                       [&](const Transfer& t) { return t.requestor == requestor; });
    if (stillUsed || isBroken(display_.get())) return;
    ErrorTrap trap(display_.get());
    XSelectInput(display_.get(), requestor, NoEventMask);
    (void)trap.failed();
}

void SelectionOwner::Impl::expireTransfers() {
    const auto now = Clock::now();
    std::vector<Window> stale;
    for (const auto& t : transfers_)
        if (now - t.lastActivity > kTransferTimeout) stale.push_back(t.requestor);
    for (Window w : stale) dropTransfers(w);
}

SelectionOwner::SelectionOwner(const std::string& selection, DisplayPtr display, int fixesEventBase,
                               Window ownReader)
    : impl_(std::make_unique<Impl>(selection, std::move(display), fixesEventBase, ownReader)) {}

SelectionOwner::~SelectionOwner() = default;

SelectionOwner::Change SelectionOwner::lastChange() {
    return impl_->lastChange();
}
int64_t SelectionOwner::changeCount() const {
    return impl_->changeCount();
}
bool SelectionOwner::ownedByThisProcess() const {
    return impl_->ownedByThisProcess();
}
int64_t SelectionOwner::waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                                      std::stop_token stop) {
    return impl_->waitForChange(seen, timeout, std::move(stop));
}
int64_t SelectionOwner::textFetchCount() const {
    return impl_->textFetchCount();
}
bool SelectionOwner::offerText(const std::string& text) {
    return impl_->offerText(text);
}
bool SelectionOwner::offerContent(const ClipboardContent& content) {
    return impl_->offerContent(content);
}
bool SelectionOwner::fence() {
    return impl_->fence();
}

}  // namespace platform::x11
