// The account tab's model on a real gnome-keyring in a private D-Bus session, with the local
// backend stand-in: a synchronisation that finds the login collection locked and its unlock
// prompt dismissed or unanswered fails and keeps the session whole.
#include <stdlib.h>

#include <QCoreApplication>
#include <optional>

#include "../support/private_home_main.hpp"
#include "account/user_service.hpp"
#include "account_sync_fixture.hpp"
#include "keyring_session.hpp"
#include "kit/settings_manager.hpp"
#include "platform/secret.hpp"
#include "x_session.hpp"

namespace {

using mvapp::AuthKeychainManager;
using AlertType = mvapp::AlertEvent::AlertType;
using platform::KeychainStatus;
using namespace std::chrono_literals;

class KeyringSyncTest : public mvtest::AccountSyncTest {
  protected:
    void SetUp() override {
        AccountSyncTest::SetUp();
        // The Secret Service in place of the in-memory keychain, with a short wait for an unlock
        // prompt nobody answers.
        AuthKeychainManager::shared().useKeychain(secret_);
    }
    void TearDown() override {
        mvtest::unlockLoginCollection();
        for (const char* account : {"access_token", "refresh_token"}) secret_->remove(account);
        AccountSyncTest::TearDown();
    }
    std::optional<std::string> stored(const char* account) {
        const auto read = secret_->read(account, false);
        if (read.status != KeychainStatus::ok) return std::nullopt;
        return read.value;
    }

    std::shared_ptr<platform::Keychain> secret_ =
        platform::secret::makeKeychain(AuthKeychainManager::service, 2s);
};

TEST_F(KeyringSyncTest, LockedKeyringFailsTheSyncAndKeepsTheSession) {
    struct Case {
        const char* name;
        bool promptOnScreen;  // else there is no display: the prompt is dismissed at once
    };
    std::optional<mvtest::XSession> screen;
    const std::string bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    const mvapp::DefaultUser device{"", "d-1_default", "", false};
    for (const Case& c :
         {Case{"unlock prompt dismissed", false}, Case{"unlock prompt nobody answers", true}}) {
        SCOPED_TRACE(c.name);
        resetBackend();
        auto model = signedIn();
        mvapp::UserService::shared().saveCachedUser(device);
        mvapp::SettingsManager::shared().setLastSync(1000.0);
        const auto access = stored("access_token");
        const auto refresh = stored("refresh_token");
        ASSERT_TRUE(access && refresh);
        if (c.promptOnScreen) {
            mvtest::XSession::Options bare;
            bare.windowManager = false;
            screen.emplace(bare);
            ASSERT_TRUE(screen->ok()) << screen->error();
            setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
            ASSERT_TRUE(mvtest::showUnlockPromptsOn(screen->display()));
        }
        ASSERT_TRUE(mvtest::lockLoginCollection());

        model->syncAll();
        ASSERT_TRUE(processUntil([&] { return model->isLoading(); }));
        ASSERT_TRUE(processUntil([&] { return !model->isLoading(); }, 90000))
            << "the synchronisation is still waiting for the keyring";
        pump();
        expectBanner(*model, "Sync failed", AlertType::error, 5);
        EXPECT_TRUE(model->isLogin());
        EXPECT_TRUE(model->currentUser());
        EXPECT_TRUE(hasSetting("current_user_data"));
        EXPECT_EQ(mvapp::UserService::shared().loadCachedUser(), device);
        EXPECT_EQ(mvapp::SettingsManager::shared().lastSync(), 1000.0);
        // The tab made anew still finds the session (the locked items are still listed), even
        // while the sync's read still waits for the prompt left up.
        EXPECT_TRUE(makeModel()->isLogin());
        EXPECT_TRUE(standin_->requestsTo("/rest/v1/templates").empty());
        // Its user answers it at last: the stuck read ends, and the calls behind it run.
        if (c.promptOnScreen) {
            ASSERT_TRUE(mvtest::answerUnlockPrompt(*screen));
        }

        ASSERT_TRUE(mvtest::unlockLoginCollection());
        EXPECT_EQ(stored("access_token"), access);
        EXPECT_EQ(stored("refresh_token"), refresh);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Listing the tests needs no keyring.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing |= std::string(argv[i]) == "--gtest_list_tests";
    if (!listing && !mvtest::enterKeyringSession(argc, argv)) return 2;
    return mvtest::runTestsInPrivateHome<QCoreApplication>(argc, argv);
}
