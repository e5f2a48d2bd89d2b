// The process-wide notice "clipboardNewRecord": posted from the watcher's thread after each
// stored record, delivered as a Qt signal on the main thread to whoever shows the history.
#pragma once

#include <QObject>

namespace mvapp {

class ClipboardNotifications : public QObject {
    Q_OBJECT
  public:
    // The one instance; it lives on the application's main thread.
    static ClipboardNotifications& shared();
    // Callable from any thread: the signal is emitted on the main thread.
    void postNewRecord();

  signals:
    void clipboardNewRecord();

  private:
    ClipboardNotifications();
};

}  // namespace mvapp
