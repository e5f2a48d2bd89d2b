// A test program that puts each of its arguments on CLIPBOARD in turn, INTERVAL milliseconds
// apart (answering requests meanwhile), says "ready" on standard output after the last, and then
// keeps answering for the last one until it is ended. With "-" alone it copies each line read from
// standard input instead, saying "copied" after each, as a running application copies on demand.
//
//   clip_copier INTERVAL TEXT...
//   clip_copier -
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: clip_copier INTERVAL TEXT... | clip_copier -\n");
        return 2;
    }
    if (args.front() == "-") {
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char line[4096];
            if (!std::fgets(line, sizeof line, stdin)) {
                input.setEnabled(false);
                return;
            }
            std::string text = line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
            std::printf("copied\n");
            std::fflush(stdout);
        });
        std::setvbuf(stdin, nullptr, _IONBF, 0);  // one line per notification, none kept back
        return app.exec();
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
