// AccountSyncViewModel with the keychain twin and the local backend stand-in through the core:
// every banner and failure row, the session kept or not, the device row, the refresh-once path.
#include "account/account_sync_view_model.hpp"

#include "account/user_service.hpp"
#include "account_sync_fixture.hpp"
#include "kit/settings_manager.hpp"

namespace {

using mvapp::AccountSyncViewModel;
using mvapp::AlertEvent;
using mvtest::AccountSyncTest;
using mvtest::kEmail;
using mvtest::kPassword;
using AlertType = AlertEvent::AlertType;
using platform::KeychainStatus;
using namespace std::chrono_literals;

// ---- validation ----

TEST_F(AccountSyncTest, ValidationRulesInOrder) {
    // A null failure means the pair must pass validation with no message and no banner.
    struct Case {
        std::string email, password;
        const char* failure;  // nullptr: passes
    };
    const std::string sixEmoji = "😀😀😀😀😀😀";
    // A joined emoji sequence. Five of them fail the six-character rule and six pass, so the rule
    // counts perceived characters, not bytes or code points.
    const std::string family = "👨‍👩‍👧";  // one perceived character
    for (const Case& c : std::vector<Case>{
             {"", "", "Email cannot be empty"},
             {"", "secret1", "Email cannot be empty"},
             {"   ", "secret1", "Please enter a valid email address"},
             {"ann@example", "secret1", "Please enter a valid email address"},
             {"ann.example", "secret1", "Please enter a valid email address"},
             {"ann.b@example", "", "Password cannot be empty"},
             {"x.y@z", "12345", "Password must be at least 6 characters"},
             {"a.b@c", "😀😀😀😀😀", "Password must be at least 6 characters"},
             {"a@b.c", family + family + family + family + family,
              "Password must be at least 6 characters"},
             {"a@b.c", "123456", nullptr},
             {"a.b@c", sixEmoji, nullptr},
             {"a@b.c", family + family + family + family + family + family, nullptr},
         }) {
        SCOPED_TRACE(c.email + " / " + c.password);
        auto model = makeModel();
        // Cleared so errorMessage afterwards reflects only this validate call.
        model->setErrorMessage(std::nullopt);
        const bool ok = model->validate(c.email, c.password);
        // The banner is posted through the main queue and is visible only after pumping.
        pump();
        EXPECT_EQ(ok, c.failure == nullptr);
        if (c.failure) {
            EXPECT_EQ(model->errorMessage(), c.failure);
            expectBanner(*model, c.failure, AlertType::error, 5);
        } else {
            EXPECT_FALSE(model->errorMessage());
            EXPECT_FALSE(model->alertEvent());
        }
    }
}

// A missing or mismatched confirmation shows only its banner. The earlier errorMessage is left as
// it was, loading never starts, and register mode stays on.
TEST_F(AccountSyncTest, ConfirmationFailuresRaiseOnlyTheirBanner) {
    for (const auto& [confirmation, message] : std::vector<std::pair<std::string, std::string>>{
             {"", "Please confirm your password"}, {"correct horsE", "Passwords do not match"}}) {
        auto model = makeModel();
        model->setIsRegistering(true);
        model->setErrorMessage("earlier");
        model->registerUser(kEmail, kPassword, confirmation);
        pump();
        expectBanner(*model, message, AlertType::error, 5);
        EXPECT_EQ(model->errorMessage(), "earlier");
        EXPECT_FALSE(model->isLoading());
        EXPECT_TRUE(model->isRegistering());
    }
    // No request of any kind reached the auth endpoints.
    EXPECT_TRUE(standin_->requestsTo("/auth/").empty());
}

// ---- sign-up ----

TEST_F(AccountSyncTest, SuccessfulSignUpLeavesRegisterModeSignedOut) {
    auto model = makeModel();
    model->setIsRegistering(true);
    QSignalSpy changes(model.get(), &AccountSyncViewModel::changed);
    model->registerUser(kEmail, kPassword, kPassword);
    // The loading flag is set on the main thread's next turn, so right after the call it is still
    // false.
    EXPECT_FALSE(model->isLoading());  // set on the main thread's next turn
    // Waits for either sign that the sign-up started, since a fast answer may leave register mode
    // before loading is ever seen set.
    ASSERT_TRUE(processUntil([&] { return model->isLoading() || !model->isRegistering(); }));
    ASSERT_TRUE(settle(*model));
    pump();
    EXPECT_FALSE(model->isRegistering());
    EXPECT_FALSE(model->isLogin());
    expectBanner(*model, "Account created successfully! 🎉 Confirm email", AlertType::success, 3);
    EXPECT_TRUE(printed("WM REMOTE Signup result:true"));
    EXPECT_TRUE(printed("Successfully registered user: ann@example.com"));
    // A sign-up alone stores no session in the keychain.
    EXPECT_TRUE(keychain_->empty());
    EXPECT_TRUE(neverPrinted(kPassword));
}

// Three causes give one outcome: a 422 refusal, an unreachable backend and no backend configured.
// Each shows the same message and keeps register mode.
TEST_F(AccountSyncTest, RefusedOrUnreachableSignUp) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        pointAtStandin();
        if (i == 0)
            standin_->fault(
                {{"path", "/auth/v1/signup"}, {"status", 422}, {"body", R"({"msg":"weak"})"}});
        if (i == 1) pointNowhere();
        if (i == 2) set_backend_config("", "");  // not configured
        auto model = makeModel();
        model->setIsRegistering(true);
        model->registerUser(kEmail, kPassword, kPassword);
        ASSERT_TRUE(settle(*model));
        pump();
        EXPECT_FALSE(model->isLogin());
        EXPECT_FALSE(model->isLoading());
        EXPECT_TRUE(model->isRegistering());
        EXPECT_EQ(model->errorMessage(), "Failed to create a new account");
        expectBanner(*model, "Failed to create a new account", AlertType::error, 5);
        EXPECT_TRUE(printed("WM REMOTE Signup result:false"));
    }
}

