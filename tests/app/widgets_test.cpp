// The agent's windows under the offscreen platform: the status menu's Quit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "agent/app_delegate.hpp"
#include "agent/ui/widget_ui.hpp"
#include "bridge/console.hpp"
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

}  // namespace

TEST(StatusMenu, QuitActionEndsTheLoopAndStopsTheTap) {
    ConsoleCapture quiet([](std::string_view, bool) {});
    platform::fake::FakePlatform fp;
    QtScheduler scheduler;
    AppDelegate agent(fp.platform(), scheduler, makeWidgetUi());
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                     [&agent] { agent.applicationWillTerminate(); });
    agent.applicationDidFinishLaunching();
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
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    watchdog.start(10'000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(fp.keyTap->running());
    EXPECT_EQ(fp.keyTap->stopCalls(), 1);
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
