// Screenshots of the editor's clipboard tab: the tab in the agent's own "Snippets Editor" window
// over a history of its own, shot from the screen so that the sheets, the open drop-down list,
// the menus and a message box show over the window. Prints each sheet's width.
//
//   clipboard_tab_shots OUTPUT_DIR
#include <sqlite3.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <functional>

#include "clipboard/add_to_snippet_view.hpp"
#include "clipboard/clipboard_help_view.hpp"
#include "clipboard/clipboard_item_row.hpp"
#include "clipboard/clipboard_list_view.hpp"
#include "clipboard/clipboard_view.hpp"
#include "clipboard/clipboard_view_model.hpp"
#include "editor/content_view.hpp"
#include "editor/editor_window.hpp"
#include "kit/qt_scheduler.hpp"
#include "morvantellix_core.h"

namespace {

// A 64 px application icon: a rounded square of `color` with a letter.
QByteArray icon(const QColor& color, const QString& letter) {
    // The canvas starts transparent so that only the rounded square and its letter are opaque;
    // everything outside the 12 px corners stays clear.
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    // A 4 px margin on each side leaves a 56 px square inside the 64 px image.
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, letter);
    p.end();
    // The picture is encoded as PNG bytes in memory through a QBuffer, and those bytes go into the
    // history's icon column as a blob.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Writes seven records straight into clipboard_history at `path`, with times relative to now:
// today at 9:05, half an hour and an hour before that, yesterday at 23:59 and 18:02, and four and
// five days ago. The records include one without an icon, one with an empty application name and
// one whose icon bytes are not a PNG.
void fill(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime today9 = QDateTime(now.date(), QTime(9, 5));
    struct Row {
        const char* text;
        const char* app;
        QByteArray icon;
        qint64 at;
    };
    const QByteArray firefox = icon(QColor(230, 110, 30), "F");
    const QByteArray kate = icon(QColor(40, 120, 220), "K");
    const QByteArray term = icon(QColor(60, 60, 60), ">");
    const std::vector<Row> rows = {
        {"https://example.org/docs/getting-started?lang=en", "Firefox", firefox,
         today9.toSecsSinceEpoch()},
        {"git commit -m \"Fix the paging offset after a deletion\"", "Terminal", term,
         today9.addSecs(-1800).toSecsSinceEpoch()},
        {"Dear team,\n\nthe release is planned for Friday. Please review the open merge requests "
         "before Thursday noon and mark anything that must wait for the next one.\n\nThanks",
         "Kate", kate, today9.addSecs(-3600).toSecsSinceEpoch()},
        {"SELECT id, text FROM clipboard_history ORDER BY created_at DESC LIMIT 30",
         "Kate",
         {},
         QDateTime(now.date().addDays(-1), QTime(23, 59)).toSecsSinceEpoch()},
        {"   only the middle of this text is shown   ", "Firefox", firefox,
         QDateTime(now.date().addDays(-1), QTime(18, 2)).toSecsSinceEpoch()},
        {"a note without an application",
         "",
         {},
         QDateTime(now.date().addDays(-4), QTime(18, 45)).toSecsSinceEpoch()},
        {"not an image icon", "Broken", QByteArray("not a png"),
         QDateTime(now.date().addDays(-5), QTime(7, 30)).toSecsSinceEpoch()},
    };
    int i = 0;
    for (const Row& r : rows) {
        sqlite3_stmt* st = nullptr;
        // VALUES names no columns, so the insert fills the table's six columns in order; the
        // second column is always ''.
        sqlite3_prepare_v2(db, "INSERT INTO clipboard_history VALUES (?1, '', ?2, ?3, ?4, ?5)", -1,
                           &st, nullptr);
        // The ids run from shot-0 to shot-6, in the order of `rows`.
        const std::string id = "shot-" + std::to_string(i++);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, r.text, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, r.app, -1, SQLITE_TRANSIENT);
        // An empty QByteArray stands for "no icon" and is stored as SQL NULL, as for the SELECT
        // record and the note.
        if (r.icon.isEmpty()) {
            sqlite3_bind_null(st, 4);
        } else {
            // sqlite3_bind_blob takes an int length, hence the cast; SQLITE_TRANSIENT makes SQLite
            // copy the bytes before the Row goes away.
            sqlite3_bind_blob(st, 4, r.icon.constData(), static_cast<int>(r.icon.size()),
                              SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(st, 5, r.at);
        // A single step runs the INSERT, and the statement is finalized before the next row
        // prepares a new one.
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// Processes events for a fixed time, 400 ms by default, whatever the state, so that repaints,
// layouts and popups have landed before a shot.
void settle(int ms = 400) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Polls `done` between event passes of up to 20 ms each, for at most 10 s; on timeout it returns
// false, and main shoots either way.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void shoot(const QString& file) {
    settle();
    // The whole screen: the window with whatever lies over it (sheets, lists, menus).
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs the whole screen rather than one widget, which is why sheets, popups and
    // menus outside the window's own pixels are captured.
    const QPixmap shot = screen->grabWindow(0);
    shot.save(file);
    // Each written file is printed on its own line, before any widths that follow it.
    std::printf("%s\n", qPrintable(file));
}

// Prints the inner width next to the frame geometry, which includes any decoration and lies in
// screen coordinates.
void measure(const char* name, const QWidget* sheet) {
    const QRect frame = sheet->frameGeometry();
    std::printf("%s: width %d, frame %dx%d at %d,%d\n", name, sheet->width(), frame.width(),
                frame.height(), frame.x(), frame.y());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // With no output folder the program exits with 2 and takes no shots.
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The temporary folder, with its database, is removed when main returns.
    QTemporaryDir dir;
    const std::string path = dir.filePath("templates.db").toStdString();
    // The handle is freed at once; after this, fill() and the window reach the history only
    // through `path`.
    free_core_handle(create_clipboard_state(path.c_str()));

    // The agent's editor window with its clipboard tab, as app/main.cpp makes them.
    mvapp::QtScheduler scheduler;
    mvapp::EditorTabPanels panels;
    // The factory builds the clipboard panel from the editor context's scheduler, database path
    // and refresh triggers.
    panels.clipboard = [](const mvapp::EditorContext& c) -> std::unique_ptr<QWidget> {
        return std::make_unique<mvapp::ClipboardView>(c.scheduler, c.dbPath, c.refreshTriggers);
    };
    mvapp::EditorWindowRequest request;
    request.dbPath = path;
    mvapp::EditorWindowWidget window(std::move(request), scheduler, std::move(panels));
    window.contentView().selectMenu("clipboard");
    // The cast relies on the selected "clipboard" panel being the ClipboardView that the factory
    // above creates.
    auto* view = static_cast<mvapp::ClipboardView*>(window.contentView().currentPanel());

    // Empty history.
    waitFor([&] { return window.isVisible() && !view->viewModel().isReloading(); });
    shoot(out + "/clipboard_empty.png");

    // Records from several applications, with the banner of a copy-back.
    fill(path);
    // The view model has to reload to see the rows that fill() wrote behind its back; the wait
    // below ends once at least one record is loaded.
    view->viewModel().reload();
    waitFor([&] { return !view->viewModel().records().empty(); });
    view->viewModel().showSuccess("Copied to clipboard", 60);
    shoot(out + "/clipboard_records.png");
    // Clearing the alert keeps the banner out of the later shots.
    view->viewModel().setAlertEvent(std::nullopt);

    // The filter's drop-down list open.
    view->filterMenu()->showPopup();
    shoot(out + "/clipboard_filter_open.png");
    view->filterMenu()->hidePopup();

    // Filtered to one application.
    const int kate = view->filterMenu()->findText("Kate");
    view->filterMenu()->setCurrentIndex(kate);
    // setCurrentIndex alone does not emit activated, which is only sent for user choices, so it is
    // emitted by hand to make the view filter as if the user had picked Kate.
    emit view->filterMenu()->activated(kate);
    shoot(out + "/clipboard_filtered.png");
    // No record has the application "Nobody", so this shows the filtered list when it is empty.
    view->viewModel().setSelectedAppFilter("Nobody");
    shoot(out + "/clipboard_filtered_empty.png");
    view->viewModel().setSelectedAppFilter(std::nullopt);
    settle();

    // A row's actions menu open under its button.
    mvapp::ClipboardItemRow* row = view->list()->visibleRows().front();
    // The first visible row is the newest record, the Firefox link.
    QToolButton* button = row->menuButton();
    // The menu opens at the button's lower left corner, mapped to screen coordinates.
    row->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
    shoot(out + "/clipboard_row_menu.png");
    row->menu()->hide();

    // The add-to-snippet sheet with the reserved trigger typed.
    view->beginAddToSnippet(view->viewModel().records().front());
    // The sheet may not exist right after beginAddToSnippet, so the check covers both its creation
    // and its display.
    waitFor([&] { return view->addToSnippetSheet() && view->addToSnippetSheet()->isVisible(); });
    mvapp::AddToSnippetView* sheet = view->addToSnippetSheet();
    sheet->groupNameField()->setText("Web");
    sheet->nameField()->setText("Docs link");
    sheet->placeholderField()->setText(":clip");
    shoot(out + "/clipboard_sheet.png");
    measure("add-to-snippet sheet", sheet);

    // The context menu of the sheet's name field.
    QLineEdit* name = sheet->nameField();
    // WA_DeleteOnClose makes the close() below also delete the menu that createStandardContextMenu
    // handed over.
    QMenu* context = name->createStandardContextMenu();
    context->setAttribute(Qt::WA_DeleteOnClose);
    context->popup(name->mapToGlobal(QPoint(40, name->height())));
    shoot(out + "/clipboard_sheet_context_menu.png");
    context->close();
    // Cancelling closes the sheet so that it does not show in the help shot.
    sheet->cancelButton()->click();

    // The help sheet.
    view->showHelp();
    waitFor([&] { return view->helpSheet() && view->helpSheet()->isVisible(); });
    shoot(out + "/clipboard_help.png");
    measure("help sheet", view->helpSheet());
    // The help sheet is dismissed by the first QPushButton found among its children.
    view->helpSheet()->findChild<QPushButton*>()->click();
    settle();

    // A message box over the editor window.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Snippets Editor"),
                    QStringLiteral("Delete this record?"), QMessageBox::Yes | QMessageBox::No,
                    &window);
    box.setInformativeText(QStringLiteral("It is removed from the clipboard history."));
    // open() shows the box window-modally and returns at once, unlike exec(), so the event loop in
    // waitFor and shoot keeps running.
    box.open();
    waitFor([&] { return box.isVisible(); });
    shoot(out + "/editor_message_box.png");
    // The box is closed before main returns.
    box.done(0);
    return 0;
}
