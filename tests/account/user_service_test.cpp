// UserService against the local backend stand-in through the core, and with core functions that
// misbehave.
#include "account/user_service.hpp"

#include <QThread>
#include <cstdlib>
#include <cstring>

#include "backend_standin.hpp"
#include "kit/handoff.hpp"
#include "morvantellix_account.h"
#include "morvantellix_core.h"
#include "standin_account_fixture.hpp"

namespace {

using mvapp::DefaultUser;
using mvapp::UserService;
using mvapp::UserServiceError;

class UserServiceTest : public mvtest::StandinAccountTest {
  protected:
    std::optional<DefaultUser> cached() { return UserService::shared().loadCachedUser(); }
};

TEST_F(UserServiceTest, FirstUseCreatesTheDeviceRowOnceAndCachesIt) {
    const auto result = UserService::shared().getOrCreateUserNow();
    ASSERT_TRUE(result.ok()) << result.decoderError;
    EXPECT_EQ(standin_->requestsTo("/rest/v1/users").size(), 1u);
    const auto copy = cached();
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, *result.user);
    EXPECT_EQ(copy->userId, "");
    EXPECT_EQ(copy->email, "");
    EXPECT_FALSE(copy->isLogin);
    EXPECT_EQ(copy->deviceUuid.size(), 44u);
    EXPECT_TRUE(copy->deviceUuid.ends_with("_default"));
    const auto rows = standin_->rows("users");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["device_uuid"], copy->deviceUuid);
}

TEST_F(UserServiceTest, CachedCopyIsRefreshedFromTheDeviceRow) {
    const auto created = UserService::shared().getOrCreateUserNow();
    ASSERT_TRUE(created.ok());
    // Another writer changes the row, as the update after a sign-in does (only a signed-in user
    // may change a device row).
    standin_->admin("POST", "/__admin/users",
                    {{"email", "ann@example.com"}, {"password", "ann password"}});
    char* login = login_user("ann@example.com", "ann password");
    const auto session = nlohmann::json::parse(login);
    free_core_string(login);
    DefaultUser changed = *created.user;
    changed.userId = session["user"]["id"];
    changed.email = "ann@example.com";
    ASSERT_TRUE(update_user_by_device(mvapp::encode(changed).c_str(),
                                      session["access_token"].get<std::string>().c_str()));
    standin_->clearLog();

    const auto refreshed = UserService::shared().getOrCreateUserNow();
    ASSERT_TRUE(refreshed.ok()) << refreshed.decoderError;
    EXPECT_EQ(refreshed.user->email, "ann@example.com");
    EXPECT_EQ(cached()->email, "ann@example.com");
    // A read by the device uuid (the user id is empty), no creation.
    const auto requests = standin_->requestsTo("/rest/v1/users");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_NE(requests[0]["path"].get<std::string>().find("device_uuid=eq."), std::string::npos);
}

TEST_F(UserServiceTest, FailuresLeaveTheCacheAsItWas) {
    // No copy and no backend: nothing is cached, and the next call tries to create again.
    pointNowhere();
    auto result = UserService::shared().getOrCreateUserNow();
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error);  // the decoder's error for empty data
    EXPECT_FALSE(result.decoderError.empty());
    EXPECT_FALSE(cached());

    pointAtStandin();
    ASSERT_TRUE(UserService::shared().getOrCreateUserNow().ok());
    const auto before = cached();

    // A copy and the backend unreachable or answering garbage: the copy stays.
    pointNowhere();
    result = UserService::shared().getOrCreateUserNow();
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(cached(), before);
    pointAtStandin();
    standin_->fault({{"path", "/rest/v1/users"}, {"status", 500}, {"body", "oops"}});
    EXPECT_FALSE(UserService::shared().getOrCreateUserNow().ok());
    EXPECT_EQ(cached(), before);
}

