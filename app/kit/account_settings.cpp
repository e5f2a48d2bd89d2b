/*
 * Each accessor maps one key onto the single QSettings store opened at construction. Reads go
 * through bytes(), which turns a missing key into nullopt. Writes and removals stay in the store
 * until commit() flushes them and reports the store's status.
 */
#include "kit/account_settings.hpp"

#include "kit/settings_file.hpp"

namespace mvapp {
namespace {

std::optional<QByteArray> bytes(const QSettings& file, const char* key) {
    const QVariant stored = file.value(key);
    // An invalid QVariant means the key is absent. A stored empty array is still valid, so callers
    // can tell an empty value from none.
    if (!stored.isValid()) return std::nullopt;
    return stored.toByteArray();
}

}  // namespace

AccountSettings::AccountSettings() : file_(settingsFile()) {}

std::optional<QByteArray> AccountSettings::currentUserData() const {
    return bytes(file_, settingsKey::currentUserData);
}
void AccountSettings::setCurrentUserData(const QByteArray& json) {
    file_.setValue(settingsKey::currentUserData, json);
}
void AccountSettings::setUserEmail(const QString& email) {
    file_.setValue(settingsKey::userEmail, email);
}
void AccountSettings::setLoginMethod(const QString& method) {
    file_.setValue(settingsKey::loginMethod, method);
}
void AccountSettings::setIsLoggedIn(bool value) {
    file_.setValue(settingsKey::isLoggedIn, value);
}
void AccountSettings::removeLogin() {
    for (const char* key : {settingsKey::currentUserData, settingsKey::userEmail,
                            settingsKey::loginMethod, settingsKey::isLoggedIn}) {
        file_.remove(key);
    }
}

std::optional<QByteArray> AccountSettings::cachedUserData() const {
    return bytes(file_, settingsKey::cachedUserData);
}
void AccountSettings::setCachedUserData(const QByteArray& json) {
    file_.setValue(settingsKey::cachedUserData, json);
}
void AccountSettings::removeCachedUserData() {
    file_.remove(settingsKey::cachedUserData);
}

void AccountSettings::removeLastSync() {
    file_.remove(settingsKey::lastSync);
}

bool AccountSettings::commit() {
    // sync() writes pending changes and rereads the file. status() then reflects that write, so
    // commit() answers false when it failed.
    file_.sync();
    return file_.status() == QSettings::NoError;
}

}  // namespace mvapp