// ---- sign-in ----

TEST_F(AccountSyncTest, SignInStoresTheSessionAndRecordsItInTheDeviceRow) {
    registerAccount();
    // Creates the cached device row first, so the sign-in has a row to update.
    const auto device = mvapp::UserService::shared().getOrCreateUserNow();
    ASSERT_TRUE(device.ok());
    // Earlier requests and lines are dropped so the checks below see only the sign-in.
    standin_->clearLog();
    clearLines();

    auto model = makeModel();
    model->login(kEmail, kPassword);
    ASSERT_TRUE(settle(*model));
    pump();
    EXPECT_TRUE(model->isLogin());
    EXPECT_EQ(model->userEmail(), kEmail);
    ASSERT_TRUE(model->currentUser());
    EXPECT_EQ(model->currentUser()->email, kEmail);
    EXPECT_FALSE(model->errorMessage());
    expectBanner(*model, "Welcome back! 👋", AlertType::success, 3);

    const auto access = keychain_->peek("access_token");
    const auto refresh = keychain_->peek("refresh_token");
    ASSERT_TRUE(access && refresh);
    EXPECT_EQ(setting("user_email").toString(), kEmail);
    EXPECT_EQ(setting("login_method").toString(), "email");
    EXPECT_TRUE(setting("is_logged_in").toBool());

    // One update of this device's row, with the signed-in id and e-mail, under the new session.
    ASSERT_TRUE(processUntil([&] { return printed("DefaultUser updated successfully"); }));
    const auto updates = standin_->requestsTo("/rest/v1/users");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["method"], "PATCH");
    // "user:<id>" shows that the PATCH carried the signed-in user's token, not the anon key.
    EXPECT_EQ(updates[0]["auth"], "user:" + model->currentUser()->id);
    const auto row = standin_->rows("users").at(0);
    EXPECT_EQ(row["device_uuid"], device.user->deviceUuid);
    EXPECT_EQ(row["user_id"], model->currentUser()->id);
    EXPECT_EQ(row["email"], kEmail);
    EXPECT_EQ(row["is_login"], true);
    // The cached copy itself is left for the next refresh.
    EXPECT_EQ(mvapp::UserService::shared().loadCachedUser(), device.user);

    EXPECT_TRUE(printed("WM LOGIN AuthResp:"));
    EXPECT_TRUE(printed("User session saved successfully"));
    EXPECT_TRUE(printed("Successfully logged in user: ann@example.com"));
    // Neither token nor the password appears in any printed line.
    EXPECT_TRUE(neverPrinted(*access));
    EXPECT_TRUE(neverPrinted(*refresh));
    EXPECT_TRUE(neverPrinted(kPassword));

    // A new model (the tab shown again) restores the session.
    clearLines();
    // A fresh model rebuilds the session from the keychain and the settings store alone.
    auto again = makeModel();
    EXPECT_TRUE(again->isLogin());
    EXPECT_EQ(again->userEmail(), kEmail);
    EXPECT_TRUE(printed("Session restored - Logged in: true, User: ann@example.com"));
}

