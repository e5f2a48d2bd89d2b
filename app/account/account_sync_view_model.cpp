#include "account/account_sync_view_model.hpp"

#include <QDateTime>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "account/account_core.hpp"
#include "account/session_store.hpp"
#include "account/user_service.hpp"
#include "base/diag.hpp"
#include "base/escape.hpp"
#include "kit/database_path.hpp"
#include "kit/graphemes.hpp"
#include "kit/handoff.hpp"
#include "kit/settings_manager.hpp"

namespace mvapp {
namespace {

using AlertType = AlertEvent::AlertType;

constexpr Millis kRefreshTriggersDelay{300};

const char* kFailedSession = "Failed to save user session";

std::string yesNo(bool value) {
    return value ? "true" : "false";
}

// One refresh at a time: a synchronisation that finds the access token already replaced by
// another one's refresh uses the new token instead of spending the refresh token again.
std::mutex& refreshMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

AccountSyncViewModel::AccountSyncViewModel(Scheduler& scheduler, Config config, QObject* parent)
    : QObject(parent), scheduler_(scheduler), config_(std::move(config)) {
    restoreSession();
}

AccountSyncViewModel::~AccountSyncViewModel() = default;

void AccountSyncViewModel::onMain(std::function<void()> step) {
    handoff::toThreadOf(*this, std::move(step));
}

void AccountSyncViewModel::setIsRegistering(bool value) {
    if (isRegistering_ == value) return;
    isRegistering_ = value;
    emit changed();
}

void AccountSyncViewModel::setErrorMessage(std::optional<std::string> value) {
    errorMessage_ = std::move(value);
    emit changed();
}

// ---- session ----

void AccountSyncViewModel::restoreSession() {
    auto user = UserDataManager::shared().loadUser();
    const bool restored = user.has_value() && TokenManager::shared().hasTokens();
    isLogin_ = restored;
    userEmail_ = restored ? std::optional(user->email) : std::nullopt;
    currentUser_ = restored ? user : std::nullopt;
    emit changed();
    mv::print_line("Session restored - Logged in: " + yesNo(restored) +
                   ", User: " + (restored ? mv::one_line(user->email) : std::string("none")));
}

bool AccountSyncViewModel::validate(const std::string& email, const std::string& password) {
    const char* failure = nullptr;
    if (email.empty()) {
        failure = "Email cannot be empty";
    } else if (email.find('@') == std::string::npos || email.find('.') == std::string::npos) {
        failure = "Please enter a valid email address";
    } else if (password.empty()) {
        failure = "Password cannot be empty";
    } else if (graphemes(password).size() <= 5) {
        failure = "Password must be at least 6 characters";
    }
    if (failure == nullptr) return true;
    setErrorMessage(failure);
    showAlert(failure, AlertType::error, 5);
    return false;
}

void AccountSyncViewModel::registerUser(const std::string& email, const std::string& password,
                                        const std::string& confirmation) {
    if (!validate(email, password)) return;
    if (confirmation.empty()) {
        showAlert("Please confirm your password", AlertType::error, 5);
        return;
    }
    if (confirmation != password) {
        showAlert("Passwords do not match", AlertType::error, 5);
        return;
    }
    onMain([this] {
        isLoading_ = true;
        errorMessage_.reset();
        emit changed();
    });
    auto signedUp = std::make_shared<bool>(false);
    handoff::offMain(
        this,
        [email, password, signedUp] {
            *signedUp = isCText(email) && isCText(password) &&
                        accountCore().signUpUser(email.c_str(), password.c_str());
            mv::print_line("WM REMOTE Signup result:" + yesNo(*signedUp));
            if (*signedUp) mv::print_line("Successfully registered user: " + email);
        },
        [this, signedUp] {
            isLoading_ = false;
            if (*signedUp) {
                isRegistering_ = false;
                emit changed();
                showAlert("Account created successfully! 🎉 Confirm email", AlertType::success, 3);
            } else {
                errorMessage_ = "Failed to create a new account";
                emit changed();
                showAlert("Failed to create a new account", AlertType::error, 5);
            }
        });
}

void AccountSyncViewModel::login(const std::string& email, const std::string& password) {
    if (!validate(email, password)) return;
    onMain([this] {
        isLoading_ = true;
        errorMessage_.reset();
        emit changed();
    });
    // The answer holds the tokens only until the session is stored and the device row updated.
    auto stored = std::make_shared<std::optional<AuthResponse>>();
    handoff::offMain(
        this,
        [email, password, stored] {
            auto answer = requestLogin(email, password);
            if (!answer) {
                mv::print_line("Error remote login");
                return;
            }
            mv::print_line("WM LOGIN AuthResp:" + describeWithoutTokens(*answer));
            if (saveUserSession(*answer)) *stored = std::move(answer);
        },
        [this, email, stored] {
            if (*stored) {
                completeLogin(email, **stored);
            } else {
                errorMessage_ = kFailedSession;
                emit changed();
                showAlert(kFailedSession, AlertType::error, 5);
            }
            isLoading_ = false;
            emit changed();
        });
}

std::optional<AuthResponse> AccountSyncViewModel::requestLogin(const std::string& email,
                                                               const std::string& password) {
    if (!isCText(email) || !isCText(password)) {
        mv::print_line("Fail convert to Data");
        return std::nullopt;
    }
    auto text = takeCoreString(accountCore().loginUser(email.c_str(), password.c_str()));
    if (!text) {
        mv::print_line("login_user returned nothing");
        return std::nullopt;
    }
    if (!isUtf8(*text)) {
        mv::print_line("Fail convert to Data");
        return std::nullopt;
    }
    auto decoded = decodeAuthResponse(*text);
    if (!decoded) {
        mv::print_line("Error parse JSON: " + decoded.error);
        return std::nullopt;
    }
    return decoded.value;
}

bool AccountSyncViewModel::saveUserSession(const AuthResponse& answer) {
    // Tokens the keychain cannot keep are a failed sign-in: nothing of the session stays.
    bool ok = TokenManager::shared().saveTokens(answer.accessToken, answer.refreshToken);
    // The user and the login flags in one write.
    if (ok) ok = UserDataManager::shared().saveLogin(answer.user, "email");
    if (ok) {
        mv::print_line("User session saved successfully");
    } else {
        TokenManager::shared().removeTokens();
        mv::print_line("Failed to save user data");
    }
    return ok;
}

void AccountSyncViewModel::completeLogin(const std::string& email, const AuthResponse& answer) {
    isLoading_ = false;
    isLogin_ = true;
    userEmail_ = email;
    currentUser_ = answer.user;
    errorMessage_.reset();
    emit changed();
    if (auto device = UserService::shared().loadCachedUser()) {
        DefaultUser update = *device;
        update.userId = answer.user.id;
        update.email = answer.user.email;
        update.isLogin = true;
        handoff::offMain(nullptr,
                         [update, token = answer.accessToken] { updateDefaultUser(update, token); },
                         {});
    } else {
        mv::print_line("No cached user found");
    }
    mv::print_line("Successfully logged in user: " + email);
    showAlert("Welcome back! 👋", AlertType::success, 3);
}

bool AccountSyncViewModel::updateDefaultUser(const DefaultUser& user,
                                             const std::string& accessToken) {
    const std::string json = encode(user);
    if (!isCText(json) || !isCText(accessToken)) {
        mv::print_line("Failed to convert user data to string");
        return false;
    }
    mv::print_line("Updating DefaultUser with: " + json);
    if (accountCore().updateUserByDevice(json.c_str(), accessToken.c_str())) {
        mv::print_line("DefaultUser updated successfully");
        return true;
    }
    mv::print_line("Failed to update DefaultUser");
    return false;
}

void AccountSyncViewModel::signOutLocally() {
    UserDataManager::shared().logout();
    isLogin_ = false;
    userEmail_.reset();
    currentUser_.reset();
    errorMessage_.reset();
    emit changed();
}

void AccountSyncViewModel::logout() {
    // Read without any unlock prompt: this runs on the main thread.
    auto accessToken = TokenManager::shared().accessToken(false);
    signOutLocally();
    mv::print_line("User logged out");
    showAlert("You have been logged out successfully", AlertType::success, 3);
    // The backend's end of the session, best effort: the local sign-out is already complete.
    if (accessToken.present() && !accessToken.value.empty() && isCText(accessToken.value)) {
        handoff::offMain(
            nullptr,
            [token = std::move(accessToken.value)] { accountCore().logoutUser(token.c_str()); },
            {});
    }
}

// ---- synchronisation ----

void AccountSyncViewModel::syncAll() {
    std::optional<std::string> userId;
    if (currentUser_) userId = currentUser_->id;
    const auto path = dbPath();
    if (!path) {
        mv::print_error_line("Fail access to DB");
        std::exit(EXIT_FAILURE);
    }
    onMain([this] {
        isLoading_ = true;
        emit changed();
    });
    auto outcome = std::make_shared<SyncOutcome>(SyncOutcome::failed);
    handoff::offMain(
        this,
        [outcome, path = *path, userId] {
            *outcome = synchronise(path, userId);
            // The time is written here: a settings write waits for the disk, which the main
            // thread must not do.
            if (*outcome == SyncOutcome::success) recordSyncTime();
        },
        [this, outcome] { finishSync(*outcome); });
}

AccountSyncViewModel::SyncOutcome AccountSyncViewModel::synchronise(
    const std::string& dbPath, const std::optional<std::string>& userId) {
    // Only the backend's refusal of the refresh token (or a session with no refresh token at all)
    // ends the session. A session that cannot be read now (keyring locked, unlock prompt
    // dismissed or unanswered, no Secret Service) and a refresh that fails on the way are a
    // failed synchronisation: the session stays as it is, to be used again next time.
    const AccountCore& core = accountCore();
    auto& tokens = TokenManager::shared();
    const auto attempt = [&](const std::string& accessToken, bool* unauthorized) {
        *unauthorized = false;
        return core.syncTemplates(dbPath.c_str(), userId ? userId->c_str() : nullptr,
                                  accessToken.c_str(), unauthorized);
    };
    // A renewed pair the keychain could not take before is stored now if it can be; stored or
    // not, it is the session the reads below give.
    tokens.storeRenewedTokens();
    const StoredToken used = tokens.accessToken();
    if (used.unreadable()) return SyncOutcome::failed;
    bool unauthorized = false;
    if (!used.value.empty() && isCText(used.value)) {
        if (attempt(used.value, &unauthorized)) return SyncOutcome::success;
        if (!unauthorized) return SyncOutcome::failed;
    }
    if (!userId) return SyncOutcome::failed;

    // The access token was refused (or is gone): one refresh, then one more try.
    std::string fresh;
    {
        std::lock_guard lock(refreshMutex());
        const StoredToken current = tokens.accessToken();
        if (current.unreadable()) return SyncOutcome::failed;
        if (!current.value.empty() && current.value != used.value) {
            fresh = current.value;  // another synchronisation refreshed it meanwhile
        } else {
            const StoredToken refreshToken = tokens.refreshToken();
            if (refreshToken.unreadable()) return SyncOutcome::failed;
            if (refreshToken.value.empty() || !isCText(refreshToken.value)) {
                return SyncOutcome::sessionExpired;
            }
            bool refused = false;
            auto text = takeCoreString(core.refreshSession(refreshToken.value.c_str(), &refused));
            if (refused) return SyncOutcome::sessionExpired;
            auto answer = text && isUtf8(*text) ? decodeAuthResponse(*text).value : std::nullopt;
            // No answer, or one that cannot be read: the refresh token may still be good.
            if (!answer) return SyncOutcome::failed;
            // The backend has spent the old refresh token: the new pair is the session from
            // here on, used now even when the keychain cannot take it yet (then it is kept in
            // memory and stored by a later synchronisation).
            tokens.replaceTokens(answer->accessToken, answer->refreshToken);
            fresh = answer->accessToken;
        }
    }
    if (!isCText(fresh)) return SyncOutcome::failed;
    // A renewed token refused again is the backend's trouble, not the end of the session.
    if (attempt(fresh, &unauthorized)) return SyncOutcome::success;
    return SyncOutcome::failed;
}

void AccountSyncViewModel::recordSyncTime() {
    SettingsManager::shared().setLastSync(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) /
                                          1000.0);
}

void AccountSyncViewModel::finishSync(SyncOutcome outcome) {
    switch (outcome) {
        case SyncOutcome::success:
            // lastSync was recorded by the worker (recordSyncTime).
            refreshTriggers();
            showAlert("Sync successfully", AlertType::success, 3);
            break;
        case SyncOutcome::failed:
            showAlert("Sync failed", AlertType::error, 5);
            break;
        case SyncOutcome::sessionExpired:
            signOutLocally();
            showAlert("Session expired, please sign in again", AlertType::error, 5);
            break;
    }
    isLoading_ = false;
    emit changed();
}

void AccountSyncViewModel::refreshTriggers() {
    if (!config_.refreshTriggers) return;
    // The agent's list is rebuilt even when the tab is gone by then.
    scheduler_.after(kRefreshTriggersDelay, config_.refreshTriggers);
}

std::optional<std::string> AccountSyncViewModel::dbPath() const {
    if (!config_.dbPath.empty()) return config_.dbPath;
    return databasePath(config_.applicationId, [](const std::string& error) {
        mv::print_line("❌ Fail create dirrectory: " + error);
    });
}

// ---- banner ----

void AccountSyncViewModel::showAlert(const std::string& message, AlertEvent::AlertType type,
                                     double duration) {
    onMain([this, event = AlertEvent::make(message, type, duration)] {
        alertEvent_ = event;
        emit alertEventChanged();
    });
}

void AccountSyncViewModel::dismissAlert() {
    onMain([this] {
        alertEvent_.reset();
        emit alertEventChanged();
    });
}

}  // namespace mvapp
