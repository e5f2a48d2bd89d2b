// Shows the real snippet overlay over a plain desktop with sample snippets, opens the
// documentation popover, and saves screenshots of the whole screen as PNG files.
//   overlay_demo OUTPUT_DIR
// Scenes: the overlay with its popover, the list narrowed by a search, rows without
// descriptions, and a snippet whose documentation needs scrolling.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "kit/qt_scheduler.hpp"
#include "kit/settings_manager.hpp"
#include "overlay_window.hpp"

namespace {

using mvapp::OverlayWindow;
using mvapp::SettingsManager;
using mvapp::Template;

// Every sample has the trigger ":git", so they all list in one overlay; the name also serves as id
// and body, and an empty doc gives a row with no documentation popover.
Template snippet(const char* name, const char* description, const char* doc) {
    Template t;
    t.id = name;
    t.placeholder = ":git";
    t.name = name;
    t.description = description;
    t.body = name;
    t.doc = doc;
    return t;
}

// The first documentation uses each construct the page renders (headings, bold, emphasis, fenced
// and inline code, a list and a link); two rows have no documentation, and the last has a name and
// description longer than a row is wide.
std::vector<Template> samples() {
    return {
        snippet("git push", "Upload local branch commits to the remote",
                "# git push\n\nUpdates the **remote branch** with your *local* commits.\n\n"
                "## Usage\n\n```\ngit push origin main\n```\n\n"
                "- Use `--force-with-lease` instead of `--force`\n"
                "- Add `-u` the first time to set the upstream\n\n"
                "See [the reference](https://git-scm.com/docs/git-push)."),
        snippet("git status", "Show the working tree status",
                "### git status\n\nLists changed, staged and untracked files."),
        snippet("git commit -m", "Record staged changes with a message",
                "# Commit\n\nRecords the staged snapshot.\n\n```\ngit commit -m \"Fix typo\"\n```"),
        snippet("git pull --rebase", "Fetch and replay local commits on top", ""),
        snippet("git stash push", "Put uncommitted changes aside for later",
                "## Stash\n\nSaves changes & cleans the tree; restore with `git stash pop`."),
        snippet("git log --oneline --graph --decorate --all --date-order --color",
                "A compact, "
                "coloured history of every branch with its merges, one line per commit",
                ""),
    };
}

// A quiet desktop behind the overlay so its translucency has something to show.
class Desktop : public QWidget {
  public:
    // Stays below other windows and covers the primary screen, so the whole-screen grabs in save()
    // show it behind the overlay.
    Desktop() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

  protected:
    // A diagonal gradient with a light editor window drawn on it, so the overlay's translucency
    // shows a visible background.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(58, 96, 140));
        g.setColorAt(1, QColor(140, 86, 120));
        p.fillRect(rect(), g);
        // An editor window, where the trigger was typed.
        const QRect editor(120, 140, 520, 360);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(250, 250, 250));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(editor, 8, 8);
        p.setBrush(QColor(225, 225, 230));
        p.drawRoundedRect(QRect(editor.x(), editor.y(), editor.width(), 28), 8, 8);
        p.setPen(QColor(40, 40, 40));
        QFont mono(QStringLiteral("DejaVu Sans Mono"));
        mono.setPixelSize(14);
        p.setFont(mono);
        p.drawText(editor.x() + 16, editor.y() + 60, QStringLiteral("$ cd project"));
        // The typed text matches the samples' trigger, as if the overlay had just opened for it.
        p.drawText(editor.x() + 16, editor.y() + 84, QStringLiteral("$ :git"));
    }
};

// Processes events until `done` holds or `ms` pass.
void waitFor(const std::function<bool()>& done, int ms = 3000) {
    // Returns when done() holds or when the time runs out; it reports no timeout, so the
    // screenshot is taken either way.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QTest::qWait(20);
}

bool save(const QString& path) {
    QTest::qWait(300);  // let the compositor draw the last frame
    // Window id 0 grabs the whole screen, so both the overlay and its popover are in the picture.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// Both callbacks do nothing, so picking or dismissing leaves the demo running; the rectangle puts
// the overlay's corner 300 pixels left of and above the mouse, e.g. (360, 560) gives (60, 260).
std::unique_ptr<OverlayWindow> openOverlay(mvapp::Scheduler& scheduler, QPoint mouse) {
    auto window = std::make_unique<OverlayWindow>(
        scheduler, samples(), [](const Template&) {}, [] {},
        QRect(mouse.x() - 300, mouse.y() - 300, OverlayWindow::kWidth, OverlayWindow::kHeight));
    window->setupUI();
    window->present();
    return window;
}

}  // namespace

// Exits with 2 when no output directory is given, and with 1 when any screenshot fails to save.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: overlay_demo OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The result is not checked; a directory that cannot be made shows up as FAILED lines from
    // save().
    QDir().mkpath(out.path());
    bool ok = true;

    mvapp::QtScheduler scheduler;
    Desktop desktop;
    desktop.show();
    // Lets the desktop map and paint before any overlay opens over it.
    QTest::qWait(200);

    const QPoint mouse(360, 560);
    // Both settings on, so rows show descriptions and a row with documentation opens the popover.
    SettingsManager::shared().setShowDescription(true);
    SettingsManager::shared().setShowDocumentation(true);
    {
        auto w = openOverlay(scheduler, mouse);
        // The first sample has documentation, so its popover should open without further input.
        waitFor([&] { return w->detailPopover() != nullptr; });
        ok &= save(out.filePath(QStringLiteral("overlay-popover.png")));

        // Click into the search field and narrow the list.
        QTest::mouseClick(&w->searchField(), Qt::LeftButton);
        QTest::keyClicks(&w->searchField(), QStringLiteral("comm"));
        waitFor([&] { return w->detailPopover() != nullptr; });
        ok &= save(out.filePath(QStringLiteral("overlay-search.png")));

        // Move down with the window's arrow keys: the popover follows.
        w->searchField().clear();
        // Focus moves to the overlay window so the arrow keys below go to it and not to the search
        // field.
        w->setFocus();
        QTest::qWait(100);
        QTest::keyClick(w.get(), Qt::Key_Down);
        QTest::keyClick(w.get(), Qt::Key_Down);
        QTest::keyClick(w.get(), Qt::Key_Down);
        QTest::keyClick(w.get(), Qt::Key_Down);
        waitFor([&] { return w->detailPopover() != nullptr; });
        ok &= save(out.filePath(QStringLiteral("overlay-arrows.png")));
        w->close();
    }
    // The scene with rows showing names only; documentation stays on, so the popover still opens.
    SettingsManager::shared().setShowDescription(false);
    {
        auto w = openOverlay(scheduler, mouse);
        waitFor([&] { return w->detailPopover() != nullptr; });
        ok &= save(out.filePath(QStringLiteral("overlay-names-only.png")));
        w->close();
    }
    // Puts the description setting back to on, the value it had at the start of the demo, before
    // exiting.
    SettingsManager::shared().setShowDescription(true);
    return ok ? 0 : 1;
}
