// SettingsManager on QSettings in the test's private configuration folder.
#include "bridge/settings_manager.hpp"

#include <gtest/gtest.h>

#include <QSettings>

using namespace mvapp;

TEST(SettingsManager, DefaultsWritesAndRemoval) {
    auto& s = SettingsManager::shared();
    EXPECT_TRUE(s.showDescription());
    EXPECT_TRUE(s.showDocumentation());
    EXPECT_TRUE(s.sortByLastUsed());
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

    s.setLastSync(-5);
    EXPECT_EQ(s.lastSyncText(), "Never");
    s.setLastSync(1700000000);
    EXPECT_EQ(s.lastSyncText(QDateTime::fromSecsSinceEpoch(1700000000 + 300, Qt::UTC)),
              "5 minutes ago");
    s.removeLastSync();
    EXPECT_EQ(s.lastSync(), 0.0);
    EXPECT_EQ(s.lastSyncText(), "Never");

    s.setSortByLastUsed(true);
    s.setShowDescription(true);
}

TEST(RelativeDatePhrase, PicksTheLargestWholeUnit) {
    const auto now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const struct {
        qint64 offset;
        const char* phrase;
    } cases[] = {
        {-1, "1 second ago"},     {-59, "59 seconds ago"}, {-60, "1 minute ago"},
        {-7200, "2 hours ago"},   {-86400, "1 day ago"},   {-8 * 86400, "1 week ago"},
        {3 * 86400, "in 3 days"}, {0, "in 0 seconds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativeDatePhrase(now.addSecs(c.offset), now).toStdString(), c.phrase)
            << c.offset;
    }
}