// Without a cached device user, sign-in skips the row update and sends nothing to the users table.
TEST_F(AccountSyncTest, SignInWithoutACachedDeviceUserTouchesNoRow) {
    registerAccount();
    standin_->clearLog();
    auto model = makeModel();
    model->login(kEmail, kPassword);
    ASSERT_TRUE(settle(*model));
    pump();
    EXPECT_TRUE(model->isLogin());
    EXPECT_TRUE(printed("No cached user found"));
    EXPECT_TRUE(standin_->requestsTo("/rest/v1/users").empty());
}

// A 500 on the row update is printed, but sign-in still succeeds with the normal banner.
TEST_F(AccountSyncTest, FailedDeviceRowUpdateStillSignsIn) {
    registerAccount();
    ASSERT_TRUE(mvapp::UserService::shared().getOrCreateUserNow().ok());
    standin_->fault({{"path", "/rest/v1/users"}, {"method", "PATCH"}, {"status", 500}});
    auto model = makeModel();
    model->login(kEmail, kPassword);
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(processUntil([&] { return printed("Failed to update DefaultUser"); }));
    pump();
    EXPECT_TRUE(model->isLogin());
    expectBanner(*model, "Welcome back! 👋", AlertType::success, 3);
}

TEST_F(AccountSyncTest, FailedSignInsLeaveNoSession) {
    registerAccount();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Defaults: the right password, no expected line and the registered e-mail.
        std::string password = kPassword;
        const char* line = nullptr;
        std::string email = kEmail;
    };
    const std::vector<Case> cases = {
        {"wrong password", [] {}, "wrong horse", "Error parse JSON: "},
        {"backend unreachable", [this] { pointNowhere(); }, kPassword, "Error parse JSON: "},
        {"not configured", [] { set_backend_config("", ""); }, kPassword, nullptr},
        {"connection lost",
         [] {
             standin_->fault({{"path", "/auth/v1/token"}, {"drop", true}});
         }},
        {"answer not a session",
         [] {
             // A 200 answer whose body is not a session object.
             standin_->fault({{"path", "/auth/v1/token"}, {"status", 200}, {"body", "[]"}});
         }},
        {"no Secret Service", [this] { keychain_->setOutage(KeychainStatus::unavailable); },
         kPassword, "Failed to save user data"},
        {"locked collection", [this] { keychain_->setOutage(KeychainStatus::locked); }, kPassword,
         "Failed to save user data"},
        {"refresh token refused",
         [this] { keychain_->failStore("refresh_token", KeychainStatus::failed); }, kPassword,
         "Failed to save user data"},
        {"e-mail not yet confirmed",
         [] {
             // A new account that needs confirmation, so its sign-in is refused.
             standin_->config({{"confirm_email", true}});
             ASSERT_TRUE(sign_up_user("new@example.com", kPassword));
         },
         kPassword, "Error parse JSON: ", "new@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointAtStandin();
        clearLines();
        c.arrange();
        auto model = makeModel();
        model->login(c.email, c.password);
        ASSERT_TRUE(settle(*model));
        pump();
        EXPECT_FALSE(model->isLogin());
        EXPECT_FALSE(model->isLoading());
        EXPECT_FALSE(model->currentUser());
        EXPECT_EQ(model->errorMessage(), "Failed to save user session");
        expectBanner(*model, "Failed to save user session", AlertType::error, 5);
        if (c.line) {
            EXPECT_TRUE(printed(c.line));
        }
        // Outages are lifted so the following checks read the keychain normally and the next case
        // starts clean.
        keychain_->setOutage(std::nullopt);
        keychain_->failStore("refresh_token", std::nullopt);
        // Nothing of the session is left behind.
        EXPECT_TRUE(keychain_->empty());
        EXPECT_FALSE(hasSetting("current_user_data"));
        EXPECT_FALSE(hasSetting("is_logged_in"));
        // A fresh model finds no session either.
        EXPECT_FALSE(makeModel()->isLogin());
    }
}

// ---- restore ----

