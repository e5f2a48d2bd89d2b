// A test target window: one line edit with the focus, whose text is written to a file on every
// change, with a WM_CLASS of its own and a generated 64 px window icon (a red square on a
// transparent ground). When asked for, a second file receives the time of each change
// (CLOCK_MONOTONIC, nanoseconds) on its first line and the text after it, in one write.
//
// With --paste-delay-ms, the paste keys fetch the clipboard only N ms later (a busy application),
// and its text is inserted then.
//
//   qt_target --output FILE [--ready FILE] [--stamp FILE] [--name WM_CLASS] [--paste-delay-ms N]
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

// Written beside the file and renamed over it, so a reader never sees half a text. Not synced to
// the disk: that would cost milliseconds per change and hold up the next key.
void writeFile(const QString& path, const QByteArray& data) {
    if (path.isEmpty()) return;
    const QString partial = path + ".partial";
    {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        file.write(data);
    }
    std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData());
}

QByteArray monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QByteArray::number(static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec);
}

// Holds back the paste keys of a line edit: the clipboard is fetched `delay` ms later.
class LatePaste : public QObject {
  public:
    LatePaste(QLineEdit* edit, int delay) : QObject(edit), edit_(edit), delay_(delay) {
        edit->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
        QTimer::singleShot(delay_, edit_,
                           [edit = edit_] { edit->insert(QGuiApplication::clipboard()->text()); });
        return true;
    }

  private:
    QLineEdit* edit_;
    int delay_;
};

}  // namespace

int main(int argc, char** argv) {
    QString name = "QtTarget";
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--name") name = QString::fromLocal8Bit(argv[i + 1]);
    // The application name becomes the window's WM_CLASS.
    QCoreApplication::setApplicationName(name);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"output", "File that receives the text.", "file"});
    parser.addOption({"ready", "File made once the line edit has the focus.", "file"});
    parser.addOption({"stamp", "File that receives the time of each change and the text.", "file"});
    parser.addOption({"name", "WM_CLASS of the window.", "name"});
    parser.addOption(
        {"paste-delay-ms", "Fetch the clipboard this long after the paste keys.", "ms"});
    parser.process(app);
    const QString output = parser.value("output");
    const QString stamp = parser.value("stamp");
    const QString ready = parser.value("ready");

    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.fillRect(8, 8, 48, 48, QColor(255, 0, 0));
    }

    QLineEdit edit;
    edit.setWindowTitle("qt_target");
    edit.setWindowIcon(QIcon(pixmap));
    edit.resize(480, 40);
    writeFile(output, QByteArray());
    QObject::connect(&edit, &QLineEdit::textChanged, [&](const QString& text) {
        if (!stamp.isEmpty()) writeFile(stamp, monotonicNow() + '\n' + text.toUtf8());
        writeFile(output, text.toUtf8());
    });
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now == &edit) writeFile(ready, "ready");
    });
    if (parser.isSet("paste-delay-ms"))
        new LatePaste(&edit, parser.value("paste-delay-ms").toInt());  // owned by the edit
    edit.show();
    edit.raise();
    edit.activateWindow();
    return app.exec();
}
