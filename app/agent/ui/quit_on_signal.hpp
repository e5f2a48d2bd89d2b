// Ends the main loop cleanly on SIGTERM and SIGINT: the handler only writes a byte to a pipe,
// and the main loop reads it through a socket notifier and quits.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace mvapp {

class QuitOnSignal {
  public:
    QuitOnSignal();
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

  private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mvapp