TEST_F(AccountSyncTest, RestoreNeedsTheUserAndBothTokens) {
    // The saved user stays for every pass; only the tokens change.
    mvapp::UserDataManager::shared().saveLogin({"u-1", kEmail, "c"}, "email");
    for (const char* missing : {"access_token", "refresh_token"}) {
        SCOPED_TRACE(missing);
        keychain_->put("access_token", "a");
        keychain_->put("refresh_token", "r");
        keychain_->erase(missing);
        clearLines();
        auto model = makeModel();
        EXPECT_FALSE(model->isLogin());
        EXPECT_FALSE(model->userEmail());
        ASSERT_FALSE(lines().empty());
        // The restore line is the first one the new model prints.
        EXPECT_EQ(lines().front(), "Session restored - Logged in: false, User: none");
    }
    keychain_->put("access_token", "a");
    keychain_->put("refresh_token", "r");
    EXPECT_TRUE(makeModel()->isLogin());
    // With both tokens present, unreadable saved user data still prevents the restore.
    mvapp::settingsFile().setValue("current_user_data", QByteArray("garbage"));
    EXPECT_FALSE(makeModel()->isLogin());
}

// ---- logout ----

TEST_F(AccountSyncTest, LogoutEndsTheSessionHereAndAtTheBackend) {
    auto model = signedIn();
    const auto access = keychain_->peek("access_token").value();
    const std::string userId = model->currentUser()->id;
    model->setIsRegistering(true);
    model->showAlert("Sync successfully", AlertType::success, 3);
    pump();
    // Local state is cleared synchronously inside logout.
    model->logout();
    // Signed out at once, before the banner and the backend call.
    EXPECT_FALSE(model->isLogin());
    EXPECT_FALSE(model->userEmail());
    EXPECT_FALSE(model->currentUser());
    // Logout does not touch register mode.
    EXPECT_TRUE(model->isRegistering());
    pump();
    expectBanner(*model, "You have been logged out successfully", AlertType::success, 3);
    EXPECT_TRUE(keychain_->empty());
    EXPECT_FALSE(hasSetting("current_user_data"));
    EXPECT_FALSE(setting("is_logged_in").toBool());
    EXPECT_TRUE(printed("User logged out"));
    // The backend logout runs in the background, so the test waits for it to arrive.
    ASSERT_TRUE(processUntil([&] { return !standin_->requestsTo("/auth/v1/logout").empty(); }));
    const auto calls = standin_->requestsTo("/auth/v1/logout");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["auth"], "user:" + userId);
    EXPECT_TRUE(neverPrinted(access));
}

TEST_F(AccountSyncTest, LogoutCompletesLocallyWhateverTheBackendOrKeychainSay) {
    auto model = signedIn();
    // The access token's removal fails and the backend answers the logout with 500; the local
    // sign-out must complete anyway.
    keychain_->failRemove("access_token", KeychainStatus::failed);
    standin_->fault({{"path", "/auth/v1/logout"}, {"status", 500}});
    model->logout();
    pump();
    EXPECT_FALSE(model->isLogin());
    expectBanner(*model, "You have been logged out successfully", AlertType::success, 3);
    ASSERT_TRUE(processUntil([&] { return !standin_->requestsTo("/auth/v1/logout").empty(); }));
    // The refresh token stays when the access token's item cannot be deleted.
    EXPECT_TRUE(keychain_->peek("refresh_token"));
    EXPECT_FALSE(hasSetting("current_user_data"));
    EXPECT_FALSE(makeModel()->isLogin());
}

// ---- synchronisation ----

TEST_F(AccountSyncTest, SyncSendsTheUsersSnippetsAndRecordsTheTime) {
    addLocalSnippet(":mine");
    auto model = signedIn();
    // "Never" until the first successful sync records a time.
    ASSERT_EQ(mvapp::SettingsManager::shared().lastSyncText(), "Never");
    model->syncAll();
    // Waits for loading to begin, since settle would report done if called before the flag is set.
    ASSERT_TRUE(processUntil([&] { return model->isLoading(); }));
    ASSERT_TRUE(settle(*model));
    pump();
    expectBanner(*model, "Sync successfully", AlertType::success, 3);
    EXPECT_NE(mvapp::SettingsManager::shared().lastSyncText(), "Never");
    const auto rows = standin_->rows("templates");
    bool found = false;
    for (const auto& row : rows) {
        if (row["placeholder"] == ":mine") {
            found = true;
            // The snippet is uploaded under the signed-in user's id.
            EXPECT_EQ(row["user_id"], model->currentUser()->id);
        }
    }
    EXPECT_TRUE(found) << rows.dump();
    // The trigger list is rebuilt 0.3 s later.
    scheduler_.advance(299ms);
    EXPECT_EQ(triggerRefreshes_, 0);
    scheduler_.advance(1ms);
    EXPECT_EQ(triggerRefreshes_, 1);
}

