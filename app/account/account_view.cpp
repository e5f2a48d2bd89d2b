/*
 * Builds the account tab's widgets and drives them from an AccountSyncViewModel it owns. The
 * constructor lays out a title, a sign-in/register form, a sync panel, a logout row and a banner.
 * It connects field edits to updateFieldState, Return and the buttons to the model's operations,
 * and the model's signals to redraw and the banner. redraw is the one place that maps model state
 * to what is shown, and it ends with updateFieldState, so the submit button and the mismatch hint
 * follow both model changes and typing.
 */
#include "account/account_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/user_service.hpp"
#include "kit/alert_view.hpp"
#include "kit/editor_style.hpp"
#include "kit/settings_manager.hpp"
#include "kit/spinner.hpp"
#include "kit/symbols.hpp"

namespace mvapp {

namespace {

// The colour is set through the palette's WindowText role, which QLabel uses for its text.
QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                  QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text, parent);
    label->setFont(style::font(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Only the border colour varies, so updateFieldState can switch the confirm field between gray and
// red by rebuilding this sheet. HexArgb keeps any alpha in the border colour.
QString fieldStyle(const QColor& border) {
    return QStringLiteral(
               "QLineEdit { background: transparent; border: 1px solid %1; border-radius: 8px;"
               " padding: 0 8px; color: %2; }")
        .arg(border.name(QColor::HexArgb), style::primaryLabel().name());
}

// The placeholder also becomes the accessible name, so an empty field is still named. Secure
// fields echo in Password mode.
QLineEdit* makeField(const QString& placeholder, bool secure, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(style::font(16));
    field->setFixedHeight(45);
    field->setStyleSheet(fieldStyle(style::systemGray()));
    if (secure) field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

AccountView::AccountView(Scheduler& scheduler, AccountSyncViewModel::Config config, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Account and Sync"));
    setAutoFillBackground(true);
    // The model is made without a Qt parent, so only the unique_ptr ends it. Its constructor
    // restores the session and emits changed before any connection exists.
    viewModel_ = std::make_unique<AccountSyncViewModel>(scheduler, std::move(config));
    // Seeded before the first redraw, so redraw's leaving-register check compares against the
    // model's starting mode.
    wasRegistering_ = viewModel_->isRegistering();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(20);

    auto* title = makeLabel(QStringLiteral("Account and Sync"), style::text::title,
                            style::primaryLabel(), this);
    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(24, 16, 24, 16);
    titleRow->addWidget(title, 1);
    root->addLayout(titleRow);
    // This stretch and the one after the sync panel keep the content vertically centred between
    // the title and the logout row.
    root->addStretch(1);

    // The account form, at most 400 wide, centred.
    form_ = new QWidget(this);
    // Setting equal minimum and maximum widths fixes the form at exactly 400.
    form_->setMaximumWidth(400);
    form_->setMinimumWidth(400);
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(16);
    formTitle_ = makeLabel(QStringLiteral("Sign In"), 22, style::primaryLabel(), form_);
    formTitle_->setAlignment(Qt::AlignCenter);
    formLayout->addWidget(formTitle_);
    email_ = makeField(QStringLiteral("Email"), false, form_);
    password_ = makeField(QStringLiteral("Password"), true, form_);
    confirm_ = makeField(QStringLiteral("Confirm Password"), true, form_);
    formLayout->addWidget(email_);
    formLayout->addWidget(password_);
    formLayout->addWidget(confirm_);

    // The mismatch hint row is shown only by updateFieldState, while registering with a differing
    // confirmation.
    hint_ = new QWidget(form_);
    auto* hintRow = new QHBoxLayout(hint_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    auto* hintSymbol = new QLabel(hint_);
    hintSymbol->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                       style::systemRed(), style::text::caption + 2));
    hintRow->addWidget(hintSymbol);
    hintRow->addWidget(makeLabel(QStringLiteral("Passwords do not match"), style::text::caption,
                                 style::systemRed(), hint_));
    hintRow->addStretch(1);
    hint_->setAccessibleName(QStringLiteral("Passwords do not match"));
    formLayout->addWidget(hint_);

    submit_ = new QPushButton(QStringLiteral("Login"), form_);
    submit_->setFont(style::font(16));
    submit_->setFixedHeight(30);
    submit_->setDefault(true);
    // The :disabled rule gives the look used while updateFieldState keeps the button off for
    // incomplete fields.
    submit_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 6px; }"
                       "QPushButton:disabled { background: %2; color: %3; }")
            .arg(style::accent().name(), QColor(255, 255, 255, 30).name(QColor::HexArgb),
                 style::secondaryLabel().name(QColor::HexArgb)));
    formLayout->addWidget(submit_);
    // Shown in place of the submit button while the model is loading; see redraw.
    formSpinner_ = new Spinner(24, form_);
    formLayout->addWidget(formSpinner_, 0, Qt::AlignHCenter);

