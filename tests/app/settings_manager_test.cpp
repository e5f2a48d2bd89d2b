// SettingsManager on QSettings in the test's private configuration folder.
#include "kit/settings_manager.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <limits>

#include "kit/account_settings.hpp"
#include "kit/settings_file.hpp"

using namespace mvapp;

// Reads and writes through the shared SettingsManager, so the expected defaults hold only while
// the settings file has none of these keys. The setters at the end write the default values back,
// so the tests that follow see the same values.
TEST(SettingsManager, DefaultsWritesAndRemoval) {
    auto& s = SettingsManager::shared();
    EXPECT_TRUE(s.showDescription());
    EXPECT_TRUE(s.showDocumentation());
    EXPECT_TRUE(s.sortByLastUsed());
    // A lastSync of 0 is the unset value, and lastSyncText shows it as "Never".
    EXPECT_EQ(s.lastSync(), 0.0);
    EXPECT_EQ(s.lastSyncText(), "Never");

    s.setSortByLastUsed(false);
    s.setShowDescription(false);
    // Stored at once under the key, where any other reader sees it.
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, SettingsManager::kOrganization,
                  SettingsManager::kApplication);
    EXPECT_EQ(raw.value("sortByLastUsed").toBool(), false);
    EXPECT_FALSE(s.sortByLastUsed());
    EXPECT_FALSE(s.showDescription());
    EXPECT_TRUE(s.showDocumentation());

    // A negative time reads as never synchronised, like 0.
    s.setLastSync(-5);
    EXPECT_EQ(s.lastSyncText(), "Never");
    // Given an explicit now, the text is measured from it rather than from the clock: 1700000000
    // stored and now 300 s later gives 5 whole minutes in the past.
    s.setLastSync(1700000000);
    EXPECT_EQ(s.lastSyncText(QDateTime::fromSecsSinceEpoch(1700000000 + 300, Qt::UTC)),
              "5 minutes ago");
    s.removeLastSync();
    EXPECT_EQ(s.lastSync(), 0.0);
    EXPECT_EQ(s.lastSyncText(), "Never");

    s.setSortByLastUsed(true);
    s.setShowDescription(true);
}

// Only whole units count, cut toward zero: -59 s stays in seconds, -8 days is 1 week and -364 days
// is 11 months. The past reads "N unit ago", while the future and a zero offset read "in N unit",
// singular for 1. Months and years follow the calendar, not a fixed number of days, as the -29 day
// and -4 * 365 day cases show.
TEST(RelativeDatePhrase, PicksTheLargestWholeUnit) {
    // 2023-11-14 22:13:20 UTC.
    const auto now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const qint64 day = 86400;
    const struct {
        qint64 offset;
        const char* phrase;
    } cases[] = {
        {0, "in 0 seconds"},
        {-1, "1 second ago"},
        {-59, "59 seconds ago"},
        {-60, "1 minute ago"},
        {-120, "2 minutes ago"},
        {-3599, "59 minutes ago"},
        {-3600, "1 hour ago"},
        {-7200, "2 hours ago"},
        {3 * 3600, "in 3 hours"},
        {-day, "1 day ago"},
        {-6 * day, "6 days ago"},
        {3 * day, "in 3 days"},
        {-7 * day, "1 week ago"},
        {-8 * day, "1 week ago"},
        {-21 * day, "3 weeks ago"},
        {-29 * day, "4 weeks ago"},  // 16 October: not yet a whole month
        {-31 * day, "1 month ago"},
        {-61 * day, "2 months ago"},
        {-364 * day, "11 months ago"},  // never "12 months"
        {-365 * day, "1 year ago"},
        {-4 * 365 * day,
         "3 years ago"},  // a day short of four years: 29 February 2020 lies between
        {45, "in 45 seconds"},
        {1, "in 1 second"},
        {70 * day, "in 2 months"},
        {400 * day, "in 1 year"},
    };
    // Each case moves the fixed now by whole seconds; the offset is streamed so a failing case
    // names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(relativeDatePhrase(now.addSecs(c.offset), now).toStdString(), c.phrase)
            << c.offset;
    }
}

// Any stored value that is not a usable time (zero, negative, NaN, infinity) reads as "Never".
// Finite values are measured from the fixed now, so 1700000000 - 120.4 lies 120.4 s back and is
// cut to 2 minutes.
TEST(SettingsManager, LastSyncTextOfStoredValues) {
    auto& s = SettingsManager::shared();
    const auto now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const struct {
        double stored;
        const char* text;
    } cases[] = {
        {0, "Never"},
        {-1, "Never"},
        {std::numeric_limits<double>::quiet_NaN(), "Never"},
        {std::numeric_limits<double>::infinity(), "Never"},
        {1700000000 - 120.4, "2 minutes ago"},
        {1700000000 + 3 * 3600, "in 3 hours"},
        {1e300, "in 7976 years"},  // past the calendar: its last day
    };
    for (const auto& c : cases) {
        s.setLastSync(c.stored);
        EXPECT_EQ(s.lastSyncText(now).toStdString(), c.text) << c.stored;
    }
    // A value that is not a number at all reads as never synchronised.
    QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsManager::kOrganization,
              SettingsManager::kApplication)
        .setValue("lastSync", "yesterday");
    EXPECT_EQ(s.lastSyncText(now), "Never");
    s.removeLastSync();
    EXPECT_EQ(s.lastSyncText(now), "Never");
}

