// Quits on SIGTERM and SIGINT: the handler only writes a byte to a pipe, and the main loop (or a
// modal loop nested in it) reads it through a socket notifier, says so and runs the quit.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace mvapp {

class QuitOnSignal {
  public:
    explicit QuitOnSignal(std::function<void()> quit);
    ~QuitOnSignal();
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

  private:
    std::function<void()> quit_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mvapp
