// The account tab offscreen with the keychain twin: its faces, the submit rules, the mismatch
// hint, the mode link and the accessible names.
#include "account/account_view.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "account_fixture.hpp"
#include "agent/virtual_scheduler.hpp"
#include "kit/editor_style.hpp"

namespace {

using mvapp::AccountView;

class AccountViewTest : public mvtest::AccountTest {
  protected:
    std::unique_ptr<AccountView> makeView() {
        auto view = std::make_unique<AccountView>(
            scheduler_, mvapp::AccountSyncViewModel::Config{
                            dir_.filePath("templates.db").toStdString(), {}, {}});
        view->resize(1000, 800);
        view->show();
        return view;
    }
    QTemporaryDir dir_;
    mvapp::VirtualScheduler scheduler_;
};

// The submit button needs both email and password to be non-empty, and whitespace is not trimmed.
// An email of a single space alone leaves it disabled; adding a single-space password enables it.
TEST_F(AccountViewTest, SignInFaceAndItsSubmitRule) {
    auto view = makeView();
    EXPECT_TRUE(view->form()->isVisible());
    EXPECT_FALSE(view->syncPanel()->isVisible());
    EXPECT_FALSE(view->logoutButton()->isVisible());
    EXPECT_EQ(view->formTitle()->text(), "Sign In");
    EXPECT_FALSE(view->confirmField()->isVisible());
    EXPECT_EQ(view->submitButton()->text(), "Login");
    EXPECT_EQ(view->modeLink()->text(), "Need an account? Register");
    EXPECT_EQ(view->emailField()->accessibleName(), "Email");
    EXPECT_EQ(view->passwordField()->accessibleName(), "Password");
    EXPECT_EQ(view->submitButton()->accessibleName(), "Login");
    EXPECT_EQ(view->modeLink()->accessibleName(), "Need an account? Register");
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);

    EXPECT_FALSE(view->submitButton()->isEnabled());
    view->emailField()->setText(" ");
    EXPECT_FALSE(view->submitButton()->isEnabled());
    view->passwordField()->setText(" ");  // a single space counts
    EXPECT_TRUE(view->submitButton()->isEnabled());
}

// Switching into register mode empties the email field, so the test types the email again after
// clicking the link.
TEST_F(AccountViewTest, RegisterFaceMismatchHintAndClearedFields) {
    auto view = makeView();
    view->emailField()->setText("ann@example.com");
    view->modeLink()->click();
    EXPECT_TRUE(view->viewModel().isRegistering());
    EXPECT_EQ(view->emailField()->text(), "");
    EXPECT_EQ(view->formTitle()->text(), "Create Account");
    EXPECT_TRUE(view->confirmField()->isVisible());
    EXPECT_EQ(view->confirmField()->accessibleName(), "Confirm Password");
    EXPECT_EQ(view->submitButton()->text(), "Register");
    EXPECT_EQ(view->modeLink()->text(), "Already have an account? Sign In");

    view->emailField()->setText("ann@example.com");
    view->passwordField()->setText("secret1");
    // An empty confirmation shows no hint, yet submit stays disabled because it still differs from
    // "secret1".
    EXPECT_FALSE(view->mismatchHint()->isVisible());  // empty confirmation: no hint
    EXPECT_FALSE(view->submitButton()->isEnabled());
    view->confirmField()->setText("secret2");
    // A differing confirmation shows the hint and gives the field a stylesheet containing the
    // system red colour, compared in HexArgb form because that is the format the test searches the
    // stylesheet for.
    EXPECT_TRUE(view->mismatchHint()->isVisible());
    EXPECT_TRUE(view->confirmField()->styleSheet().contains(
        mvapp::style::systemRed().name(QColor::HexArgb)));
    EXPECT_FALSE(view->submitButton()->isEnabled());
    // Once the confirmation matches, the hint hides and submit is enabled, since email, password
    // and confirmation are now all filled in and agree.
    view->confirmField()->setText("secret1");
    EXPECT_FALSE(view->mismatchHint()->isVisible());
    EXPECT_TRUE(view->submitButton()->isEnabled());

    // Register mode ending (here by the link) empties the fields.
    view->modeLink()->click();
    // Leaving register mode empties the password and confirmation fields as well.
    EXPECT_FALSE(view->viewModel().isRegistering());
    EXPECT_EQ(view->passwordField()->text(), "");
    EXPECT_EQ(view->confirmField()->text(), "");
}

// The tokens and saved login are stored before makeView, so the view opens straight onto the sync
// panel. No last sync is set, so the label reads "Never".
TEST_F(AccountViewTest, SignedInFaceAndLogout) {
    keychain_->put("access_token", "a");
    keychain_->put("refresh_token", "r");
    mvapp::UserDataManager::shared().saveLogin({"u-1", "ann@example.com", "c"}, "email");
    auto view = makeView();
    EXPECT_FALSE(view->form()->isVisible());
    EXPECT_TRUE(view->syncPanel()->isVisible());
    EXPECT_EQ(view->lastSyncLabel()->text(), "Last sync: Never");
    EXPECT_EQ(view->emailLabel()->text(), "ann@example.com");
    EXPECT_EQ(view->syncButton()->accessibleName(), "Sync");
    EXPECT_EQ(view->logoutButton()->accessibleName(), "Logout");
    EXPECT_FALSE(view->syncSpinnerShown());

    // Logout returns to the sign-in face with an empty email and leaves no keychain item behind.
    view->logoutButton()->click();
    EXPECT_TRUE(view->form()->isVisible());
    EXPECT_EQ(view->formTitle()->text(), "Sign In");
    EXPECT_EQ(view->emailField()->text(), "");
    EXPECT_TRUE(keychain_->empty());
}

}  // namespace
