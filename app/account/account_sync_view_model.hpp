// AccountSyncViewModel: the account tab's model. It restores a stored session when made, checks
// e-mail and password, signs up, signs in (storing the session in the keychain and the
// settings), records the sign-in in the device's backend row, signs out, and synchronises the
// user's snippets. Every outcome is published as a banner event. Backend calls run on worker
// threads; every published change happens on the main thread.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "account/account_records.hpp"
#include "kit/alert_event.hpp"
#include "kit/scheduler.hpp"

namespace mvapp {

class AccountSyncViewModel : public QObject {
    Q_OBJECT

  public:
    // `dbPath`: the snippet database (empty: formed by the path rule from `applicationId`);
    // `refreshTriggers`: rebuilds the agent's trigger list (may be empty).
    struct Config {
        std::string dbPath;
        std::function<void()> refreshTriggers;
        std::string applicationId;
    };
    AccountSyncViewModel(Scheduler& scheduler, Config config, QObject* parent = nullptr);
    ~AccountSyncViewModel() override;

    // Published state.
    bool isLogin() const { return isLogin_; }
    bool isRegistering() const { return isRegistering_; }
    void setIsRegistering(bool value);
    const std::optional<std::string>& userEmail() const { return userEmail_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> value);
    bool isLoading() const { return isLoading_; }
    const std::optional<User>& currentUser() const { return currentUser_; }
    const std::optional<AlertEvent>& alertEvent() const { return alertEvent_; }

    // Operations of the tab.
    void restoreSession();
    void registerUser(const std::string& email, const std::string& password,
                      const std::string& confirmation);
    void login(const std::string& email, const std::string& password);
    void logout();
    void syncAll();
    bool validate(const std::string& email, const std::string& password);
    void showAlert(const std::string& message, AlertEvent::AlertType type, double duration);
    void dismissAlert();

    // Steps of the operations (run where their comments say).
    // Signs in at the backend and reads its answer (worker).
    static std::optional<AuthResponse> requestLogin(const std::string& email,
                                                    const std::string& password);
    // Stores the session; false when it could not be stored, leaving nothing of it (worker).
    static bool saveUserSession(const AuthResponse& answer);
    // Records the sign-in in the device's backend row, with the session's access token (worker).
    static bool updateDefaultUser(const DefaultUser& user, const std::string& accessToken);
    void completeLogin(const std::string& email, const AuthResponse& answer);

    enum class SyncOutcome { success, failed, sessionExpired };
    // One synchronisation with the stored session: refreshes a refused access token once and
    // tries again (worker). `sessionExpired` only when the backend refused the refresh token or
    // none is stored; a session that cannot be read now is a failed synchronisation.
    static SyncOutcome synchronise(const std::string& dbPath,
                                   const std::optional<std::string>& userId);
    // The current time as the last successful synchronisation (worker).
    static void recordSyncTime();
    void finishSync(SyncOutcome outcome);
    std::optional<std::string> dbPath() const;
    void refreshTriggers();

  signals:
    // Any published value other than the banner event changed.
    void changed();
    void alertEventChanged();

  private:
    // Runs `step` on the main thread's next turn while this model lives.
    void onMain(std::function<void()> step);
    void signOutLocally();

    Scheduler& scheduler_;
    Config config_;
    bool isLogin_ = false;
    bool isRegistering_ = false;
    std::optional<std::string> userEmail_;
    std::optional<std::string> errorMessage_;
    bool isLoading_ = false;
    std::optional<User> currentUser_;
    std::optional<AlertEvent> alertEvent_;
};

}  // namespace mvapp
