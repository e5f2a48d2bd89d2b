// The body of the Qt test programs' main: runs every test in a private home (settings and data go
// to a temporary folder), on the offscreen platform, under a QCoreApplication (logic) or a
// QApplication (widgets).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTemporaryDir>

namespace mvtest {

template <class Application>
int runTestsInPrivateHome(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace mvtest
