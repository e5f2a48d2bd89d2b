// Where a sign-in is remembered across restarts: the two tokens in the keychain (TokenManager,
// AuthKeychainManager), the signed-in user and the login flags in the settings
// (UserDataManager), which also carries out the whole local sign-out. Each has one shared
// instance; all are safe to use from any thread.
//
// A pair renewed by the backend is the session from the moment it arrives, stored or not: the
// backend has spent the refresh token it replaces. One the keychain could not take yet is kept
// in this process's memory (never in a file) and read in place of the stored items until a later
// write stores it; signing out forgets it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "account/account_records.hpp"
#include "kit/settings_file.hpp"
#include "platform/keychain.hpp"

namespace mvapp {

class AuthKeychainManager {
  public:
    static AuthKeychainManager& shared();
    static constexpr const char* service = "com.quobrant.morvantellix.auth";

    // The keychain the session items live in: the Secret Service unless replaced (tests).
    std::shared_ptr<platform::Keychain> keychain() const;
    // Replacing it also forgets a renewed pair kept for the one before.
    void useKeychain(std::shared_ptr<platform::Keychain> keychain);

    // Deletes the item of the account: true when it is gone (deleted, or there was none).
    bool deleteItem(const std::string& account);

  private:
    AuthKeychainManager() = default;
};

// A token as read from the keychain. `missing`: there is no such item. `unreadable`: the keychain
// could not say (locked and not unlocked, no Secret Service, no answer in time); the item may
// well be there.
struct StoredToken {
    enum class State { present, missing, unreadable };
    State state = State::unreadable;
    std::string value;  // when present

    bool present() const { return state == State::present; }
    bool unreadable() const { return state == State::unreadable; }
};

class TokenManager {
  public:
    static TokenManager& shared();
    static constexpr const char* accessTokenAccount = "access_token";
    static constexpr const char* refreshTokenAccount = "refresh_token";

    // A new sign-in's pair: writes both items; false when either could not be stored (then
    // neither is kept, nor any renewed pair of an earlier session).
    bool saveTokens(const std::string& accessToken, const std::string& refreshToken);
    // A pair the backend renewed: it is the session from now on. Writes both items over the
    // stored ones, the refresh token first (so no failure leaves the spent refresh token beside
    // the new access token); true when both were written. Otherwise the pair is kept in memory
    // until storeRenewedTokens() stores it, and whatever the keychain still holds stays (a
    // session is never removed for a keychain failure).
    bool replaceTokens(const std::string& accessToken, const std::string& refreshToken);
    // Writes a kept renewed pair again; true when none is left kept (off the main thread).
    bool storeRenewedTokens();
    // Forgets a kept renewed pair (part of signing out).
    void forgetRenewedTokens();
    // Deletes both items, each whatever the other's outcome, and forgets a kept pair.
    void removeTokens();
    // True when both items exist (any value counts), or a renewed pair is kept. Never asks the
    // user to unlock anything.
    bool hasTokens();
    // The session's tokens: a kept renewed pair's, else the stored ones. `mayAskUser` false: a
    // locked keychain reads as unreadable instead of putting up an unlock prompt (for the main
    // thread). Reading never writes.
    StoredToken accessToken(bool mayAskUser = true);
    StoredToken refreshToken(bool mayAskUser = true);

  private:
    TokenManager() = default;
};

class UserDataManager {
  public:
    static UserDataManager& shared();
    // Its keys in the settings file (read and written through AccountSettings).
    static constexpr const char* userKey = settingsKey::currentUserData;
    static constexpr const char* userEmailKey = settingsKey::userEmail;
    static constexpr const char* isLoggedInKey = settingsKey::isLoggedIn;
    static constexpr const char* loginMethodKey = settingsKey::loginMethod;
    static constexpr const char* userDefaultsKey = settingsKey::cachedUserData;

    bool saveUser(const User& user);
    // The stored user; none when absent (silently) or unreadable (with a line).
    std::optional<User> loadUser();
    // The login flags and the user, written together; false (leaving none of them) when the
    // settings cannot be written.
    bool saveLogin(const User& user, const std::string& method);
    // The local sign-out: tokens, stored user, login flags, device-user cache, last-sync time.
    // Its caller (the main thread too) waits for the keychain's removals, which queue behind any
    // keychain call stuck on an unlock prompt nobody answers: the access token's removal then
    // ends undone after the keychain's bound (45 s) and runs once the prompt is answered, and the
    // refresh token, removed only after it, stays. The settings are cleared either way.
    void logout();

  private:
    UserDataManager() = default;
};

}  // namespace mvapp
