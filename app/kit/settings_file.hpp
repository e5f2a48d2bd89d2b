// The application's one settings file: INI in the user's configuration folder
// (MorvantellixApp/settings.ini). Every key it holds is named here, once. The features reach the
// keys through the typed accessors of SettingsManager and AccountSettings, never by name; stored
// files rely on these names and on the accessors' value formats.
#pragma once

#include <QSettings>

#include "kit/settings_manager.hpp"

namespace mvapp {

namespace settingsKey {
// SettingsManager's: the editor's choices, the last-sync time, the hosted backend.
inline constexpr char showDescription[] = "showDescription";
inline constexpr char showDocumentation[] = "showDocumentation";
inline constexpr char sortByLastUsed[] = "sortByLastUsed";
inline constexpr char lastSync[] = "lastSync";
inline constexpr char backendURL[] = "backendURL";
inline constexpr char backendAnonKey[] = "backendAnonKey";
// AccountSettings': the signed-in user and its login flags, the device-user cache.
inline constexpr char currentUserData[] = "current_user_data";
inline constexpr char userEmail[] = "user_email";
inline constexpr char loginMethod[] = "login_method";
inline constexpr char isLoggedIn[] = "is_logged_in";
inline constexpr char cachedUserData[] = "cached_user_data";
}  // namespace settingsKey

// The file itself, for the accessors (and for tests that look at what is stored).
inline QSettings settingsFile() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsManager::kOrganization,
                     SettingsManager::kApplication);
}

}  // namespace mvapp
