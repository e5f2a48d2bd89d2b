/*
 * Keeps the user's display and sync preferences in a per-user INI store and turns the stored last
 * sync time into a relative phrase. Each getter and setter opens its own QSettings through
 * store(), so no settings object outlives a call and the shared instance holds no state of its
 * own. Each write or removal is synced before the call returns. lastSyncText reads the stored
 * seconds, makes a UTC time from them and hands it to relativeDatePhrase.
 */
#include "bridge/settings_manager.hpp"

#include <QSettings>
#include <QTimeZone>
#include <cmath>

namespace mvapp {
namespace {

// Built from the same format, scope, organization and application on each call, so every read and
// write reaches the same INI file.
QSettings store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsManager::kOrganization,
                     SettingsManager::kApplication);
}

bool readBool(const char* key, bool fallback) {
    return store().value(key, fallback).toBool();
}
void writeValue(const char* key, const QVariant& value) {
    auto s = store();
    s.setValue(key, value);
    // Flushes the value to the file before the temporary QSettings goes away, so a later store()
    // reads it back.
    s.sync();
}

}  // namespace

SettingsManager& SettingsManager::shared() {
    static SettingsManager instance;
    return instance;
}

bool SettingsManager::showDescription() const {
    return readBool("showDescription", true);
}
void SettingsManager::setShowDescription(bool v) {
    writeValue("showDescription", v);
}
bool SettingsManager::showDocumentation() const {
    return readBool("showDocumentation", true);
}
void SettingsManager::setShowDocumentation(bool v) {
    writeValue("showDocumentation", v);
}
bool SettingsManager::sortByLastUsed() const {
    return readBool("sortByLastUsed", true);
}
void SettingsManager::setSortByLastUsed(bool v) {
    writeValue("sortByLastUsed", v);
}
double SettingsManager::lastSync() const {
    return store().value("lastSync", 0.0).toDouble();
}
void SettingsManager::setLastSync(double seconds) {
    writeValue("lastSync", seconds);
}

void SettingsManager::removeLastSync() {
    auto s = store();
    s.remove("lastSync");
    s.sync();
}

QString SettingsManager::backendURL() const {
    return store().value("backendURL").toString();
}
QString SettingsManager::backendAnonKey() const {
    return store().value("backendAnonKey").toString();
}

QString SettingsManager::lastSyncText() const {
    return lastSyncText(QDateTime::currentDateTimeUtc());
}

QString SettingsManager::lastSyncText(const QDateTime& now) const {
    const double seconds = lastSync();
    // Written as a negated comparison so zero, negative values and NaN all give "Never".
    if (!(seconds > 0)) return QStringLiteral("Never");
    // Seconds become rounded milliseconds: 1.2345 gives 1235 ms.
    const auto date = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
    return relativeDatePhrase(date, now);
}

QString relativeDatePhrase(const QDateTime& date, const QDateTime& now) {
    // secsTo counts from now to date, so a past date gives a negative delta and the phrase ends in
    // "ago".
    const qint64 delta = now.secsTo(date);  // > 0: in the future
    const qint64 magnitude = delta < 0 ? -delta : delta;
    struct Unit {
        qint64 seconds;
        const char* name;
    };
    static constexpr Unit units[] = {
        {365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"}, {86400, "day"},
        {3600, "hour"},        {60, "minute"},        {1, "second"}};
    if (magnitude == 0) return QStringLiteral("in 0 seconds");
    // Units are tried from largest to smallest and the first one that fits wins, with the count
    // truncated: 90061 seconds gives "1 day" and 120 gives "2 minutes".
    for (const auto& unit : units) {
        if (magnitude >= unit.seconds) {
            const qint64 count = magnitude / unit.seconds;
            QString phrase = QStringLiteral("%1 %2%3")
                                 .arg(count)
                                 .arg(QString::fromLatin1(unit.name))
                                 .arg(count == 1 ? QString() : QStringLiteral("s"));
            return delta < 0 ? phrase + QStringLiteral(" ago") : QStringLiteral("in ") + phrase;
        }
    }
    // Reached only if no unit fits, which the one-second unit rules out for any nonzero magnitude.
    return QString();
}

}  // namespace mvapp
