// The agent's start-up hands the cached device user's id to the clipboard watcher.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "account/user_service.hpp"
#include "account_fixture.hpp"
#include "agent/app_delegate.hpp"
#include "agent/virtual_scheduler.hpp"
#include "platform/fake.hpp"

namespace {

using namespace std::chrono_literals;

// The user ids of the recorded clipboard texts.
std::vector<std::string> recordedUserIds(const std::string& path) {
    // Gives an empty list if the database cannot be opened or the table cannot be prepared. The
    // handle is closed even after a failed open, because SQLite may allocate a connection handle
    // in that case too.
    std::vector<std::string> ids;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT user_id FROM clipboard_history", -1, &st, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ids;
}

class AgentDeviceUser : public mvtest::AccountTest {
  protected:
    // The agent is destroyed before a fresh fake platform replaces fp_'s, and both happen before
    // the base fixture's teardown.
    void TearDown() override {
        agent_.reset();
        platform::install(platform::fake::FakePlatform{}.platform());
        AccountTest::TearDown();
    }

    // Starts the agent, copies text until the watcher recorded some, gives the ids recorded.
    std::vector<std::string> idsOfRecordsAfterStart(const std::string& appId) {
        // The fake platform and a frontmost application are set up before the agent is built and
        // launched.
        platform::install(fp_.platform());
        fp_.workspace->setFrontmost(std::make_shared<platform::fake::FakeApplication>("Kate"));
        mvapp::AppDelegate::Config config{appId};
        // The device user id comes from cachedDeviceUserId, so the cached user saved (or
        // corrupted) by each test decides which id gets recorded.
        config.deviceUserId = mvapp::cachedDeviceUserId;
        agent_ = std::make_unique<mvapp::AppDelegate>(fp_.platform(), scheduler_, mvapp::AgentUi{},
                                                      config);
        agent_->applicationDidFinishLaunching();
        const std::string path = mvapp::AppDelegate::dbPath(appId).value();
        std::vector<std::string> ids;
        // Each poll reads the recorded rows. If there are none yet, it simulates an external copy
        // and waits 50 ms before the next poll.
        const bool recorded = processUntil([&] {
            ids = recordedUserIds(path);
            if (!ids.empty()) return true;
            fp_.pasteboard->externalCopy("copied");
            std::this_thread::sleep_for(50ms);
            return false;
        });
        // A start that never records anything fails here instead of silently returning an empty
        // list to the caller's loop.
        EXPECT_TRUE(recorded);
        return ids;
    }

    platform::fake::FakePlatform fp_;
    mvapp::VirtualScheduler scheduler_;
    std::unique_ptr<mvapp::AppDelegate> agent_;
};

// Every recorded row must carry the cached user's id, "u-77".
TEST_F(AgentDeviceUser, WatcherRecordsUnderTheCachedDeviceUser) {
    mvapp::UserService::shared().saveCachedUser({"u-77", "d_default", "ann@example.com", true});
    for (const auto& id : idsOfRecordsAfterStart("device-user-cached")) EXPECT_EQ(id, "u-77");
}

TEST_F(AgentDeviceUser, WithoutACachedUserTheIdIsEmpty) {
    // Unparseable cached user data must leave every recorded row with an empty user id.
    mvapp::settingsFile().setValue("cached_user_data", QByteArray("garbage"));
    for (const auto& id : idsOfRecordsAfterStart("device-user-none")) EXPECT_EQ(id, "");
}

}  // namespace
