/*
 * Keeps keychain items in memory, keyed by account, behind one mutex, and lets a test make them
 * fail. setOutage makes store, read and remove answer one status for every account, and contains
 * for any status but locked. failStore and failRemove affect only the named account. peek, put and
 * erase bypass every failure, so a test can set up or inspect the items directly.
 */
#include "platform/fake_keychain.hpp"

namespace platform::fake {
namespace {

// Makes `account` fail with `status` in `failures`, or succeed again when there is none.
void setFailure(std::map<std::string, KeychainStatus>& failures, const std::string& account,
                std::optional<KeychainStatus> status) {
    // nullopt clears the account's failure; clearing an account with none does nothing.
    if (status) {
        failures[account] = *status;
    } else {
        failures.erase(account);
    }
}

}  // namespace

KeychainStatus FakeKeychain::store(const std::string& account, const std::string& value) {
    std::lock_guard lock(mutex_);
    // A whole outage is checked before the per-account failure, and a failing store leaves the old
    // value in place.
    if (outage_) return *outage_;
    if (auto it = storeFailures_.find(account); it != storeFailures_.end()) return it->second;
    items_[account] = value;
    return KeychainStatus::ok;
}

// mayAskUser is ignored; a missing item is notFound with an empty value.
KeychainRead FakeKeychain::read(const std::string& account, bool /*mayAskUser*/) {
    std::lock_guard lock(mutex_);
    if (outage_) return {*outage_, {}};
    auto it = items_.find(account);
    if (it == items_.end()) return {KeychainStatus::notFound, {}};
    return {KeychainStatus::ok, it->second};
}

KeychainStatus FakeKeychain::contains(const std::string& account) {
    std::lock_guard lock(mutex_);
    // A locked collection still shows which items exist.
    if (outage_ && *outage_ != KeychainStatus::locked) return *outage_;
    return items_.contains(account) ? KeychainStatus::ok : KeychainStatus::notFound;
}

KeychainStatus FakeKeychain::remove(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (outage_) return *outage_;
    if (auto it = removeFailures_.find(account); it != removeFailures_.end()) return it->second;
    // erase returns how many items it removed, 0 or 1, which picks ok or notFound.
    return items_.erase(account) ? KeychainStatus::ok : KeychainStatus::notFound;
}

void FakeKeychain::setOutage(std::optional<KeychainStatus> status) {
    std::lock_guard lock(mutex_);
    outage_ = status;
}

void FakeKeychain::failStore(const std::string& account, std::optional<KeychainStatus> status) {
    std::lock_guard lock(mutex_);
    setFailure(storeFailures_, account, status);
}

void FakeKeychain::failRemove(const std::string& account, std::optional<KeychainStatus> status) {
    std::lock_guard lock(mutex_);
    setFailure(removeFailures_, account, status);
}

std::optional<std::string> FakeKeychain::peek(const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(account);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void FakeKeychain::put(const std::string& account, const std::string& value) {
    std::lock_guard lock(mutex_);
    items_[account] = value;
}

void FakeKeychain::erase(const std::string& account) {
    std::lock_guard lock(mutex_);
    items_.erase(account);
}

bool FakeKeychain::empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
}

}  // namespace platform::fake
