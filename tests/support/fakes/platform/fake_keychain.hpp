// The in-memory keychain for logic tests: a map per account, with scriptable refusals.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/keychain.hpp"

namespace platform::fake {

class FakeKeychain : public Keychain {
  public:
    KeychainStatus store(const std::string& account, const std::string& value) override;
    KeychainRead read(const std::string& account, bool mayAskUser) override;
    KeychainStatus contains(const std::string& account) override;
    KeychainStatus remove(const std::string& account) override;

    // --- scripting ---
    // Every call answers `status` until cleared with nullopt: unavailable (no Secret Service),
    // locked (a locked collection whose unlock prompt is dismissed; contains() still sees the
    // items), timedOut (no answer within the bound).
    void setOutage(std::optional<KeychainStatus> status);
    // Stores of the account fail with `status` (nullopt: they work again).
    void failStore(const std::string& account, std::optional<KeychainStatus> status);
    // Deletions of the account fail with `status`.
    void failRemove(const std::string& account, std::optional<KeychainStatus> status);
    // Direct access, bypassing the scripted refusals.
    std::optional<std::string> peek(const std::string& account) const;
    void put(const std::string& account, const std::string& value);
    void erase(const std::string& account);
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> items_;
    std::optional<KeychainStatus> outage_;
    std::map<std::string, KeychainStatus> storeFailures_;
    std::map<std::string, KeychainStatus> removeFailures_;
};

}  // namespace platform::fake
