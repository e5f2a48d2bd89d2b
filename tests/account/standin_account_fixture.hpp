// An account test against the local backend stand-in: one stand-in for the whole suite (its log in
// a folder named after the suite), emptied before each test, with the core pointed at it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "account_fixture.hpp"
#include "backend_standin.hpp"
#include "morvantellix_account.h"

namespace mvtest {

class StandinAccountTest : public AccountTest {
  protected:
    static void SetUpTestSuite() {
        const std::string suite = ::testing::UnitTest::GetInstance()->current_test_suite()->name();
        standin_ =
            std::make_unique<BackendStandin>(std::filesystem::temp_directory_path() /
                                             ("mv-" + suite + "-" + std::to_string(getpid())));
    }
    static void TearDownTestSuite() { standin_.reset(); }
    void SetUp() override {
        AccountTest::SetUp();
        ASSERT_TRUE(standin_->ok());
        resetBackend();
        pointAtStandin();
    }
    // Forgets the stand-in's users, sessions, rows, log, faults and settings.
    virtual void resetBackend() {
        standin_->admin("POST", "/__admin/reset", nlohmann::json::object());
    }

    void pointAtStandin() { set_backend_config(standin_->url().c_str(), standin_->kAnonKey); }
    void pointNowhere() {
        const std::string url = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
        set_backend_config(url.c_str(), standin_->kAnonKey);
    }

    inline static std::unique_ptr<BackendStandin> standin_;
};

}  // namespace mvtest
