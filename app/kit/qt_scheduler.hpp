// The scheduler of the running agent: Qt timers on the thread that made it (the main thread).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "kit/scheduler.hpp"

namespace mvapp {

class QtScheduler final : public Scheduler {
  public:
    QtScheduler();
    ~QtScheduler() override;
    void after(Millis delay, Task task) override;
    void post(Task task) override;
    TimerId every(Millis interval, Task task) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;
    Micros clock() const override;

  private:
    // Owns the single-shot timers: they die with the scheduler and never run after it.
    std::unique_ptr<QObject> context_;
    std::map<TimerId, std::unique_ptr<QTimer>> timers_;
    TimerId next_ = 1;
    QElapsedTimer clock_;
};

}  // namespace mvapp
