// The keychain: small secrets kept by the desktop for one service, one value per account name.
// The real one is the Secret Service (secret.hpp); tests/support holds its in-memory twin.
#pragma once

#include <string>

namespace platform {

// `notFound` is the only answer that says the item does not exist; every status after it means
// the keychain could not say (the item may well be there).
enum class KeychainStatus {
    ok,           // done (a read found the item)
    notFound,     // no item of that service and account
    unavailable,  // no keychain reachable (no Secret Service on the session bus)
    locked,       // the collection is locked and was not unlocked (prompt dismissed or impossible)
    failed,       // any other refusal or error
    timedOut,     // no answer within the keychain's bound (an unlock prompt nobody answers)
};

struct KeychainRead {
    KeychainStatus status = KeychainStatus::failed;
    std::string value;  // the stored bytes, when status is ok
};

// Every call blocks the calling thread until the keychain answered, or at most for the
// implementation's bound; implementations are safe to use from any thread. Writes, removals and
// reads that may ask the user run in the order they were made, so they may wait behind one whose
// unlock prompt is still up; look-ups (`contains`, a read that may not ask) do not wait behind
// them. Nothing here prints a value.
class Keychain {
  public:
    virtual ~Keychain() = default;
    // Stores `value` for the account, replacing an item that exists.
    virtual KeychainStatus store(const std::string& account, const std::string& value) = 0;
    // Reads the account's value. With `mayAskUser` the keychain may ask the user to unlock a
    // locked collection (and wait for the answer); without, a locked item reads as `locked`.
    virtual KeychainRead read(const std::string& account, bool mayAskUser) = 0;
    // Whether an item exists for the account, without unlocking anything (never asks the user).
    virtual KeychainStatus contains(const std::string& account) = 0;
    // Deletes the account's item: ok when deleted, notFound when there was none.
    virtual KeychainStatus remove(const std::string& account) = 0;
};

}  // namespace platform