TEST_F(UserServiceTest, GarbageInTheCacheMakesANewRow) {
    for (const QByteArray& garbage :
         {QByteArray("garbage"), QByteArray(R"({"user_id":"","device_uuid":"d","email":""})"),
          QByteArray(R"({"user_id":1,"device_uuid":"d","email":"","is_login":false})"),
          QByteArray(R"({"user_id":"","device_uuid":"d","email":"","is_login":"true"})")}) {
        SCOPED_TRACE(garbage.toStdString());
        mvapp::settingsFile().setValue("cached_user_data", garbage);
        EXPECT_FALSE(cached());
        standin_->clearLog();
        const auto result = UserService::shared().getOrCreateUserNow();
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(standin_->requestsTo("/rest/v1/users").at(0)["method"], "POST");
        EXPECT_EQ(cached(), result.user);
    }
}

TEST_F(UserServiceTest, AfterTheLocalSignOutANewDeviceRowIsMade) {
    const auto first = UserService::shared().getOrCreateUserNow();
    ASSERT_TRUE(first.ok());
    mvapp::UserDataManager::shared().logout();
    EXPECT_FALSE(cached());
    const auto second = UserService::shared().getOrCreateUserNow();
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.user->deviceUuid, first.user->deviceUuid);
    EXPECT_EQ(standin_->rows("users").size(), 2u);
}

// Core functions that misbehave, releasing through the ledger.
char* coreCopy(const char* text) {
    char* s = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(s, text);
    mvtest::CoreStringLedger::shared().issued(s);
    return s;
}

TEST_F(UserServiceTest, CoreFaultsGiveTheServiceErrors) {
    mvapp::AccountCore core = mvtest::countingCore();
    core.freeCoreString = [](char* s) {
        mvtest::CoreStringLedger::shared().released(s);
        std::free(s);
    };
    core.createDefaultUser = [] { return static_cast<char*>(nullptr); };
    core.getUserData = [](const char*, const char*) { return coreCopy("\xff\xfe{}"); };
    mvapp::setAccountCore(core);

    auto result = UserService::shared().getOrCreateUserNow();
    EXPECT_EQ(result.error, UserServiceError::coreCallFailed);
    EXPECT_FALSE(cached());

    // Text that is not UTF-8 from the core: released, then refused.
    UserService::shared().saveCachedUser({"", "d_default", "", false});
    result = UserService::shared().getOrCreateUserNow();
    EXPECT_EQ(result.error, UserServiceError::invalidJSON);
    EXPECT_EQ(mvtest::CoreStringLedger::shared().issuedCount(), 1);

    // A cached id that cannot go to the core as a C string: no call at all.
    UserService::shared().saveCachedUser({std::string("a\0b", 3), "d_default", "", false});
    result = UserService::shared().getOrCreateUserNow();
    EXPECT_EQ(result.error, UserServiceError::invalidJSON);
    EXPECT_EQ(mvtest::CoreStringLedger::shared().issuedCount(), 1);

    // The decoder's own error, for an empty text.
    core.getUserData = [](const char*, const char*) { return coreCopy(""); };
    mvapp::setAccountCore(core);
    UserService::shared().saveCachedUser({"", "d_default", "", false});
    result = UserService::shared().getOrCreateUserNow();
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(result.decoderError.empty());
}

TEST_F(UserServiceTest, AsynchronousResultArrivesOnTheMainThreadWhileItsContextLives) {
    QObject context;
    std::optional<mvapp::UserResult> got;
    QThread* deliveredOn = nullptr;
    UserService::shared().getOrCreateUser(&context, [&](mvapp::UserResult r) {
        got = std::move(r);
        deliveredOn = QThread::currentThread();
    });
    ASSERT_TRUE(processUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok());
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());

    // A context gone before the answer: nothing is delivered, the cache is still refreshed.
    bool delivered = false;
    auto gone = std::make_unique<QObject>();
    standin_->fault({{"path", "/rest/v1/users"}, {"delay", 0.3}, {"times", 1}});
    standin_->clearLog();
    UserService::shared().getOrCreateUser(gone.get(), [&](mvapp::UserResult) { delivered = true; });
    gone.reset();
    ASSERT_TRUE(processUntil([&] { return standin_->requestsTo("/rest/v1/users").size() == 1; }));
    mvapp::handoff::blockingPool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

}  // namespace
