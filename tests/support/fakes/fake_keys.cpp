// The scriptable key tap and the recording key sender.
#include <utility>

#include "base/utf8.hpp"
#include "platform/fake.hpp"

namespace platform::fake {

// The lock covers only the availability check; the delivery is opened outside it, and an empty
// dispatcher fails like an unavailable tap.
bool FakeKeyTap::start(Dispatcher dispatch, KeyHandler onKey, ClickHandler onClick) {
    {
        std::lock_guard lock(mutex_);
        if (!available_ || !dispatch) return false;
    }
    delivery_.open(std::move(dispatch), std::move(onKey), std::move(onClick), onTextDelivery_);
    return true;
}

void FakeKeyTap::stop() {
    {
        std::lock_guard lock(mutex_);
        // Every call counts, even on a tap that is not running, and the destructor's call counts
        // as well.
        ++stopCalls_;
    }
    delivery_.close();
}

void FakeKeyTap::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakeKeyTap::key(const std::string& characters) {
    // No modifiers is posted as nullopt, which differs from an empty set of modifiers passed to
    // the other overload.
    delivery_.postKey({characters, std::nullopt});
}

void FakeKeyTap::key(const std::string& characters, Modifiers modifiers) {
    delivery_.postKey({characters, modifiers});
}

void FakeKeyTap::textDelivered() {
    delivery_.postTextDelivery();
}

void FakeKeyTap::type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        // Each step takes one UTF-8 character: "aé" gives the keys "a" (1 byte) and "é" (2 bytes).
        const size_t size = mv::utf8::first_character(std::string_view(text).substr(i)).size;
        key(text.substr(i, size));
        i += size;
    }
}

void FakeKeyTap::click() {
    delivery_.postClick();
}

bool FakeKeyTap::running() const {
    return delivery_.isOpen();
}

int FakeKeyTap::stopCalls() const {
    std::lock_guard lock(mutex_);
    return stopCalls_;
}

void FakeKeySender::beginSequence() {
    std::lock_guard lock(mutex_);
    // Begin, stroke and end events share one list, so their relative order is kept for a test to
    // check.
    events_.push_back({Event::Kind::Begin, {}});
}

void FakeKeySender::endSequence() {
    std::lock_guard lock(mutex_);
    events_.push_back({Event::Kind::End, {}});
}

void FakeKeySender::send(KeyStroke stroke) {
    std::function<void(const KeyStroke&)> observer;
    {
        std::lock_guard lock(mutex_);
        events_.push_back({Event::Kind::Stroke, stroke});
        // The observer is copied under the lock and called after it is released, so it may call
        // back into this sender without deadlocking on the mutex.
        observer = observer_;
    }
    if (observer) observer(stroke);
}

std::vector<FakeKeySender::Event> FakeKeySender::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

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
    // Each Begin event adds 1 through the bool-to-int conversion.
    for (const auto& e : events_) n += e.kind == Event::Kind::Begin;
    return n;
}

int FakeKeySender::endCalls() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : events_) n += e.kind == Event::Kind::End;
    return n;
}

void FakeKeySender::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void FakeKeySender::setObserver(std::function<void(const KeyStroke&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace platform::fake
