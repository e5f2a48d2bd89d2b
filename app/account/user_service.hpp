// UserService: the local copy of the device user (the device's row in the backend's users table),
// cached in the settings under "cached_user_data". The first time a copy is needed the core
// creates the row; afterwards the copy is refreshed from the backend. The asynchronous operations
// run on the hand-off's blocking pool and hand their result to the main thread.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "account/account_records.hpp"
#include "kit/settings_file.hpp"

namespace mvapp {

enum class UserServiceError {
    coreCallFailed,  // the core function returned no string
    invalidJSON,     // a text cannot go to the core as a UTF-8 C string, or came back ill-formed
    decodingFailed,  // declared, never raised (the decoder's own error is passed on)
    noCachedUser,    // declared, never raised
};

// A device user, or why there is none: a service error, or else the decoder's message.
struct UserResult {
    std::optional<DefaultUser> user;
    std::optional<UserServiceError> error;
    std::string decoderError;
    bool ok() const { return user.has_value(); }
};

// The cached device user's id, or the empty id when none is cached.
std::string cachedDeviceUserId();

class UserService {
  public:
    static UserService& shared();
    // The cache's key in the settings file (read and written through AccountSettings).
    static constexpr const char* userDefaultsKey = settingsKey::cachedUserData;

    // Refreshes the cached copy, or creates the device's row when none is cached. `done` runs on
    // the main thread, and only while `context` lives (it may be null: no result wanted).
    void getOrCreateUser(QObject* context, std::function<void(UserResult)> done);
    // Reads the device's row for the cached copy `user` and caches it.
    void fetchUser(DefaultUser user, QObject* context, std::function<void(UserResult)> done);

    // The same, on the calling thread (the workers run these).
    UserResult getOrCreateUserNow();
    UserResult fetchUserNow(const DefaultUser& user);

    // The cached copy; none when absent or unreadable (silently).
    std::optional<DefaultUser> loadCachedUser() const;
    void saveCachedUser(const DefaultUser& user) const;
    UserResult decodeUser(const std::string& text) const;

  private:
    UserService() = default;
};

}  // namespace mvapp
