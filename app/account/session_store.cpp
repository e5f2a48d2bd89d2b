#include "account/session_store.hpp"

#include <mutex>
#include <optional>
#include <string_view>

#include "base/diag.hpp"
#include "kit/account_settings.hpp"
#include "platform/secret.hpp"

namespace mvapp {
namespace {

using platform::KeychainStatus;

std::mutex& keychainMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<platform::Keychain>& keychainSlot() {
    static std::shared_ptr<platform::Keychain> keychain;
    return keychain;
}

// ---- a renewed pair the keychain has not taken yet ----

struct TokenPair {
    std::string access;
    std::string refresh;
    bool operator==(const TokenPair&) const = default;
};

std::mutex& renewedMutex() {
    static std::mutex m;
    return m;
}
std::optional<TokenPair>& renewedSlot() {
    static std::optional<TokenPair> pair;
    return pair;
}

std::optional<TokenPair> renewedPair() {
    std::lock_guard lock(renewedMutex());
    return renewedSlot();
}

void keepRenewed(TokenPair pair) {
    std::lock_guard lock(renewedMutex());
    renewedSlot() = std::move(pair);
}

void forgetRenewed() {
    std::lock_guard lock(renewedMutex());
    renewedSlot().reset();
}

bool isKept(const TokenPair& pair) {
    return renewedPair() == pair;
}

// Writes `pair`, the refresh token first: a failure after it leaves the new refresh token beside
// the old access token, which the backend refuses and the refresh token renews. Stops when the
// pair is no longer kept (signed out, or renewed again meanwhile); forgets it once stored.
bool storeKept(const TokenPair& pair) {
    auto keychain = AuthKeychainManager::shared().keychain();
    if (!isKept(pair)) return false;
    if (keychain->store(TokenManager::refreshTokenAccount, pair.refresh) != KeychainStatus::ok) {
        return false;
    }
    if (!isKept(pair)) return false;
    if (keychain->store(TokenManager::accessTokenAccount, pair.access) != KeychainStatus::ok) {
        return false;
    }
    std::lock_guard lock(renewedMutex());
    if (renewedSlot() == pair) renewedSlot().reset();
    return true;
}

StoredToken readToken(const char* account, bool mayAskUser) {
    if (auto kept = renewedPair()) {
        const bool access = std::string_view(account) == TokenManager::accessTokenAccount;
        return {StoredToken::State::present, access ? kept->access : kept->refresh};
    }
    auto keychain = AuthKeychainManager::shared().keychain();
    auto read = keychain->read(account, mayAskUser);
    switch (read.status) {
        case KeychainStatus::ok:
            return {StoredToken::State::present, std::move(read.value)};
        case KeychainStatus::notFound:
            return {StoredToken::State::missing, {}};
        default:
            return {StoredToken::State::unreadable, {}};
    }
}

}  // namespace

// ---- AuthKeychainManager ----

AuthKeychainManager& AuthKeychainManager::shared() {
    static AuthKeychainManager instance;
    return instance;
}

std::shared_ptr<platform::Keychain> AuthKeychainManager::keychain() const {
    std::lock_guard lock(keychainMutex());
    auto& slot = keychainSlot();
    if (!slot) slot = platform::secret::makeKeychain(service);
    return slot;
}

void AuthKeychainManager::useKeychain(std::shared_ptr<platform::Keychain> keychain) {
    std::lock_guard lock(keychainMutex());
    keychainSlot() = std::move(keychain);
    forgetRenewed();
}

bool AuthKeychainManager::deleteItem(const std::string& account) {
    const auto status = keychain()->remove(account);
    return status == KeychainStatus::ok || status == KeychainStatus::notFound;
}

// ---- TokenManager ----

TokenManager& TokenManager::shared() {
    static TokenManager instance;
    return instance;
}

bool TokenManager::saveTokens(const std::string& accessToken, const std::string& refreshToken) {
    forgetRenewed();
    auto keychain = AuthKeychainManager::shared().keychain();
    const bool stored = keychain->store(refreshTokenAccount, refreshToken) == KeychainStatus::ok &&
                        keychain->store(accessTokenAccount, accessToken) == KeychainStatus::ok;
    // Half a session is no session: a failed write leaves neither item behind.
    if (!stored) removeTokens();
    return stored;
}

bool TokenManager::replaceTokens(const std::string& accessToken, const std::string& refreshToken) {
    TokenPair pair{accessToken, refreshToken};
    keepRenewed(pair);
    return storeKept(pair);
}

bool TokenManager::storeRenewedTokens() {
    const auto kept = renewedPair();
    return !kept || storeKept(*kept);
}

void TokenManager::forgetRenewedTokens() {
    forgetRenewed();
}

void TokenManager::removeTokens() {
    forgetRenewed();
    auto& keychains = AuthKeychainManager::shared();
    keychains.deleteItem(accessTokenAccount);
    keychains.deleteItem(refreshTokenAccount);
}

bool TokenManager::hasTokens() {
    if (renewedPair()) return true;
    auto keychain = AuthKeychainManager::shared().keychain();
    return keychain->contains(accessTokenAccount) == KeychainStatus::ok &&
           keychain->contains(refreshTokenAccount) == KeychainStatus::ok;
}

StoredToken TokenManager::accessToken(bool mayAskUser) {
    return readToken(accessTokenAccount, mayAskUser);
}

StoredToken TokenManager::refreshToken(bool mayAskUser) {
    return readToken(refreshTokenAccount, mayAskUser);
}

// ---- UserDataManager ----

UserDataManager& UserDataManager::shared() {
    static UserDataManager instance;
    return instance;
}

namespace {

// The user and its e-mail. The writer replaces what is not UTF-8 instead of failing, so encoding
// always succeeds.
void writeUser(AccountSettings& settings, const User& user) {
    settings.setCurrentUserData(QByteArray::fromStdString(encode(user)));
    settings.setUserEmail(QString::fromStdString(user.email));
}

// Writes the store to disk; false (with the line) when it could not be written.
bool commit(AccountSettings& settings) {
    if (settings.commit()) return true;
    mv::print_line("Failed to save user: the settings file cannot be written");
    return false;
}

}  // namespace

bool UserDataManager::saveUser(const User& user) {
    AccountSettings settings;
    writeUser(settings, user);
    return commit(settings);
}

std::optional<User> UserDataManager::loadUser() {
    const auto stored = AccountSettings().currentUserData();
    if (!stored) return std::nullopt;
    auto decoded = decodeUserRecord(stored->toStdString());
    if (!decoded) {
        mv::print_line("Failed to load user: " + decoded.error);
        return std::nullopt;
    }
    return decoded.value;
}

bool UserDataManager::saveLogin(const User& user, const std::string& method) {
    // One store and one write to disk for the whole session (each write waits for the disk).
    AccountSettings settings;
    settings.setUserEmail(QString::fromStdString(user.email));
    settings.setLoginMethod(QString::fromStdString(method));
    settings.setIsLoggedIn(true);
    writeUser(settings, user);
    if (commit(settings)) return true;
    settings.removeLogin();
    return false;
}

void UserDataManager::logout() {
    TokenManager::shared().forgetRenewedTokens();
    auto& keychains = AuthKeychainManager::shared();
    // The refresh token goes only when the access token could be deleted.
    if (keychains.deleteItem(TokenManager::accessTokenAccount)) {
        keychains.deleteItem(TokenManager::refreshTokenAccount);
    }
    AccountSettings settings;
    settings.removeLogin();
    settings.removeCachedUserData();
    settings.removeLastSync();
    settings.setIsLoggedIn(false);
    settings.commit();
}

}  // namespace mvapp
