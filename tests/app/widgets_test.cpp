// The agent's windows under the offscreen platform: the status menu's Quit, from the menu and by
// its shortcut.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <thread>

#include "agent/app_delegate.hpp"
#include "agent/ui/widget_ui.hpp"
#include "base/diag.hpp"
#include "kit/handoff.hpp"
#include "kit/qt_scheduler.hpp"
#include "platform/fake.hpp"

using namespace mvapp;

namespace {

QMenu* statusMenu() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w)) return menu;
    }
    return nullptr;
}

// The agent on the in-memory platform, launched, ending its run when the application quits.
struct LaunchedAgent {
    mv::ConsoleCapture quiet{[](std::string_view, bool) {}};
    platform::fake::FakePlatform fp;
    QtScheduler scheduler;
    AppDelegate agent{fp.platform(), scheduler, makeWidgetUi()};
    QObject ending;

    LaunchedAgent() {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &ending,
                         [this] { agent.applicationWillTerminate(); });
        agent.applicationDidFinishLaunching();
    }
};

// Runs the application's loop until something quits it; exit code 3 when nothing does within
// 10 seconds.
int runUntilQuit() {
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    watchdog.start(10'000);
    return QApplication::exec();
}

}  // namespace

TEST(StatusMenu, QuitActionEndsTheLoopAndStopsTheTap) {
    LaunchedAgent launched;
    const auto& fp = launched.fp;
    ASSERT_TRUE(fp.keyTap->running());

    QMenu* menu = statusMenu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Editor");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Quit");
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    QTimer::singleShot(0, actions[2], &QAction::trigger);
    EXPECT_EQ(runUntilQuit(), 0);
    EXPECT_FALSE(fp.keyTap->running());
    EXPECT_EQ(fp.keyTap->stopCalls(), 1);
}

// Ctrl+Q quits from whichever of the agent's windows has the keyboard, the open status menu
// included, while tasks handed over from other threads pass by (in a thread build, the shortcut
// must not look at those tasks' events: Qt hands them over under locks the sanitizer cannot see).
TEST(StatusMenu, CtrlQQuitsFromTheAgentsWindowsAndTheOpenMenu) {
    struct Case {
        const char* where;
        // Gives the keyboard to one of the agent's windows; returns how Ctrl+Q reaches it (empty
        // when the window did not get the keyboard).
        std::function<std::function<void()>(QMenu&, QWidget&)> takeKeyboard;
    };
    const Case cases[] = {
        {"an agent window",
         [](QMenu&, QWidget& window) -> std::function<void()> {
             window.show();
             window.activateWindow();
             if (!QTest::qWaitForWindowActive(&window)) return {};
             // As the window system delivers it: to the window that has the keyboard.
             QWindow* handle = window.windowHandle();
             return [handle] { QTest::keyClick(handle, Qt::Key_Q, Qt::ControlModifier); };
         }},
        {"the open status menu",
         [](QMenu& menu, QWidget&) -> std::function<void()> {
             menu.popup(QPoint(10, 10));
             if (!QTest::qWaitForWindowExposed(&menu)) return {};
             // As Qt passes it on while a menu is open: to the menu itself.
             QMenu* open = &menu;
             return [open] { QTest::keyClick(open, Qt::Key_Q, Qt::ControlModifier); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        LaunchedAgent launched;
        const auto& fp = launched.fp;
        QMenu* menu = statusMenu();
        ASSERT_NE(menu, nullptr);

        QWidget window;
        window.setWindowTitle("Agent window");
        window.resize(200, 100);
        const auto pressCtrlQ = c.takeKeyboard(*menu, window);
        ASSERT_TRUE(pressCtrlQ);

        // Another thread hands tasks over while the loop runs; the last one presses Ctrl+Q.
        static constexpr int kTasks = 50;
        QObject receiver;
        int handed = 0;
        std::thread worker;
        QTimer::singleShot(0, &receiver, [&] {
            worker = std::thread([&] {
                for (int i = 0; i < kTasks; ++i) {
                    handoff::toThreadOf(receiver, [&handed, &pressCtrlQ] {
                        if (++handed == kTasks) pressCtrlQ();
                    });
                }
            });
        });
        EXPECT_EQ(runUntilQuit(), 0);
        if (worker.joinable()) worker.join();
        EXPECT_EQ(fp.keyTap->stopCalls(), 1);
        EXPECT_EQ(handed, kTasks);
    }
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
