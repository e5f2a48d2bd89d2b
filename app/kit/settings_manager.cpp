/*
 * Each setting is read from or written to a freshly opened settings file, and each write is synced
 * at once. The stored last-sync seconds become a relative English phrase through
 * relativeDatePhrase, which counts whole calendar months first and uses fixed-length units below a
 * month.
 */
#include "kit/settings_manager.hpp"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "kit/settings_file.hpp"

namespace mvapp {
namespace {

// A missing key gives the fallback; the three editor choices all fall back to true.
bool readBool(const char* key, bool fallback) {
    return settingsFile().value(key, fallback).toBool();
}
// Synced right away so that the next read, through another settings object, sees the value.
void writeValue(const char* key, const QVariant& value) {
    auto s = settingsFile();
    s.setValue(key, value);
    s.sync();
}

}  // namespace

// A function-local static: made once, on the first call, and kept for the program's life.
SettingsManager& SettingsManager::shared() {
    static SettingsManager instance;
    return instance;
}

bool SettingsManager::showDescription() const {
    return readBool(settingsKey::showDescription, true);
}
void SettingsManager::setShowDescription(bool v) {
    writeValue(settingsKey::showDescription, v);
}
bool SettingsManager::showDocumentation() const {
    return readBool(settingsKey::showDocumentation, true);
}
void SettingsManager::setShowDocumentation(bool v) {
    writeValue(settingsKey::showDocumentation, v);
}
bool SettingsManager::sortByLastUsed() const {
    return readBool(settingsKey::sortByLastUsed, true);
}
void SettingsManager::setSortByLastUsed(bool v) {
    writeValue(settingsKey::sortByLastUsed, v);
}
double SettingsManager::lastSync() const {
    return settingsFile().value(settingsKey::lastSync, 0.0).toDouble();
}
void SettingsManager::setLastSync(double seconds) {
    writeValue(settingsKey::lastSync, seconds);
}

void SettingsManager::removeLastSync() {
    auto s = settingsFile();
    s.remove(settingsKey::lastSync);
    s.sync();
}

QString SettingsManager::backendURL() const {
    return settingsFile().value(settingsKey::backendURL).toString();
}
QString SettingsManager::backendAnonKey() const {
    return settingsFile().value(settingsKey::backendAnonKey).toString();
}

QString SettingsManager::lastSyncText() const {
    return lastSyncText(QDateTime::currentDateTimeUtc());
}

QString SettingsManager::lastSyncText(const QDateTime& now) const {
    const double seconds = lastSync();
    // Zero, negative and unreadable values mean "never synchronised"; a time past the calendar's
    // reach is shown as its last day.
    if (!(seconds > 0) || std::isinf(seconds)) return QStringLiteral("Never");
    constexpr double kLatest = 253402300799.0;  // 9999-12-31 23:59:59 UTC
    // Seconds to whole milliseconds, rounded: 2.5 becomes 2500, and a value past kLatest is
    // clamped to it first.
    const auto date = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(std::min(seconds, kLatest) * 1000.0)), Qt::UTC);
    return relativeDatePhrase(date, now);
}

namespace {

// Whole calendar months from `from` to `to` (from <= to), in UTC.
qint64 wholeMonths(const QDateTime& from, const QDateTime& to) {
    const QDate a = from.date(), b = to.date();
    // A first guess from the calendar fields, lowered while adding it to `from` overshoots `to`:
    // from the 31st of a month to the 1st two months later, it starts at 2 and settles on 1.
    qint64 months = (qint64(b.year()) - a.year()) * 12 + (b.month() - a.month());
    while (months > 0 && from.addMonths(static_cast<int>(months)) > to) --months;
    return months;
}

// Count, unit and a plural s unless the count is 1: (1, day, past) gives "1 day ago", (3, hour,
// future) gives "in 3 hours".
QString phrase(qint64 count, const char* unit, bool future) {
    QString text = QStringLiteral("%1 %2%3")
                       .arg(count)
                       .arg(QString::fromLatin1(unit))
                       .arg(count == 1 ? QString() : QStringLiteral("s"));
    return future ? QStringLiteral("in ") + text : text + QStringLiteral(" ago");
}

}  // namespace

QString relativeDatePhrase(const QDateTime& date, const QDateTime& now) {
    // Both in UTC, so months are counted on UTC dates; `from` and `to` are ordered so that every
    // count is non-negative.
    const QDateTime a = now.toUTC(), b = date.toUTC();
    const bool future = b > a;
    const QDateTime& from = future ? a : b;
    const QDateTime& to = future ? b : a;
    // The largest calendar unit of which at least one whole fits, as English phrases with
    // full unit names; a moment within the same second reads "in 0 seconds".
    const qint64 months = wholeMonths(from, to);
    if (months >= 12) return phrase(months / 12, "year", future);
    if (months >= 1) return phrase(months, "month", future);
    const qint64 seconds = from.secsTo(to);
    static constexpr struct {
        qint64 seconds;
        const char* name;
    } units[] = {{7 * 86400, "week"}, {86400, "day"}, {3600, "hour"}, {60, "minute"}};
    // Largest unit first: 90000 seconds passes the day test and reads "1 day", not "25 hours".
    for (const auto& unit : units) {
        if (seconds >= unit.seconds) return phrase(seconds / unit.seconds, unit.name, future);
    }
    return phrase(seconds, "second", seconds > 0 ? future : true);
}

}  // namespace mvapp
