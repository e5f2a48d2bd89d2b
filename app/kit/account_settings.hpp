// The account's keys live in the application's one settings store, beside SettingsManager's.
#pragma once

#include <QSettings>

#include "kit/settings_manager.hpp"

namespace mvapp {

inline QSettings accountSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsManager::kOrganization,
                     SettingsManager::kApplication);
}

}  // namespace mvapp
