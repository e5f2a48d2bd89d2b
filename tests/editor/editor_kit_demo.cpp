// Shows the editor's kit on a dark palette and saves screenshots as PNG files:
//   editor_kit_demo OUTPUT_DIR
// Scenes: the settings screen beside the sidebar (fresh and changed), a banner of each kind
// over a sample screen, a long banner, a banner over a narrow screen, the tab and icon buttons,
// and the whole symbol set.
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "editor/settings_view.hpp"
#include "editor/toggle_switch.hpp"
#include "kit/alert_view.hpp"
#include "kit/editor_style.hpp"
#include "kit/qt_scheduler.hpp"
#include "kit/settings_manager.hpp"
#include "kit/sidebar_buttons.hpp"
#include "kit/symbols.hpp"

namespace {

using namespace mvapp;

// Processes pending events first, so layout and repaints queued by the preceding show or clicks
// reach the grab. It prints "saved" or "FAILED" with the path and returns whether the PNG was
// written, which main folds into its exit code.
bool save(QWidget* window, const QString& path) {
    QApplication::processEvents();
    const bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Waits up to 10 seconds for the platform to expose the window. On timeout it returns false, so
// the scene counts as failed instead of saving an empty grab.
bool present(QWidget* window) {
    window->show();
    return QTest::qWaitForWindowExposed(window, 10000);
}

// Builds a 1-pixel-wide vertical line in the separator colour. The line paints its palette's
// Window colour only because of setAutoFillBackground; without that call it would be invisible.
// The parent owns the frame.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, style::separator());
    line->setPalette(palette);
    return line;
}

// The editor's sidebar with the settings screen beside it, as the window shows them.
std::unique_ptr<QWidget> settingsWindow() {
    auto window = std::make_unique<QWidget>();
    // The width splits with no margins or spacing: a 200-pixel sidebar, a 1-pixel divider, and the
    // settings view, whose stretch of 1 gives it the remaining 1200 - 200 - 1 = 999 pixels.
    window->setFixedSize(1200, 800);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* sidebar = new QWidget(window.get());
    sidebar->setFixedWidth(200);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 12);
    header->setSpacing(10);
    auto* logo = new QLabel(sidebar);
    logo->setPixmap(symbolPixmap(QStringLiteral("cube"), style::primaryLabel(), 22));
    header->addWidget(logo);
    auto* name = new QLabel(QStringLiteral("Morvantellix"), sidebar);
    name->setFont(style::font(style::text::title2));
    header->addWidget(name);
    header->addStretch(1);
    column->addLayout(header);
    column->addSpacing(16);
    // Each entry pairs the title the button shows with the symbol name handed to MenuButton.
    const struct {
        const char* title;
        const char* icon;
    } entries[] = {{"Main", "doc.text"},
                   {"Clipboard", "clipboard"},
                   {"Account and sync", "person.circle"},
                   {"Settings", "gearshape"}};
    for (const auto& e : entries) {
        auto* button =
            new MenuButton(QString::fromUtf8(e.title), QString::fromUtf8(e.icon), sidebar);
        // Only the entry whose title is exactly "Settings" is marked selected, so changing that
        // title here leaves no entry selected.
        button->setSelected(QString::fromUtf8(e.title) == QStringLiteral("Settings"));
        column->addWidget(button);
    }
    // The stretch pushes the version label to the bottom of the sidebar, 12 pixels above its edge.
    column->addStretch(1);
    auto* version = new QLabel(QStringLiteral("Version 1.0"), sidebar);
    version->setFont(style::font(13));
    version->setAlignment(Qt::AlignCenter);
    QPalette dim = version->palette();
    dim.setColor(QPalette::WindowText, style::secondaryLabel());
    version->setPalette(dim);
    column->addWidget(version);
    row->addWidget(sidebar);
    row->addWidget(divider(window.get()));
    row->addWidget(new SettingsView(window.get()), 1);
    return window;
}

// A snippet form stand-in for the banners to cover.
std::unique_ptr<QWidget> sampleScreen(int width) {
    // The height stays at 420 while the banner scenes pass widths of 900, 1000 and 460.
    auto screen = std::make_unique<QWidget>();
    screen->resize(width, 420);
    auto* form = new QVBoxLayout(screen.get());
    form->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(QStringLiteral("Edit Snippet"), screen.get());
    title->setFont(style::font(style::text::title));
    form->addWidget(title);
    for (const char* placeholder : {"Group Name (optional)", "Snippet Name", "Trigger, !!go"}) {
        auto* field = new QLineEdit(screen.get());
        field->setPlaceholderText(QString::fromUtf8(placeholder));
        form->addWidget(field);
    }
    auto* body = new QPlainTextEdit(screen.get());
    body->setPlainText(QStringLiteral("git push origin main\ngit status\n"));
    form->addWidget(body, 1);
    return screen;
}

// The banner is declared after the screen, so it is destroyed first when the function returns. The
// screen is shown before the event is set, so the banner animates on a visible window. If the
// animation hasn't settled within 5 seconds, the scene fails without saving.
bool bannerScene(QtScheduler& scheduler, int width, const AlertEvent& event, const QString& path) {
    auto screen = sampleScreen(width);
    AlertView banner(screen.get(), scheduler, [] {});
    if (!present(screen.get())) return false;
    banner.setEvent(event);
    if (!QTest::qWaitFor([&] { return !banner.isAnimating(); }, 5000)) return false;
    return save(screen.get(), path);
}

