// The scriptable key tap and the recording key sender.
#include <utility>

#include "platform/fake.hpp"

namespace platform::fake {

// Posted tasks hold this only through weak pointers, so a task that runs after the tap is
// destroyed finds nothing and returns.
struct FakeKeyTap::State {
    std::mutex mutex;                 // guards the fields below
    // It is recursive so that a handler calling stop() or start() from inside its own delivery can
    // lock it again.
    std::recursive_mutex delivering;  // held while a handler runs, so stop() can wait for it
    bool available = true;
    bool running = false;
    uint64_t generation = 0;  // bumped by stop(): tasks posted before it are dropped
    Dispatcher dispatch;
    KeyHandler onKey;
    ClickHandler onClick;
    int startCalls = 0;
    int stopCalls = 0;
};

FakeKeyTap::FakeKeyTap() : state_(std::make_shared<State>()) {}

FakeKeyTap::~FakeKeyTap() {
    stop();
}

// Locks `delivering` before `mutex`, the same order used by stop() and by posted tasks.
bool FakeKeyTap::start(Dispatcher dispatch, KeyHandler onKey, ClickHandler onClick) {
    std::lock_guard delivering(state_->delivering);
    std::lock_guard lock(state_->mutex);
    // Counted before the checks, so refused starts also appear in startCalls().
    ++state_->startCalls;
    // A refused start leaves the earlier handlers and generation untouched.
    if (!state_->available || !dispatch) return false;
    ++state_->generation;
    state_->dispatch = std::move(dispatch);
    state_->onKey = std::move(onKey);
    state_->onClick = std::move(onClick);
    state_->running = true;
    return true;
}

void FakeKeyTap::stop() {
    // Waits for a handler running on another thread to finish, so no handler runs after stop()
    // returns.
    std::lock_guard delivering(state_->delivering);
    std::lock_guard lock(state_->mutex);
    ++state_->stopCalls;
    state_->running = false;
    // Tasks already in the dispatcher return at their generation check, even if start() runs again
    // before they do.
    ++state_->generation;
    state_->onKey = nullptr;
    state_->onClick = nullptr;
}

void FakeKeyTap::setAvailable(bool available) {
    std::lock_guard lock(state_->mutex);
    state_->available = available;
}

namespace {

// Posts `deliver` through the tap's dispatcher, if running; it runs only while the tap still is.
template <typename Deliver>
void post(const std::shared_ptr<FakeKeyTap::State>& state, Deliver deliver) {
    Dispatcher dispatch;
    uint64_t generation = 0;
    {
        std::lock_guard lock(state->mutex);
        if (!state->running) return;
        // The dispatcher is copied so it is called without `mutex` held; a dispatcher that runs
        // the task inline would otherwise lock `mutex` twice.
        dispatch = state->dispatch;
        generation = state->generation;
    }
    std::weak_ptr<FakeKeyTap::State> weak = state;
    dispatch([weak, generation, deliver = std::move(deliver)]() {
        auto s = weak.lock();
        if (!s) return;
        std::lock_guard delivering(s->delivering);
        {
            std::lock_guard lock(s->mutex);
            // Checked again at delivery, since stop() may have run after posting.
            if (!s->running || s->generation != generation) return;
        }
        // The handler runs with only `delivering` held, so it may call methods that take `mutex`.
        deliver(*s);
    });
}

}  // namespace

void FakeKeyTap::key(const std::string& characters) {
    if (characters.empty()) return;
    post(state_, [characters](State& s) {
        if (s.onKey) s.onKey(characters);
    });
}

// Splits on UTF-8 lead bytes: 0xF0 and above start 4 bytes, 0xE0 3, 0xC0 2, anything else 1. For
// example, "é" (0xC3 0xA9) becomes one key. substr clamps a sequence cut short at the end.
void FakeKeyTap::type(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        key(text.substr(i, length));
        i += length;
    }
}

void FakeKeyTap::click() {
    post(state_, [](State& s) {
        if (s.onClick) s.onClick();
    });
}

bool FakeKeyTap::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

int FakeKeyTap::startCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->startCalls;
}

int FakeKeyTap::stopCalls() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopCalls;
}

void FakeKeySender::beginSequence() {
    std::lock_guard lock(mutex_);
    events_.push_back({Event::Kind::Begin, {}});
}

void FakeKeySender::endSequence() {
    std::lock_guard lock(mutex_);
    events_.push_back({Event::Kind::End, {}});
}

// The observer is called outside the lock, so it may call back into the sender.
void FakeKeySender::send(KeyStroke stroke) {
    std::function<void(const KeyStroke&)> observer;
    {
        std::lock_guard lock(mutex_);
        events_.push_back({Event::Kind::Stroke, stroke});
        observer = observer_;
    }
    if (observer) observer(stroke);
}

std::vector<FakeKeySender::Event> FakeKeySender::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Keeps the strokes in order and drops the Begin and End markers.
std::vector<KeyStroke> FakeKeySender::strokes() const {
    std::lock_guard lock(mutex_);
    std::vector<KeyStroke> result;
    for (const auto& e : events_)
        if (e.kind == Event::Kind::Stroke) result.push_back(e.stroke);
    return result;
}

int FakeKeySender::beginCalls() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e.kind == Event::Kind::Begin;
    return n;
}

int FakeKeySender::endCalls() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e.kind == Event::Kind::End;
    return n;
}

// Keeps the observer.
void FakeKeySender::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void FakeKeySender::setObserver(std::function<void(const KeyStroke&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace platform::fake
