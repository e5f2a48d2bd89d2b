// Opens the "Snippets Editor" window on a store of its own and saves a screenshot of every screen
// and mode as PNG files:
//   editor_demo OUTPUT_DIR
// Scenes: browsing with a group open, editing (body and documentation tabs), creating, the
// reserved-trigger warning, a failed save, an empty store, the settings and an empty tab.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>

#include "bridge/app_state.hpp"
#include "editor/content_view.hpp"
#include "editor/editor_window.hpp"
#include "editor/main_view.hpp"
#include "editor/snippet_form.hpp"
#include "editor/template_tree_view.hpp"
#include "editor/template_view_model.hpp"
#include "kit/qt_scheduler.hpp"

namespace {

using namespace mvapp;

// Waits 150 ms so pending layout and painting land before the grab, prints whether the file was
// written, and returns false so `main` counts a failure.
bool save(QWidget* window, const QString& path) {
    QTest::qWait(150);
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Runs raw SQL on the store file beside `AppState`, to plant or drop a trigger and to empty the
// table; true only if `sqlite3_exec` reports `SQLITE_OK`.
bool exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Makes a user snippet; the trigger goes into `placeholder`.
TemplateEdit snippet(const char* group, const char* name, const char* trigger,
                     const char* description, const char* body, const char* doc) {
    TemplateEdit t;
    t.groupName = group;
    t.name = name;
    t.placeholder = trigger;
    t.description = description;
    t.templateText = body;
    t.templateDocument = doc;
    t.isUser = true;
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_demo OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/editor-demo";
    QDir().mkpath(folder);
    const std::string path = (folder + "/templates.db").toStdString();
    {
        // Scoped so this state is gone before the windows open their own on the same file.
        auto state = AppState::create(path);
        state->saveTemplate(snippet("Mail", "Greeting", ":hi", "Opens a friendly mail",
                                    "Hello,\n\n\tthanks for your message.\n\nBest regards, Ann",
                                    "# Greeting\n\nA short opening for replies."));
        state->saveTemplate(
            snippet("Mail", "Sign-off", ":bye", "Closing line", "Kind regards", ""));
        // An empty group name puts this snippet outside any group; its long description shows how
        // a row cuts text that does not fit.
        state->saveTemplate(snippet("", "Today's date", ":date",
                                    "A long description that does not fit on the row's one line",
                                    "2026-12-17", ""));
    }
    QtScheduler scheduler;
    int failures = 0;
    // Each call opens a fresh window that reads the store as it is now; a window not exposed
    // within 10 s counts as a failure but is still returned, so the screenshots are still taken.
    auto open = [&] {
        EditorWindowRequest request;
        request.dbPath = path;
        request.refreshTriggers = [] {};
        auto window = std::make_unique<EditorWindowWidget>(request, scheduler, EditorTabPanels{});
        if (!QTest::qWaitForWindowExposed(window.get(), 10000)) ++failures;
        return window;
    };
    {
        auto window = open();
        ContentView& view = window->contentView();
        view.treeView()->setGroupExpanded("Git", true);
        view.treeView()->setGroupExpanded("Mail", true);
        failures += !save(window.get(), out + "/01-browsing.png");

        TemplateViewModel& vm = *view.viewModel();
        // Selects by name; if several matched, the last would stay selected.
        for (const auto& t : vm.templates()) {
            if (t.name == "Greeting") vm.setSelectedTemplate(t);
        }
        failures += !save(window.get(), out + "/02-editing-text.png");
        view.form()->setSelectedTab(1);
        failures += !save(window.get(), out + "/03-editing-document.png");

        view.addButton()->click();
        failures += !save(window.get(), out + "/04-creating.png");

        // The same values go to both the form and the main view's fields, and the trigger keeps
        // its surrounding spaces; the 900 ms wait lets the alert come up before the shot.
        view.form()->setNameText("Clipboard");
        view.form()->setPlaceholderText(" :clip ");
        view.mainView()->nameField()->setText("Clipboard");
        view.mainView()->placeholderField()->setText(" :clip ");
        view.form()->save();
        QTest::qWait(900);
        failures += !save(window.get(), out + "/05-reserved-trigger.png");
        // Clears the alert and waits 400 ms so its banner is gone before the next scene.
        view.viewModel()->clearAlert();
        QTest::qWait(400);

        // The trigger aborts every insert into `templates`, so the save below fails and its alert
        // is captured; it is dropped again right after the shot.
        exec(path,
             "CREATE TRIGGER refuse BEFORE INSERT ON templates "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        view.form()->setPlaceholderText(":new");
        view.mainView()->placeholderField()->setText(":new");
        view.form()->save();
        QTest::qWait(900);
        failures += !save(window.get(), out + "/06-save-failed.png");
        exec(path, "DROP TRIGGER refuse");

        view.selectMenu("settings");
        failures += !save(window.get(), out + "/07-settings.png");
        view.selectMenu("account");
        failures += !save(window.get(), out + "/08-empty-tab.png");
        view.selectMenu("main");
        failures += !save(window.get(), out + "/09-back-to-main.png");
    }
    {
        // With the table emptied, the second window shows the empty store, then the same screen at
        // 1000x600.
        exec(path, "DELETE FROM templates");
        auto window = open();
        failures += !save(window.get(), out + "/10-empty-store.png");
        window->resize(1000, 600);
        failures += !save(window.get(), out + "/11-minimum-size.png");
    }
    // Exits with 1 if any window failed to appear or any screenshot failed to save.
    return failures == 0 ? 0 : 1;
}
