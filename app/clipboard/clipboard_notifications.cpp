#include "clipboard/clipboard_notifications.hpp"

#include <QCoreApplication>
#include <QThread>

namespace mvapp {

ClipboardNotifications::ClipboardNotifications() {
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

ClipboardNotifications& ClipboardNotifications::shared() {
    static ClipboardNotifications instance;
    return instance;
}

void ClipboardNotifications::postNewRecord() {
    QMetaObject::invokeMethod(
        this, [this] { emit clipboardNewRecord(); }, Qt::QueuedConnection);
}

}  // namespace mvapp
