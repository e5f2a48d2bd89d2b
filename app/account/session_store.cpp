#include "account/session_store.hpp"

#include <mutex>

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

StoredToken readToken(const char* account, bool mayAskUser) {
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
    const bool stored = replaceTokens(accessToken, refreshToken);
    // Half a session is no session: a failed write leaves neither item behind.
    if (!stored) removeTokens();
    return stored;
}

bool TokenManager::replaceTokens(const std::string& accessToken, const std::string& refreshToken) {
    auto keychain = AuthKeychainManager::shared().keychain();
    return keychain->store(accessTokenAccount, accessToken) == KeychainStatus::ok &&
           keychain->store(refreshTokenAccount, refreshToken) == KeychainStatus::ok;
}

void TokenManager::removeTokens() {
    auto& keychains = AuthKeychainManager::shared();
    keychains.deleteItem(accessTokenAccount);
    keychains.deleteItem(refreshTokenAccount);
}

bool TokenManager::hasTokens() {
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
