// A test program that puts each of its arguments on CLIPBOARD in turn, INTERVAL milliseconds
// apart (answering requests meanwhile), says "ready" on standard output after the last, and then
// keeps answering for the last one until it is ended.
//
//   clip_copier INTERVAL TEXT...
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <functional>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: clip_copier INTERVAL TEXT...\n");
        return 2;
    }
    const int interval = args.front().toInt();
    const QStringList texts = args.mid(1);
    qsizetype next = 0;
    std::function<void()> copyNext = [&] {
        if (next == texts.size()) {
            std::printf("ready\n");
            std::fflush(stdout);
            return;
        }
        QGuiApplication::clipboard()->setText(texts[next++]);
        QTimer::singleShot(next == texts.size() ? 0 : interval, &app, copyNext);
    };
    QTimer::singleShot(0, &app, copyNext);
    return app.exec();
}
