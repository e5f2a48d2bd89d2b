#include "agent/ui/status_icon.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>
#include <QWindow>

#include "base/diag.hpp"

namespace mvapp {
namespace {

// A tray menu is no window of its own, so its actions' shortcuts would never be matched: this
// filter looks at the key presses of the agent's windows and runs the action whose shortcut it
// is. It watches each window that takes the keyboard, and the menu itself (which gets the keys
// while it is open), not the whole application: an application-wide filter would also read every
// event other threads post, which Qt hands over under locks ThreadSanitizer cannot see.
class MenuShortcuts : public QObject {
  public:
    explicit MenuShortcuts(QMenu* menu) : menu_(menu) {
        menu_->installEventFilter(this);
        watch(QGuiApplication::focusWindow());
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MenuShortcuts::watch);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return false;
        const QKeySequence pressed(key->keyCombination());
        for (QAction* action : menu_->actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

  private:
    // Installing again on a window already watched changes nothing.
    void watch(QWindow* window) {
        if (window) window->installEventFilter(this);
    }

    QMenu* menu_;
};

}  // namespace

QIcon StatusIcon::icon() {
    // Rendered here rather than through an image plugin, so the icon never depends on one.
    QSvgRenderer renderer(QStringLiteral(":/StatusIcon.svg"));
    if (!renderer.isValid()) return {};
    QIcon result;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // A template image takes the colour of the desktop's text, as a menu bar would give it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), QGuiApplication::palette().color(QPalette::WindowText));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

StatusIcon::StatusIcon(const std::vector<MenuEntry>& entries)
    : menu_(std::make_unique<QMenu>()), tray_(std::make_unique<QSystemTrayIcon>()) {
    for (const auto& entry : entries) {
        if (entry.title.empty()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromStdString(entry.title));
        if (!entry.shortcut.empty()) {
            action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
            action->setShortcutVisibleInContextMenu(true);
        }
        auto run = entry.action;
        QObject::connect(action, &QAction::triggered, action, [run] {
            if (run) run();
        });
    }
    shortcuts_ = std::make_unique<MenuShortcuts>(menu_.get());
    tray_->setIcon(icon());
    tray_->setToolTip(QStringLiteral("Morvantellix"));
    tray_->setContextMenu(menu_.get());
    // A left click shows the same menu, as a menu-bar item does.
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, menu_.get(),
                     [menu = menu_.get()](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) menu->popup(QCursor::pos());
                     });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        mv::print_line(
            "⚠️ No system tray found: running without a status icon until one appears");
    }
    // Shown even without a tray: the icon is placed when a tray starts later.
    tray_->show();
}

}  // namespace mvapp
