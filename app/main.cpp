// The agent: a tray program that watches typing and expands triggers into snippets.
#include <QApplication>
#include <QStandardPaths>
#include <cstdlib>
#include <optional>
#include <string>

#include "account/account_view.hpp"
#include "account/user_service.hpp"
#include "agent/app_delegate.hpp"
#include "agent/quit_at_once.hpp"
#include "agent/single_instance.hpp"
#include "agent/ui/quit_on_signal.hpp"
#include "agent/ui/widget_ui.hpp"
#include "base/diag.hpp"
#include "clipboard/clipboard_overlay_window.hpp"
#include "clipboard/clipboard_view.hpp"
#include "editor/editor_window.hpp"
#include "kit/database_path.hpp"
#include "kit/qt_scheduler.hpp"
#include "kit/settings_manager.hpp"
#include "morvantellix_core.h"
#include "overlay/snippet_overlay.hpp"
#include "platform/platform.hpp"

namespace {

std::string noDisplayLine() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return "❌ No X11 display: DISPLAY is not set. Start Morvantellix in an X11 session";
    return std::string("❌ Cannot open the X11 display \"") + display +
           "\": start Morvantellix in an X11 session";
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing here works without an X11 display (and QApplication would abort without one).
    if (!platform::displayReachable()) {
        mv::print_error_line(noDisplayLine());
        return EXIT_FAILURE;
    }
    // One agent per user and display: a second one would expand every trigger twice and record
    // the first one's pastes as copies. It leaves before touching the store or the clipboard.
    mvapp::AppDelegate::Config config;
    mvapp::SingleInstance instance(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
        QString::fromLocal8Bit(qgetenv("DISPLAY")),
        QString::fromStdString(mvapp::dataFolderName(config.applicationId)));
    switch (instance.state()) {
        case mvapp::SingleInstance::State::Acquired:
            break;
        case mvapp::SingleInstance::State::HeldByAnother:
            mv::print_line("Morvantellix is already running on this display");
            return EXIT_SUCCESS;
        case mvapp::SingleInstance::State::Unavailable:
            mv::print_error_line("⚠️ Cannot make the lock " +
                                 instance.fileName().toStdString() +
                                 ": a second agent on this display would not be noticed");
            break;
    }

    // Every quit from here on ends the process at once, without unwinding (see there).
    mvapp::QuitAtOnce quit(instance);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("morvantellix"));

    // The backend the account features use comes from the user's settings; none is built in.
    const auto& settings = mvapp::SettingsManager::shared();
    set_backend_config(settings.backendURL().toUtf8().constData(),
                       settings.backendAnonKey().toUtf8().constData());

    std::optional<platform::Platform> made = platform::makePlatform();
    if (!made) {  // the display went away since the check above
        mv::print_error_line(noDisplayLine());
        return EXIT_FAILURE;
    }
    platform::Platform services = std::move(*made);
    platform::install(services);

    mvapp::QtScheduler scheduler;
    const mvapp::QuitOnSignal quitOnSignal([&quit] { quit.now(EXIT_SUCCESS); });
    mvapp::AgentUi ui = mvapp::makeWidgetUi();
    // Not the loop's quit: an open message box refuses it, and a nested loop would hold it up.
    ui.terminate = [&quit] { quit.now(EXIT_SUCCESS); };
    ui.makeSnippetOverlay = [&scheduler](mvapp::SnippetOverlayRequest request) {
        return mvapp::makeSnippetOverlay(scheduler, std::move(request));
    };
    ui.makeClipboardOverlay = mvapp::makeClipboardOverlay;
    // The editor window's clipboard and account tabs; an empty factory shows an empty panel.
    mvapp::EditorTabPanels editorPanels;
    editorPanels.clipboard = [](const mvapp::EditorContext& c) -> std::unique_ptr<QWidget> {
        return std::make_unique<mvapp::ClipboardView>(c.scheduler, c.dbPath, c.refreshTriggers);
    };
    editorPanels.account = mvapp::makeAccountPanel;
    editorPanels.onShown = mvapp::refreshDeviceUser;
    ui.makeEditorWindow = mvapp::editorWindowFactory(scheduler, std::move(editorPanels));
    // The delegate lives for the whole run; start-up runs before the loop delivers any event.
    config.clipboardWorker = true;  // a slow clipboard owner never holds up the windows or keys
    config.deviceUserId = mvapp::cachedDeviceUserId;  // the id the clipboard's records carry
    mvapp::AppDelegate delegate(services, scheduler, std::move(ui), config);
    quit.setTeardown([&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    // The loop ends only when something outside the agent quits it (Qt itself, at the end of a
    // desktop session): the same end then, not the unwinding that would wait for pending work.
    quit.now(application.exec());
}
