// The account tab's model against the local backend stand-in through the core: the suite's
// stand-in (standin_account_fixture.hpp), a fresh snippet store for each test, and the steps every
// test takes (sign up, sign in, add a snippet, wait for the model's workers).
#pragma once

#include <QSignalSpy>
#include <QTemporaryDir>

#include "account/account_sync_view_model.hpp"
#include "agent/virtual_scheduler.hpp"
#include "backend_standin.hpp"
#include "bridge/app_state.hpp"
#include "kit/handoff.hpp"
#include "morvantellix_account.h"
#include "standin_account_fixture.hpp"

namespace mvtest {

using mvapp::AccountSyncViewModel;
using mvapp::AlertEvent;

constexpr const char* kEmail = "ann@example.com";
constexpr const char* kPassword = "correct horse";

class AccountSyncTest : public StandinAccountTest {
  protected:
    void SetUp() override {
        StandinAccountTest::SetUp();
        if (HasFatalFailure()) return;
        dbPath_ = dir_.filePath("templates.db").toStdString();
        // The agent made the store (with its default snippets) long before any sync.
        ASSERT_TRUE(mvapp::AppState::create(dbPath_));
    }
    void resetBackend() override {
        StandinAccountTest::resetBackend();
        // A sign-up gives a session at once (no confirmation mail to follow).
        standin_->config({{"confirm_email", false}});
    }

    std::unique_ptr<AccountSyncViewModel> makeModel() {
        return std::make_unique<AccountSyncViewModel>(
            scheduler_, AccountSyncViewModel::Config{dbPath_, [this] { ++triggerRefreshes_; }, {}});
    }
    // Runs the main thread until the model's operation is over and its banner is published.
    bool settle(AccountSyncViewModel& model) {
        pump();
        return !model.isLoading();
    }
    // Lets every worker finish and the main thread take their results, a few rounds deep.
    void pump() {
        for (int i = 0; i < 6; ++i) {
            mvapp::handoff::blockingPool().waitForDone(60000);
            QCoreApplication::processEvents();
        }
    }
    static void expectBanner(const AccountSyncViewModel& model, const std::string& message,
                             AlertEvent::AlertType type, double duration) {
        ASSERT_TRUE(model.alertEvent()) << "no banner, expected " << message;
        EXPECT_EQ(model.alertEvent()->message, message);
        EXPECT_EQ(model.alertEvent()->type, type);
        EXPECT_EQ(model.alertEvent()->duration, duration);
    }

    // An account at the stand-in, made through the model's own sign-up.
    void registerAccount(const std::string& email = kEmail) {
        auto model = makeModel();
        model->setIsRegistering(true);
        model->registerUser(email, kPassword, kPassword);
        ASSERT_TRUE(settle(*model));
        pump();
        ASSERT_FALSE(model->isRegistering());
    }
    std::unique_ptr<AccountSyncViewModel> signedIn() {
        registerAccount();
        auto model = makeModel();
        model->login(kEmail, kPassword);
        EXPECT_TRUE(settle(*model));
        pump();
        EXPECT_TRUE(model->isLogin());
        standin_->clearLog();
        clearLines();
        return model;
    }
    void addLocalSnippet(const std::string& trigger) {
        auto state = mvapp::AppState::create(dbPath_);
        mvapp::TemplateEdit t;
        t.groupName = "Mine";
        t.name = "n " + trigger;
        t.placeholder = trigger;
        t.templateText = "body of " + trigger;
        t.isUser = true;
        state->saveTemplate(t);
    }

    QTemporaryDir dir_;
    std::string dbPath_;
    mvapp::VirtualScheduler scheduler_;
    int triggerRefreshes_ = 0;
};

}  // namespace mvtest