TEST_F(AccountSyncTest, FailedSyncChangesNothing) {
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<AccountSyncViewModel> model;
        if (i == 0) {
            model = makeModel();  // no current user: the core refuses
        } else {
            resetBackend();
            model = signedIn();
            standin_->fault({{"path", "/rest/v1/templates"}, {"status", 500}, {"times", 0}});
        }
        // A fast failure may set and clear the loading state within one turn of the loop:
        // every published change is watched, not the state after the turn.
        bool sawLoading = false;
        // The connection is tied to the model, so it goes away with the model at the end of the
        // pass.
        QObject::connect(model.get(), &AccountSyncViewModel::changed, model.get(),
                         [&] { sawLoading = sawLoading || model->isLoading(); });
        model->syncAll();
        ASSERT_TRUE(processUntil([&] { return sawLoading; }));
        ASSERT_TRUE(settle(*model));
        pump();
        expectBanner(*model, "Sync failed", AlertType::error, 5);
        EXPECT_EQ(mvapp::SettingsManager::shared().lastSyncText(), "Never");
        // After a failure, no trigger rebuild is ever scheduled, even a full second later.
        scheduler_.advance(1000ms);
        EXPECT_EQ(triggerRefreshes_, 0);
        // Faults are cleared so the next pass starts with a working backend.
        standin_->admin("POST", "/__admin/clear_faults", nlohmann::json::object());
    }
}

TEST_F(AccountSyncTest, RefusedAccessTokenIsRefreshedOnceAndTheSyncRunsAgain) {
    addLocalSnippet(":again");
    auto model = signedIn();
    const auto oldAccess = keychain_->peek("access_token");
    const auto oldRefresh = keychain_->peek("refresh_token");
    // Expires the stored tokens, so the first template request is refused, one refresh follows and
    // the sync runs again.
    standin_->admin("POST", "/__admin/expire_tokens", nlohmann::json::object());
    model->syncAll();
    ASSERT_TRUE(settle(*model));
    pump();
    expectBanner(*model, "Sync successfully", AlertType::success, 3);
    EXPECT_TRUE(model->isLogin());
    EXPECT_NE(keychain_->peek("access_token"), oldAccess);
    EXPECT_NE(keychain_->peek("refresh_token"), oldRefresh);
    const auto refreshes = standin_->requestsTo("/auth/v1/token");
    // Exactly one refresh reached the token endpoint.
    EXPECT_EQ(refreshes.size(), 1u);
    EXPECT_TRUE(neverPrinted(*keychain_->peek("access_token")));
    EXPECT_TRUE(neverPrinted(*keychain_->peek("refresh_token")));
}

// The refresh of a synchronisation meets a closed port (the stand-in cannot refuse a connection
// to one path only): the core's refresh runs with the backend pointed at nothing.
mvapp::AccountCore coreBeforeClosedPort{};
// A plain global, because refreshAgainstAClosedPort is a free function stored in the core and
// cannot capture anything.
std::string standinUrl;
char* refreshAgainstAClosedPort(const char* refreshToken, bool* refused) {
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(mvtest::closedLoopbackPort());
    set_backend_config(nowhere.c_str(), mvtest::BackendStandin::kAnonKey);
    char* answer = coreBeforeClosedPort.refreshSession(refreshToken, refused);
    set_backend_config(standinUrl.c_str(), mvtest::BackendStandin::kAnonKey);
    return answer;
}

