// The agent: a tray program that watches typing and expands triggers into snippets.
#include <QApplication>

#include "agent/app_delegate.hpp"
#include "agent/qt_scheduler.hpp"
#include "agent/ui/quit_on_signal.hpp"
#include "agent/ui/widget_ui.hpp"
#include "clipboard/clipboard_overlay_window.hpp"
#include "overlay/snippet_overlay.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("morvantellix"));

    platform::Platform services = platform::makePlatform();
    platform::install(services);

    mvapp::QtScheduler scheduler;
    mvapp::QuitOnSignal quitOnSignal;
    mvapp::AgentUi ui = mvapp::makeWidgetUi();
    ui.makeSnippetOverlay = mvapp::makeSnippetOverlay;
    ui.makeClipboardOverlay = mvapp::makeClipboardOverlay;
    // The delegate lives for the whole run; start-up runs before the loop delivers any event.
    mvapp::AppDelegate delegate(services, scheduler, std::move(ui));
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
