// The keychain on the Secret Service of the session bus (GNOME Keyring, KWallet's bridge,
// KeePassXC), through libsecret. Items carry the attributes "service" and "account" and live in
// the default collection. There is no fallback: without a Secret Service every call reports
// `unavailable`.
#pragma once

#include <memory>
#include <string>

#include "keychain.hpp"

namespace platform::secret {

std::shared_ptr<Keychain> makeKeychain(std::string service);

}  // namespace platform::secret
