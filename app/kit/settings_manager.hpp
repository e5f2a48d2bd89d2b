// SettingsManager: the one shared settings object, kept in QSettings. Nothing is cached: every
// read asks the store, so a change takes effect at the next use.
#pragma once

#include <QDateTime>
#include <QString>

namespace mvapp {

class SettingsManager {
  public:
    static SettingsManager& shared();

    bool showDescription() const;
    void setShowDescription(bool value);
    bool showDocumentation() const;
    void setShowDocumentation(bool value);
    bool sortByLastUsed() const;
    void setSortByLastUsed(bool value);
    // Seconds since 1970-01-01 00:00 UTC; 0 when never synchronised.
    double lastSync() const;
    void setLastSync(double seconds);
    // Forgets the last-sync time (sign-out).
    void removeLastSync();

    // The hosted backend the account features talk to; empty when not configured.
    QString backendURL() const;
    QString backendAnonKey() const;

    // "Never", or an English phrase relative to `now` ("5 minutes ago", "in 2 days").
    QString lastSyncText() const;
    QString lastSyncText(const QDateTime& now) const;

    // The organisation and application names of the QSettings store.
    static constexpr const char* kOrganization = "MorvantellixApp";
    static constexpr const char* kApplication = "settings";

  private:
    SettingsManager() = default;
};

// The phrase for `date` relative to `now`, with full unit names.
QString relativeDatePhrase(const QDateTime& date, const QDateTime& now);

}  // namespace mvapp
