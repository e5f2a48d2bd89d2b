// The scriptable workspace, applications and permission.
#include <utility>

#include "platform/fake.hpp"

namespace platform::fake {

// A new application exists, takes focus, pastes with Ctrl+V and has no icon.
FakeApplication::FakeApplication(std::string name, std::string identifier)
    : name_(std::move(name)), identifier_(std::move(identifier)) {}

std::string FakeApplication::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

std::string FakeApplication::identifier() const {
    std::lock_guard lock(mutex_);
    return identifier_;
}

bool FakeApplication::isSelf() const {
    std::lock_guard lock(mutex_);
    return isSelf_;
}

bool FakeApplication::exists() const {
    std::lock_guard lock(mutex_);
    return exists_;
}

std::optional<Icon> FakeApplication::icon() const {
    std::lock_guard lock(mutex_);
    // An application that no longer exists has no icon, whatever setIcon gave.
    if (!exists_) return std::nullopt;
    return icon_;
}

bool FakeApplication::activate() {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // Every call counts, even for an application that no longer exists; the hook is copied
        // under the lock and run after it, so it may call this application's setters.
        ++activateCalls_;
        if (!exists_) return false;
        hook = onActivate_;
    }
    if (hook) hook();
    return true;
}

bool FakeApplication::waitForFocus(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    // Returns at once: the timeout is only recorded, and the answer depends on exists and
    // takesFocus alone.
    lastFocusTimeout_ = timeout;
    return exists_ && takesFocus_;
}

PasteChord FakeApplication::pasteChord() const {
    std::lock_guard lock(mutex_);
    return chord_;
}

void FakeApplication::setExists(bool exists) {
    std::lock_guard lock(mutex_);
    exists_ = exists;
}

void FakeApplication::setIcon(std::optional<Icon> icon) {
    std::lock_guard lock(mutex_);
    icon_ = std::move(icon);
}

void FakeApplication::setPasteChord(PasteChord chord) {
    std::lock_guard lock(mutex_);
    chord_ = chord;
}

void FakeApplication::setTakesFocus(bool takesFocus) {
    std::lock_guard lock(mutex_);
    takesFocus_ = takesFocus;
}

void FakeApplication::setOnActivate(std::function<void()> onActivate) {
    std::lock_guard lock(mutex_);
    onActivate_ = std::move(onActivate);
}

int FakeApplication::activateCalls() const {
    std::lock_guard lock(mutex_);
    return activateCalls_;
}

std::chrono::milliseconds FakeApplication::lastFocusTimeout() const {
    std::lock_guard lock(mutex_);
    return lastFocusTimeout_;
}

std::shared_ptr<Application> FakeWorkspace::frontmostApplication() {
    std::lock_guard lock(mutex_);
    // May be nullptr when the test put no application in front.
    return frontmost_;
}

Point FakeWorkspace::mouseLocation() {
    std::lock_guard lock(mutex_);
    return mouse_;
}

void FakeWorkspace::setFrontmost(std::shared_ptr<Application> application) {
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(application);
}

void FakeWorkspace::setMouseLocation(Point location) {
    std::lock_guard lock(mutex_);
    mouse_ = location;
}

// The trust fake uses atomics instead of a mutex, since each member is a single value; each query
// counts its call.
bool FakeTrust::isTrusted() {
    ++checks_;
    return trusted_;
}

bool FakeTrust::isTrustedWithPrompt() {
    // Shows no prompt: it counts the call and answers the same flag as isTrusted.
    ++prompts_;
    return trusted_;
}

bool FakeTrust::openSettings() {
    // Counts every call and answers what setOpenSettingsResult set, false by default.
    ++settingsOpens_;
    return openSettingsResult_;
}

void FakeTrust::setTrusted(bool trusted) {
    trusted_ = trusted;
}
void FakeTrust::setOpenSettingsResult(bool result) {
    openSettingsResult_ = result;
}
int FakeTrust::checks() const {
    return checks_;
}
int FakeTrust::prompts() const {
    return prompts_;
}
int FakeTrust::settingsOpens() const {
    return settingsOpens_;
}

}  // namespace platform::fake