// A synchronisation whose access token has run out, and what its refresh meets. Only the
// backend's refusal of the refresh token (or no refresh token at all) ends the session; after
// any other failure the user stays signed in with everything kept.
TEST_F(AccountSyncTest, OnlyTheBackendsRefusalOfTheRefreshTokenEndsTheSession) {
    const auto refreshAnswers = [](int status, const std::string& body,
                                   const char* contentType = "application/json") {
        standin_->fault({{"path", "/auth/v1/token"},
                         {"status", status},
                         {"body", body},
                         {"content_type", contentType}});
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool sessionEnds;
        bool tokensRenewed = false;    // the refresh itself went through
        // Zero when no refresh token exists or the request never leaves the machine.
        size_t refreshesArriving = 1;  // at the backend
    };
    const std::vector<Case> cases = {
        {"refresh token used up (400 refresh_token_not_found)",
         [this] { keychain_->put("refresh_token", "used-up"); }, true},
        {"no refresh token stored", [this] { keychain_->erase("refresh_token"); }, true, false, 0},
        {"refused in the older error form",
         [&] {
             refreshAnswers(
                 400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
         },
         true},
        {"refresh answered 503", [&] { refreshAnswers(503, "upstream connect error"); }, false},
        {"refresh answered 500 with an error object",
         [&] {
             refreshAnswers(500, R"({"code":500,"error_code":"unexpected_failure","msg":"x"})");
         },
         false},
        {"refresh rate-limited (429)",
         [&] {
             refreshAnswers(
                 429,
                 R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})");
         },
         false},
        {"a 400 page from something on the way",
         [&] { refreshAnswers(400, "<html><body>Bad Request</body></html>", "text/html"); }, false},
        {"connection refused",
         [] {
             // Keeps the installed core (the counting one) so its refresh can be called, then
             // replaces only refreshSession.
             coreBeforeClosedPort = mvapp::accountCore();
             mvapp::AccountCore core = coreBeforeClosedPort;
             core.refreshSession = refreshAgainstAClosedPort;
             mvapp::setAccountCore(core);
         },
         false, false, 0},
        {"connection lost",
         [] {
             standin_->fault({{"path", "/auth/v1/token"}, {"drop", true}});
         },
         false},
        {"unreadable answer",
         [&] { refreshAnswers(200, "<html>Sign in to the hotel Wi-Fi</html>", "text/html"); },
         false},
        {"the renewed access token refused too",
         [] {
             // The refresh succeeds, but the retried sync is refused again; the tokens are renewed
             // and the session is kept.
             standin_->fault({{"path", "/rest/v1/templates"},
                              {"status", 401},
                              {"body", R"({"code":"PGRST301","message":"JWSError"})"},
                              {"times", 0}});
         },
         false, true},
    };
    standinUrl = standin_->url();
    const mvapp::DefaultUser device{"", "d-1_default", "", false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetBackend();
        auto model = signedIn();
        // The core is saved before the arrange step and restored after the sync, so the
        // closed-port override does not leak into the next case.
        const mvapp::AccountCore core = mvapp::accountCore();
        mvapp::UserService::shared().saveCachedUser(device);
        mvapp::SettingsManager::shared().setLastSync(1000.0);
        standin_->admin("POST", "/__admin/expire_tokens", nlohmann::json::object());
        c.arrange();
        const auto access = keychain_->peek("access_token");
        const auto refresh = keychain_->peek("refresh_token");

        model->syncAll();
        ASSERT_TRUE(settle(*model));
        pump();
        mvapp::setAccountCore(core);
        standin_->admin("POST", "/__admin/clear_faults", nlohmann::json::object());
        // Never more than one refresh.
        EXPECT_EQ(standin_->requestsTo("/auth/v1/token").size(), c.refreshesArriving);
        // An ended session clears the tokens, the saved user, the cached device row and the last
        // sync time.
        if (c.sessionEnds) {
            expectBanner(*model, "Session expired, please sign in again", AlertType::error, 5);
            EXPECT_FALSE(model->isLogin());
            EXPECT_TRUE(keychain_->empty());
            EXPECT_FALSE(hasSetting("current_user_data"));
            EXPECT_FALSE(mvapp::UserService::shared().loadCachedUser());
            EXPECT_EQ(mvapp::SettingsManager::shared().lastSyncText(), "Never");
            continue;
        }
        expectBanner(*model, "Sync failed", AlertType::error, 5);
        EXPECT_TRUE(model->isLogin());
        EXPECT_TRUE(model->currentUser());
        // Only the case whose refresh went through sees a new refresh token; every other case
        // keeps both tokens unchanged.
        if (c.tokensRenewed) {
            EXPECT_NE(keychain_->peek("refresh_token"), refresh);
            EXPECT_TRUE(keychain_->peek("access_token"));
        } else {
            EXPECT_EQ(keychain_->peek("access_token"), access);
            EXPECT_EQ(keychain_->peek("refresh_token"), refresh);
        }
        EXPECT_TRUE(hasSetting("current_user_data"));
        EXPECT_EQ(mvapp::UserService::shared().loadCachedUser(), device);
        EXPECT_EQ(mvapp::SettingsManager::shared().lastSync(), 1000.0);
        EXPECT_TRUE(makeModel()->isLogin());
    }
}

