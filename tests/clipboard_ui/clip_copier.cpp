// A test program that puts each of its arguments on CLIPBOARD in turn, back to back, says
// "ready" on standard output, and then keeps answering for the last one until it is ended.
//
//   clip_copier TEXT...
#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList texts = app.arguments().mid(1);
    for (const QString& text : texts) QGuiApplication::clipboard()->setText(text);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
