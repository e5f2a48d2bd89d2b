// AccountView: the editor's "account" tab. Signed out it shows the sign-in form or, in register
// mode, the form that creates an account; signed in it shows the manual synchronisation, the
// last-sync time, the signed-in e-mail and "Logout". It owns its model and the three typed texts,
// draws what the model publishes and forwards the user's actions; the model's banner is laid
// over the tab.
#pragma once

#include <QWidget>
#include <memory>

#include "account/account_sync_view_model.hpp"
#include "kit/editor_context.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace mvapp {

class AlertView;
class Spinner;

class AccountView : public QWidget {
    Q_OBJECT

  public:
    AccountView(Scheduler& scheduler, AccountSyncViewModel::Config config,
                QWidget* parent = nullptr);
    ~AccountView() override;

    AccountSyncViewModel& viewModel() { return *viewModel_; }

    // The tab's actions.
    void submit();
    void toggleMode();
    void clearFields();
    void logoutAction();
    void syncAction();
    void closeAlert();

    // Derived values of the typed texts.
    bool isSubmitDisabled() const;
    bool passwordsMismatch() const;

    // Parts, for tests and screenshots.
    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QLineEdit* confirmField() const { return confirm_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* modeLink() const { return modeLink_; }
    QPushButton* logoutButton() const { return logout_; }
    QToolButton* syncButton() const { return sync_; }
    QLabel* formTitle() const { return formTitle_; }
    QLabel* lastSyncLabel() const { return lastSync_; }
    QLabel* emailLabel() const { return userEmail_; }
    QWidget* mismatchHint() const { return hint_; }
    QWidget* form() const { return form_; }
    QWidget* syncPanel() const { return syncPanel_; }
    bool syncSpinnerShown() const;
    AlertView* alertView() const { return alert_; }

  private:
    void redraw();
    void updateFieldState();

    std::unique_ptr<AccountSyncViewModel> viewModel_;
    bool wasRegistering_ = false;

    QWidget* form_ = nullptr;
    QLabel* formTitle_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QWidget* hint_ = nullptr;
    QPushButton* submit_ = nullptr;
    Spinner* formSpinner_ = nullptr;
    QPushButton* modeLink_ = nullptr;

    QWidget* syncPanel_ = nullptr;
    QToolButton* sync_ = nullptr;
    QLabel* lastSync_ = nullptr;
    Spinner* syncSpinner_ = nullptr;
    QLabel* userEmail_ = nullptr;
    QPushButton* logout_ = nullptr;
    QWidget* logoutRow_ = nullptr;

    AlertView* alert_ = nullptr;
};

// The account tab's panel, for the editor window's seam.
std::unique_ptr<QWidget> makeAccountPanel(const EditorContext& context);
// Refreshes (or creates) the device user off the main thread each time the editor window is
// shown; the outcome is not shown, and it is dropped when the window goes first.
void refreshDeviceUser(QWidget& view, const EditorContext& context);

}  // namespace mvapp