// A session the keychain cannot give now: the synchronisation fails and the session stays, to be
// used once the keychain answers again.
TEST_F(AccountSyncTest, SessionThatCannotBeReadIsAFailedSync) {
    // Each keychain failure status in turn, with the same expected outcome.
    const mvapp::DefaultUser device{"", "d-1_default", "", false};
    for (const auto& [name, outage] : std::vector<std::pair<const char*, KeychainStatus>>{
             {"unlock prompt dismissed", KeychainStatus::locked},
             {"unlock prompt unanswered", KeychainStatus::timedOut},
             {"no Secret Service", KeychainStatus::unavailable},
             {"keychain error", KeychainStatus::failed}}) {
        SCOPED_TRACE(name);
        resetBackend();
        auto model = signedIn();
        mvapp::UserService::shared().saveCachedUser(device);
        mvapp::SettingsManager::shared().setLastSync(1000.0);
        const auto access = keychain_->peek("access_token");
        const auto refresh = keychain_->peek("refresh_token");
        keychain_->setOutage(outage);
        model->syncAll();
        ASSERT_TRUE(settle(*model));
        pump();
        // The outage is lifted before peeking, so the checks read the stored tokens.
        keychain_->setOutage(std::nullopt);
        expectBanner(*model, "Sync failed", AlertType::error, 5);
        EXPECT_TRUE(model->isLogin());
        EXPECT_EQ(keychain_->peek("access_token"), access);
        EXPECT_EQ(keychain_->peek("refresh_token"), refresh);
        EXPECT_TRUE(hasSetting("current_user_data"));
        EXPECT_EQ(mvapp::UserService::shared().loadCachedUser(), device);
        EXPECT_EQ(mvapp::SettingsManager::shared().lastSync(), 1000.0);
        // Nothing reached the backend: there was no token to send.
        EXPECT_TRUE(standin_->requestsTo("/rest/v1/templates").empty());
        EXPECT_TRUE(standin_->requestsTo("/auth/v1/token").empty());
    }
}

TEST_F(AccountSyncTest, SecondSyncWhileOneRunsBothFinishAndNoSnippetIsLost) {
    for (int i = 0; i < 20; ++i) addLocalSnippet(":s" + std::to_string(i));
    auto model = signedIn();
    // The template requests are delayed so that the second syncAll is issued while the first is
    // still running.
    standin_->fault({{"path", "/rest/v1/templates"}, {"delay", 0.2}, {"times", 2}});
    QSignalSpy banners(model.get(), &AccountSyncViewModel::alertEventChanged);
    model->syncAll();
    model->syncAll();
    ASSERT_TRUE(settle(*model));
    pump();
    // Both syncs publish a banner.
    ASSERT_TRUE(processUntil([&] { return banners.count() >= 2; }));
    expectBanner(*model, "Sync successfully", AlertType::success, 3);
    EXPECT_FALSE(model->isLoading());
    int mine = 0;
    for (const auto& row : standin_->rows("templates")) {
        mine += row["placeholder"].get<std::string>().rfind(":s", 0) == 0;
    }
    // All twenty placeholders are present at the backend.
    EXPECT_EQ(mine, 20);
    auto state = mvapp::AppState::create(dbPath_);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(state->getPlaceholders().empty());
}

// A banner change becomes visible only after the main queue runs.
TEST_F(AccountSyncTest, BannerChangesGoThroughTheMainQueue) {
    auto model = makeModel();
    model->showAlert("one", AlertType::info, 1);
    EXPECT_FALSE(model->alertEvent());
    pump();
    const auto first = model->alertEvent();
    ASSERT_TRUE(first);
    model->showAlert("one", AlertType::info, 1);
    pump();
    // Repeating the same text still makes a new event with a new id.
    EXPECT_NE(model->alertEvent()->id, first->id);  // a new event, same text
    model->dismissAlert();
    // Dismissal is also deferred until the main queue runs.
    EXPECT_TRUE(model->alertEvent());
    pump();
    EXPECT_FALSE(model->alertEvent());
}

}  // namespace
