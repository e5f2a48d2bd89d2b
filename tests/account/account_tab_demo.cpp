// Shows the editor window on its "account" tab and saves screenshots of its three faces:
//   account_tab_demo OUTPUT_DIR
// Faces: the sign-in form, the register form with mismatched passwords, and the signed-in sync
// panel with a banner. The session lives in an in-memory keychain; nothing reaches a backend.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "account/account_view.hpp"
#include "account/session_store.hpp"
#include "editor/content_view.hpp"
#include "editor/editor_window.hpp"
#include "kit/qt_scheduler.hpp"
#include "kit/settings_manager.hpp"
#include "platform/fake_keychain.hpp"

namespace {

using namespace mvapp;

bool save(QWidget* window, const QString& path) {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

AccountView* accountTab(EditorWindowWidget& window) {
    window.contentView().selectMenu("main");
    window.contentView().selectMenu("account");
    return qobject_cast<AccountView*>(window.contentView().currentPanel());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir data;
    auto keychain = std::make_shared<platform::fake::FakeKeychain>();
    AuthKeychainManager::shared().useKeychain(keychain);
    UserDataManager::shared().logout();

    QtScheduler scheduler;
    EditorTabPanels panels;
    panels.account = makeAccountPanel;
    EditorWindowRequest request;
    request.dbPath = data.filePath(QStringLiteral("templates.db")).toStdString();
    EditorWindowWidget window(request, scheduler, std::move(panels));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) return 3;

    bool ok = true;
    // Signed out, sign-in mode.
    AccountView* tab = accountTab(window);
    if (!tab) return 4;
    tab->emailField()->setText(QStringLiteral("ann@example.com"));
    ok &= save(&window, out.filePath(QStringLiteral("account_sign_in.png")));

    // Register mode with a confirmation that differs.
    tab->toggleMode();
    tab->emailField()->setText(QStringLiteral("ann@example.com"));
    tab->passwordField()->setText(QStringLiteral("correct horse"));
    tab->confirmField()->setText(QStringLiteral("correct hors"));
    ok &= save(&window, out.filePath(QStringLiteral("account_register_mismatch.png")));

    // Signed in, synchronised a few minutes ago, with the sign-in banner.
    keychain->put("access_token", "a");
    keychain->put("refresh_token", "r");
    UserDataManager::shared().saveLogin({"u-1", "ann@example.com", "2026-01-01"}, "email");
    SettingsManager::shared().setLastSync(
        static_cast<double>(QDateTime::currentSecsSinceEpoch() - 5 * 60));
    tab = accountTab(window);
    tab->viewModel().showAlert("Welcome back! 👋", AlertEvent::AlertType::success, 30);
    ok &= save(&window, out.filePath(QStringLiteral("account_signed_in.png")));

    UserDataManager::shared().logout();
    return ok ? 0 : 1;
}
