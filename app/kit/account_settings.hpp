// AccountSettings: the account's keys in the application's settings file, beside
// SettingsManager's: the signed-in user and its login flags (UserDataManager), the device-user
// cache (UserService), and the last-sync time that the sign-out forgets. The tokens are never
// here: they live in the keychain. One object is one open store, so the writes of a sign-in or a
// sign-out reach the disk together, at commit().
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <optional>

namespace mvapp {

class AccountSettings {
  public:
    AccountSettings();

    // The signed-in user as JSON; none when absent.
    std::optional<QByteArray> currentUserData() const;
    void setCurrentUserData(const QByteArray& json);
    void setUserEmail(const QString& email);
    void setLoginMethod(const QString& method);
    void setIsLoggedIn(bool value);
    // Removes the user and the login flags: its JSON, e-mail, login method and flag, in this order.
    void removeLogin();

    // The device user as JSON; none when absent.
    std::optional<QByteArray> cachedUserData() const;
    void setCachedUserData(const QByteArray& json);
    void removeCachedUserData();

    void removeLastSync();

    // Writes what changed to disk; false when the file cannot be written.
    bool commit();

  private:
    QSettings file_;
};

}  // namespace mvapp
