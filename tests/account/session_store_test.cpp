// The session stores on the in-memory keychain and the real settings file.
#include "account/session_store.hpp"

#include "account_fixture.hpp"
#include "kit/settings_manager.hpp"

namespace {

using mvapp::AuthKeychainManager;
using mvapp::TokenManager;
using mvapp::User;
using mvapp::UserDataManager;
using platform::KeychainStatus;

// created_at is stored verbatim as a string, as the expected JSON in the logout test shows.
const User kAnn{"u-1", "ann@example.com", "2026-01-02T03:04:05Z"};

class SessionStoreTest : public mvtest::AccountTest {};

// deleteItem reports success both when the item is absent and when it is removed. It fails only
// when removal returns an error status.
TEST_F(SessionStoreTest, DeletingAMissingItemSucceeds) {
    EXPECT_TRUE(AuthKeychainManager::shared().deleteItem("access_token"));
    keychain_->put("access_token", "a");
    EXPECT_TRUE(AuthKeychainManager::shared().deleteItem("access_token"));
    EXPECT_FALSE(keychain_->peek("access_token"));
    keychain_->put("access_token", "a");
    keychain_->failRemove("access_token", KeychainStatus::failed);
    EXPECT_FALSE(AuthKeychainManager::shared().deleteItem("access_token"));
}

// saveLogin writes the user as compact JSON with keys in the order id, email, created_at. It also
// writes the email, the login method and a true is_logged_in flag.
TEST_F(SessionStoreTest, SavedLoginIsASessionAndLogoutRemovesAllOfIt) {
    ASSERT_TRUE(TokenManager::shared().saveTokens("acc", "ref"));
    UserDataManager::shared().saveLogin(kAnn, "email");
    mvapp::SettingsManager::shared().setLastSync(1000.0);
    mvapp::settingsFile().setValue("cached_user_data", QByteArray("{}"));

    EXPECT_TRUE(TokenManager::shared().hasTokens());
    EXPECT_EQ(UserDataManager::shared().loadUser(), kAnn);
    EXPECT_EQ(setting("user_email").toString(), "ann@example.com");
    EXPECT_EQ(setting("login_method").toString(), "email");
    EXPECT_TRUE(setting("is_logged_in").toBool());
    EXPECT_EQ(setting("current_user_data").toByteArray(),
              R"({"id":"u-1","email":"ann@example.com","created_at":"2026-01-02T03:04:05Z"})");

    // Logout removes both tokens and every session key, including cached_user_data and lastSync,
    // which other code wrote. It keeps is_logged_in but sets it to false, and lastSyncText then
    // falls back to "Never".
    UserDataManager::shared().logout();
    EXPECT_FALSE(TokenManager::shared().hasTokens());
    EXPECT_TRUE(keychain_->empty());
    EXPECT_FALSE(UserDataManager::shared().loadUser());
    for (const char* key :
         {"current_user_data", "user_email", "login_method", "cached_user_data", "lastSync"}) {
        EXPECT_FALSE(hasSetting(key)) << key;
    }
    EXPECT_TRUE(hasSetting("is_logged_in"));
    EXPECT_FALSE(setting("is_logged_in").toBool());
    EXPECT_EQ(mvapp::SettingsManager::shared().lastSyncText(), "Never");
    // Loading with no stored user returns none without printing the failure line.
    EXPECT_FALSE(printed("Failed to load user: "));  // none, silently
}

// On an empty store, logout leaves exactly one key, is_logged_in, set to false.
TEST_F(SessionStoreTest, LogoutWithoutASessionLeavesOnlyTheFlag) {
    UserDataManager::shared().logout();
    EXPECT_EQ(mvapp::settingsFile().allKeys(), QStringList{"is_logged_in"});
    EXPECT_FALSE(setting("is_logged_in").toBool());
}

// When deleting the access token fails, the refresh token survives too, so the access token is
// deleted first and its failure stops further keychain deletions. The settings are cleared
// regardless.
TEST_F(SessionStoreTest, FailedAccessTokenDeletionKeepsTheRefreshTokenButClearsTheSettings) {
    ASSERT_TRUE(TokenManager::shared().saveTokens("acc", "ref"));
    UserDataManager::shared().saveLogin(kAnn, "email");
    keychain_->failRemove("access_token", KeychainStatus::locked);

    UserDataManager::shared().logout();
    EXPECT_EQ(keychain_->peek("refresh_token"), "ref");
    EXPECT_EQ(keychain_->peek("access_token"), "acc");
    EXPECT_FALSE(hasSetting("current_user_data"));
    EXPECT_FALSE(hasSetting("user_email"));
    EXPECT_FALSE(setting("is_logged_in").toBool());
}

// Each case covers either a whole-keychain outage or one refused account. After each case the
// faults are lifted before checking, so a partial write, such as an access token stored before the
// refresh token is refused, must have been undone by saveTokens.
TEST_F(SessionStoreTest, TokensThatCannotBeStoredLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::optional<KeychainStatus> outage;
        const char* failingAccount;
    };
    for (const Case& c : {Case{"no Secret Service", KeychainStatus::unavailable, nullptr},
                          Case{"locked collection", KeychainStatus::locked, nullptr},
                          Case{"refresh token refused", std::nullopt, "refresh_token"},
                          Case{"access token refused", std::nullopt, "access_token"}}) {
        SCOPED_TRACE(c.name);
        keychain_->setOutage(c.outage);
        if (c.failingAccount) keychain_->failStore(c.failingAccount, KeychainStatus::failed);
        EXPECT_FALSE(TokenManager::shared().saveTokens("acc", "ref"));
        keychain_->setOutage(std::nullopt);
        if (c.failingAccount) keychain_->failStore(c.failingAccount, std::nullopt);
        EXPECT_TRUE(keychain_->empty());
        EXPECT_FALSE(TokenManager::shared().hasTokens());
    }
}

// A session needs both accounts present, and empty values still count as present.
TEST_F(SessionStoreTest, OneMissingTokenIsNoSession) {
    keychain_->put("access_token", "");
    EXPECT_FALSE(TokenManager::shared().hasTokens());
    keychain_->put("refresh_token", "");
    EXPECT_TRUE(TokenManager::shared().hasTokens());  // empty values count
    keychain_->erase("access_token");
    EXPECT_FALSE(TokenManager::shared().hasTokens());
}

// A non-JSON payload, a null email, a JSON array and raw high bytes must each give no user and one
// failure line. clearLines before each round keeps an earlier round's line from satisfying the
// check.
TEST_F(SessionStoreTest, UnreadableStoredUserGivesNoneWithALine) {
    for (const QByteArray& garbage :
         {QByteArray("not json"), QByteArray(R"({"id":"u","email":null,"created_at":"c"})"),
          QByteArray(R"([1,2,3])"), QByteArray("\xff\xfe")}) {
        SCOPED_TRACE(garbage.toStdString());
        clearLines();
        mvapp::settingsFile().setValue("current_user_data", garbage);
        EXPECT_FALSE(UserDataManager::shared().loadUser());
        EXPECT_TRUE(printed("Failed to load user: "));
    }
}

}  // namespace