std::unique_ptr<QWidget> buttonsAndSymbols() {
    auto window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(24, 16, 24, 24);
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    auto* text = new TabButton(QStringLiteral("Snippet Text"), window.get());
    text->setSelected(true);
    tabs->addWidget(text);
    tabs->addWidget(new TabButton(QStringLiteral("Snippet Document"), window.get()));
    tabs->addStretch(1);
    tabs->addWidget(new QLabel(QStringLiteral("Snippets"), window.get()));
    auto* plus =
        new IconButton(QStringLiteral("plus"), QStringLiteral("Add new snippet"), 20, window.get());
    auto* minus = new IconButton(QStringLiteral("minus"), QStringLiteral("Delete selected snippet"),
                                 20, window.get());
    // The minus button is disabled so the screenshot shows an icon button in both states.
    minus->setEnabled(false);
    tabs->addWidget(plus);
    tabs->addSpacing(8);
    tabs->addWidget(minus);
    column->addLayout(tabs);
    column->addSpacing(16);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // Every known symbol goes into a three-column grid at row i / 3 and column i % 3. For example,
    // the eighth name (index 7) lands in row 2, column 1.
    const QStringList names = symbolNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget(window.get());
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        // Every fifth symbol (index 0, 5, 10, ...) is tinted with the accent colour to show that
        // pixmaps take any colour.
        const QColor colour = i % 5 == 0 ? style::accent() : style::primaryLabel();
        // Each symbol is rendered at three pixel sizes side by side, so scaling faults show in one
        // row.
        for (const int size : {14, 20, 32}) {
            auto* icon = new QLabel(cell);
            icon->setPixmap(symbolPixmap(names[i], colour, size));
            line->addWidget(icon);
        }
        auto* label = new QLabel(names[i], cell);
        label->setFont(style::font(11));
        line->addWidget(label);
        line->addStretch(1);
        grid->addWidget(cell, i / 3, i % 3);
    }
    column->addLayout(grid);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The dark palette is set before any widget exists, so every scene is built on it.
    QApplication::setPalette(style::darkPalette());
    // Exit code 2 means a usage error, 1 means at least one scene failed, and 0 means every scene
    // was saved.
    if (argc < 2) {
        std::fprintf(stderr, "usage: editor_kit_demo OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Each scene's result is ANDed in rather than returned early, so one failure still lets the
    // remaining screenshots be taken.
    bool ok = true;

    auto& settings = SettingsManager::shared();
    {
        auto window = settingsWindow();
        ok &= present(window.get());
        ok &= save(window.get(), out.filePath(QStringLiteral("settings-fresh.png")));
        auto* view = window->findChild<SettingsView*>();
        // These clicks choose "Date Created" and turn documentation off, so the second screenshot
        // differs from the fresh one. Giving the description switch focus also captures a focused
        // switch.
        QTest::mouseClick(view->dateCreatedOption(), Qt::LeftButton);
        QTest::mouseClick(view->documentationRow()->toggle(), Qt::LeftButton);
        view->descriptionRow()->toggle()->setFocus();
        ok &= save(window.get(), out.filePath(QStringLiteral("settings-changed.png")));
        // The clicks were stored in the shared settings. Setting sort-by-last-used and
        // documentation back to true returns them to the fresh defaults the settings tests expect.
        settings.setSortByLastUsed(true);
        settings.setShowDocumentation(true);
    }

    // One scheduler serves every banner scene and outlives all of them.
    QtScheduler scheduler;
    using T = AlertEvent::AlertType;
    const struct {
        T type;
        const char* message;
        const char* file;
    } banners[] = {
        {T::success, "Snippet saved", "banner-success.png"},
        {T::error, "Couldn't save the snippet", "banner-error.png"},
        {T::warning, "The trigger \":clip\" is reserved for the clipboard history",
         "banner-warning.png"},
        {T::info, "Synchronisation started", "banner-info.png"},
    };
    for (const auto& b : banners) {
        // Each banner kind is shown over a 900-pixel sample screen and saved under its own file
        // name.
        ok &= bannerScene(scheduler, 900, AlertEvent::make(b.message, b.type, 100),
                          out.filePath(QString::fromUtf8(b.file)));
    }
    std::string longText;
    // Twelve copies of a 50-character sentence make a 600-character message, far more than one
    // line, to show how the banner wraps.
    for (int i = 0; i < 12; ++i) longText += "This message is far too long for one banner line. ";
    ok &= bannerScene(scheduler, 1000, AlertEvent::make(longText, T::warning, 100),
                      out.filePath(QStringLiteral("banner-long.png")));
    // The narrow 460-pixel screen shows how a short banner fits a tight width.
    ok &= bannerScene(scheduler, 460, AlertEvent::make("Copied to the clipboard", T::success, 100),
                      out.filePath(QStringLiteral("banner-narrow.png")));

    {
        auto window = buttonsAndSymbols();
        ok &= present(window.get());
        ok &= save(window.get(), out.filePath(QStringLiteral("buttons-and-symbols.png")));
    }
    return ok ? 0 : 1;
}
