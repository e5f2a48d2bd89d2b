/*
 * Builds a top-level window around one ContentView, centres it on the primary screen's available
 * area and shows and raises it straight away. Closing only hides the window and calls onClosed,
 * which leaves releasing it to the owner. editorWindowFactory captures the scheduler by reference
 * and gives every window a copy of the panels.
 */
#include "editor/editor_window.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "editor/content_view.hpp"
#include "kit/editor_style.hpp"

namespace mvapp {

EditorWindowWidget::EditorWindowWidget(EditorWindowRequest request, Scheduler& scheduler,
                                       EditorTabPanels panels)
    : QWidget(nullptr, Qt::Window), onClosed_(std::move(request.onClosed)) {
    setWindowTitle(QStringLiteral("Snippets Editor"));
    style::applyDarkTheme(this);
    setAutoFillBackground(true);
    setMinimumSize(1000, 600);
    resize(1200, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    contentView_ = new ContentView(
        EditorContext{scheduler, std::move(request.dbPath), std::move(request.refreshTriggers)},
        std::move(panels));
    layout->addWidget(contentView_);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // rect() already has the 1200x800 size from resize, so the window's centre lands on the
        // centre of the area.
        move(area.center() - rect().center());
    }
    show();
    bringToFront();
}

void EditorWindowWidget::bringToFront() {
    raise();
    activateWindow();
}

void EditorWindowWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    hide();
    // The callback is copied first, so it stays alive while it runs even if it releases this
    // window.
    if (auto onClosed = onClosed_) onClosed();
}

std::function<std::unique_ptr<EditorWindow>(EditorWindowRequest)> editorWindowFactory(
    Scheduler& scheduler, EditorTabPanels panels) {
    // The scheduler is captured by reference, so it must outlive the factory and every window the
    // factory makes.
    return [&scheduler, panels = std::move(panels)](EditorWindowRequest request) {
        return std::unique_ptr<EditorWindow>(
            std::make_unique<EditorWindowWidget>(std::move(request), scheduler, panels));
    };
}

}  // namespace mvapp