// A settings file as the application has always written it. Stored files rely on every name and
// value format here: a renamed key or a changed format must fail this test, not a user's upgrade.
constexpr char kStoredFile[] =
    "[General]\n"
    "backendAnonKey=anon-key\n"
    "backendURL=http://127.0.0.1:54321\n"
    "cached_user_data=\"@ByteArray({\\\"user_id\\\":\\\"d-7\\\",\\\"device_uuid\\\":"
    "\\\"5f0c2a9e-1b7d-4c3e-9a61-2d8f4b6e0c13\\\",\\\"email\\\":\\\"ann@example.com\\\","
    "\\\"is_login\\\":true})\"\n"
    "current_user_data=\"@ByteArray({\\\"id\\\":\\\"u-1\\\",\\\"email\\\":\\\"ann@example.com\\\","
    "\\\"created_at\\\":\\\"2026-01-02T03:04:05Z\\\"})\"\n"
    "is_logged_in=true\n"
    "lastSync=1765000000.25\n"
    "login_method=email\n"
    "showDescription=false\n"
    "showDocumentation=false\n"
    "sortByLastUsed=false\n"
    "user_email=ann@example.com\n";

// Returns an empty array when the file cannot be opened; the test below takes that as no earlier
// file to put back.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saves the file the accessors use, replaces it with kStoredFile and checks that every accessor
// reads it. It then deletes the file, writes each value back through the setters, requires the
// same bytes, and restores the saved contents.
TEST(SettingsFile, TheAccessorsReadAStoredFileAndWriteItBackUnchanged) {
    const QString path = mvapp::settingsFile().fileName();
    const QByteArray before = readFile(path);
    // Under a fresh home the configuration folder may not exist yet, and the write below needs it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kStoredFile);
    }

    auto& s = SettingsManager::shared();
    EXPECT_FALSE(s.showDescription());
    EXPECT_FALSE(s.showDocumentation());
    EXPECT_FALSE(s.sortByLastUsed());
    // Kept so that the exact value, fraction included, can be written back.
    const double lastSync = s.lastSync();
    EXPECT_EQ(lastSync, 1765000000.25);
    EXPECT_EQ(s.backendURL(), "http://127.0.0.1:54321");
    EXPECT_EQ(s.backendAnonKey(), "anon-key");
    // Both accessors return optionals. The JSON is stored as an @ByteArray value and comes back as
    // the bare bytes.
    const auto user = AccountSettings().currentUserData();
    const auto deviceUser = AccountSettings().cachedUserData();
    EXPECT_EQ(user, QByteArray(R"({"id":"u-1","email":"ann@example.com",)"
                               R"("created_at":"2026-01-02T03:04:05Z"})"));
    EXPECT_EQ(deviceUser,
              QByteArray(R"({"user_id":"d-7","device_uuid":"5f0c2a9e-1b7d-4c3e-9a61-2d8f4b6e0c13",)"
                         R"("email":"ann@example.com","is_login":true})"));

    // Written back from nothing, through the accessors; the backend's keys are the user's own.
    ASSERT_TRUE(QFile::remove(path));
    {
        // These two keys go straight through settingsFile(); the QSettings destructor at the end
        // of the scope writes them out.
        auto file = mvapp::settingsFile();
        file.setValue("backendAnonKey", "anon-key");
        file.setValue("backendURL", "http://127.0.0.1:54321");
    }
    s.setShowDescription(false);
    s.setShowDocumentation(false);
    s.setSortByLastUsed(false);
    s.setLastSync(lastSync);
    {
        AccountSettings account;
        account.setCurrentUserData(user.value_or(QByteArray()));
        account.setUserEmail("ann@example.com");
        account.setLoginMethod("email");
        account.setIsLoggedIn(true);
        account.setCachedUserData(deviceUser.value_or(QByteArray()));
        // The byte comparison comes after commit has reported that the account values were stored.
        EXPECT_TRUE(account.commit());
    }
    // A renamed key, a changed write order or a changed value format makes this byte comparison
    // fail.
    EXPECT_EQ(readFile(path).toStdString(), kStoredFile);

    QFile::remove(path);
    // An empty earlier read means there is nothing to restore, so the file stays removed.
    if (!before.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
}
