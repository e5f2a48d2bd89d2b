/*
 * Keeps one application-wide object living on the main thread, so postNewRecord, called from any
 * thread, emits clipboardNewRecord there.
 */
#include "clipboard/clipboard_notifications.hpp"

#include <QCoreApplication>
#include <QThread>

#include "kit/handoff.hpp"

namespace mvapp {

ClipboardNotifications::ClipboardNotifications() {
    // Without an application object yet, the instance stays on the thread that first called
    // shared().
    if (QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
}

ClipboardNotifications& ClipboardNotifications::shared() {
    static ClipboardNotifications instance;
    return instance;
}

void ClipboardNotifications::postNewRecord() {
    handoff::toThreadOf(*this, [this] { emit clipboardNewRecord(); });
}

}  // namespace mvapp
