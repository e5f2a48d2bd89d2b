// The keychain on the Secret Service of the session bus (GNOME Keyring, KWallet's bridge,
// KeePassXC), through libsecret. Items carry the attributes "service" and "account" and live in
// the default collection. There is no fallback: without a Secret Service every call reports
// `unavailable`.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "keychain.hpp"

namespace platform::secret {

// The longest any one keychain call holds its caller: an unlock prompt nobody answers, or a
// Secret Service that does not answer, ends the call as `timedOut` then. Long enough to type a
// password into the prompt, short enough that a waiting synchronisation reports within a minute.
inline constexpr std::chrono::milliseconds kCallBound = std::chrono::seconds(45);

// `callBound`: the wait of every call of this keychain (tests shorten it).
std::shared_ptr<Keychain> makeKeychain(std::string service,
                                       std::chrono::milliseconds callBound = kCallBound);

}  // namespace platform::secret
