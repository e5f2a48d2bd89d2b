// A test program that saves the whole screen of the display it runs on as a PNG, so that an
// end-to-end test can leave a picture of what it saw when it fails.
//
//   screen_grab FILE
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2 || QGuiApplication::primaryScreen() == nullptr) return 2;
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))
               ? 0
               : 1;
}