    // redraw sets this button's text from the mode. Clicking it switches between sign-in and
    // register.
    modeLink_ = new QPushButton(form_);
    modeLink_->setFlat(true);
    modeLink_->setCursor(Qt::PointingHandCursor);
    modeLink_->setFont(style::font(16));
    modeLink_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; }").arg(style::systemBlue().name()));
    formLayout->addWidget(modeLink_, 0, Qt::AlignHCenter);
    root->addWidget(form_, 0, Qt::AlignHCenter);

    // The sync panel.
    syncPanel_ = new QWidget(this);
    auto* panel = new QVBoxLayout(syncPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(16);
    panel->addWidget(makeLabel(QStringLiteral("Sync all snippets"), style::text::largeTitle,
                               style::primaryLabel(), syncPanel_),
                     0, Qt::AlignHCenter);
    sync_ = new QToolButton(syncPanel_);
    sync_->setIcon(symbolIcon(QStringLiteral("arrow.2.circlepath"), style::systemGreen(), 60));
    sync_->setIconSize(QSize(60, 60));
    sync_->setAutoRaise(true);
    sync_->setAccessibleName(QStringLiteral("Sync"));
    sync_->setToolTip(QStringLiteral("Sync"));
    panel->addWidget(sync_, 0, Qt::AlignHCenter);
    lastSync_ = makeLabel(QString(), 18, style::primaryLabel(), syncPanel_);
    panel->addWidget(lastSync_, 0, Qt::AlignHCenter);
    syncSpinner_ = new Spinner(24, syncPanel_);
    panel->addWidget(syncSpinner_, 0, Qt::AlignHCenter);
    userEmail_ = makeLabel(QString(), 18, style::secondaryLabel(), syncPanel_);
    panel->addWidget(userEmail_, 0, Qt::AlignHCenter);
    root->addWidget(syncPanel_, 0, Qt::AlignHCenter);

    root->addStretch(1);

    logoutRow_ = new QWidget(this);
    auto* logoutLayout = new QHBoxLayout(logoutRow_);
    logoutLayout->setContentsMargins(40, 0, 40, 20);
    logout_ = new QPushButton(QStringLiteral("Logout"), logoutRow_);
    logout_->setFont(style::font(16, QFont::Medium));
    logout_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 6px; padding: 4px 14px; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(style::systemRed().name(), QColor(255, 255, 255, 26).name(QColor::HexArgb),
                 QColor(255, 255, 255, 46).name(QColor::HexArgb)));
    logout_->setAccessibleName(QStringLiteral("Logout"));
    logoutLayout->addWidget(logout_, 0, Qt::AlignHCenter);
    root->addWidget(logoutRow_);

    // The banner, over everything else of the tab.
    alert_ = new AlertView(this, scheduler, [this] { closeAlert(); });

    // Every edit recomputes the hint and the submit button state from the current texts.
    connect(email_, &QLineEdit::textChanged, this, [this] { updateFieldState(); });
    connect(password_, &QLineEdit::textChanged, this, [this] { updateFieldState(); });
    connect(confirm_, &QLineEdit::textChanged, this, [this] { updateFieldState(); });
    // Return in any field submits. submit itself rejects incomplete input and a running request,
    // so this does nothing while the button is off.
    connect(email_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(password_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(confirm_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    connect(modeLink_, &QPushButton::clicked, this, [this] { toggleMode(); });
    connect(logout_, &QPushButton::clicked, this, [this] { logoutAction(); });
    connect(sync_, &QToolButton::clicked, this, [this] { syncAction(); });
    // The model publishes its changes on the main thread, so redraw and the banner update touch
    // widgets only there.
    connect(viewModel_.get(), &AccountSyncViewModel::changed, this, [this] { redraw(); });
    connect(viewModel_.get(), &AccountSyncViewModel::alertEventChanged, this,
            [this] { alert_->setEvent(viewModel_->alertEvent()); });
    // The banner is seeded and the view is drawn once here, because the model's first changes came
    // before these connections.
    alert_->setEvent(viewModel_->alertEvent());
    redraw();
}

AccountView::~AccountView() = default;

// An empty confirmation is not a mismatch, so the hint waits until something is typed there.
bool AccountView::passwordsMismatch() const {
    return !confirm_->text().isEmpty() && confirm_->text() != password_->text();
}

bool AccountView::isSubmitDisabled() const {
    // Registering needs all three fields with matching passwords; signing in needs only email and
    // password. The raw texts are compared, with no trimming.
    if (viewModel_->isRegistering()) {
        return email_->text().isEmpty() || password_->text().isEmpty() ||
               confirm_->text().isEmpty() || password_->text() != confirm_->text();
    }
    return email_->text().isEmpty() || password_->text().isEmpty();
}

// isHidden ignores whether the ancestors are shown, so this is true whenever redraw last showed
// the spinner, even while the panel is hidden.
bool AccountView::syncSpinnerShown() const {
    return !syncSpinner_->isHidden();
}

void AccountView::submit() {
    // Stops a second request while one is running, for example when Return is pressed twice.
    if (isSubmitDisabled() || viewModel_->isLoading()) return;
    const std::string email = email_->text().toStdString();
    const std::string password = password_->text().toStdString();
    if (viewModel_->isRegistering()) {
        viewModel_->registerUser(email, password, confirm_->text().toStdString());
    } else {
        viewModel_->login(email, password);
    }
}

// setIsRegistering emits changed, so redraw has already run with the new mode before the error is
// cleared and the fields are emptied.
void AccountView::toggleMode() {
    viewModel_->setIsRegistering(!viewModel_->isRegistering());
    viewModel_->setErrorMessage(std::nullopt);
    clearFields();
}

void AccountView::clearFields() {
    email_->clear();
    password_->clear();
    confirm_->clear();
}

// The fields are cleared so that the form, shown again after sign-out, starts empty.
void AccountView::logoutAction() {
    viewModel_->logout();
    clearFields();
}

void AccountView::syncAction() {
    viewModel_->syncAll();
}

// The close goes through the model, and its alertEventChanged then clears the view's banner.
void AccountView::closeAlert() {
    viewModel_->dismissAlert();
}

void AccountView::updateFieldState() {
    // A mismatch can show only in register mode, because confirm is hidden while signing in.
    const bool mismatch = viewModel_->isRegistering() && passwordsMismatch();
    hint_->setVisible(mismatch);
    confirm_->setStyleSheet(fieldStyle(mismatch ? style::systemRed() : style::systemGray()));
    submit_->setEnabled(!isSubmitDisabled());
}

void AccountView::redraw() {
    const auto& vm = *viewModel_;
    // Leaving register mode (a mode change or a completed sign-up) empties the fields.
    if (wasRegistering_ && !vm.isRegistering()) clearFields();
    // Recorded after the check, so the next redraw compares against this mode. For example, a
    // completed sign-up sets isRegistering to false, and the fields are cleared once.
    wasRegistering_ = vm.isRegistering();

    const bool signedIn = vm.isLogin();
    form_->setVisible(!signedIn);
    syncPanel_->setVisible(signedIn);
    logoutRow_->setVisible(signedIn);

    const bool registering = vm.isRegistering();
    formTitle_->setText(registering ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    confirm_->setVisible(registering);
    submit_->setText(registering ? QStringLiteral("Register") : QStringLiteral("Login"));
    submit_->setAccessibleName(submit_->text());
    // While a request runs, the spinner takes the submit button's place, so the button cannot be
    // pressed again.
    submit_->setVisible(!vm.isLoading());
    formSpinner_->setVisible(vm.isLoading());
    modeLink_->setText(registering ? QStringLiteral("Already have an account? Sign In")
                                   : QStringLiteral("Need an account? Register"));
    modeLink_->setAccessibleName(modeLink_->text());

    // Read only for the panel on screen: a settings read can wait for a write in progress.
    if (signedIn) {
        lastSync_->setText(QStringLiteral("Last sync: ") +
                           SettingsManager::shared().lastSyncText());
    }
    // Follows the same isLoading flag as the form spinner; only one of the two panels is visible
    // at a time.
    syncSpinner_->setVisible(vm.isLoading());
    userEmail_->setVisible(vm.userEmail().has_value());
    // value_or leaves the text empty when no email is set, and the label is hidden then.
    userEmail_->setText(QString::fromStdString(vm.userEmail().value_or(std::string())));
    // Called last so the button and the hint reflect both the new mode and the current field
    // texts.
    updateFieldState();
}

// dbPath and refreshTriggers come from the editor context. applicationId stays empty, and the
// model reads it only when dbPath is empty.
std::unique_ptr<QWidget> makeAccountPanel(const EditorContext& context) {
    return std::make_unique<AccountView>(
        context.scheduler,
        AccountSyncViewModel::Config{context.dbPath, context.refreshTriggers, {}});
}

// Asks UserService to load or create the device's user. The completion discards the UserResult.
void refreshDeviceUser(QWidget& view, const EditorContext&) {
    UserService::shared().getOrCreateUser(&view, [](UserResult) {});
}

}  // namespace mvapp
