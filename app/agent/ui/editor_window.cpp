#include "agent/ui/editor_window.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace mvapp {

EditorWindowWidget::EditorWindowWidget(std::function<void()> onClosed)
    : QWidget(nullptr, Qt::Window), onClosed_(std::move(onClosed)) {
    setWindowTitle(QStringLiteral("Snippets Editor"));
    setMinimumSize(1000, 600);
    resize(1200, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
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
    if (auto onClosed = onClosed_) onClosed();
}

}  // namespace mvapp
