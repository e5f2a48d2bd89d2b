#include "agent/quit_at_once.hpp"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "kit/handoff.hpp"

namespace mvapp {
namespace {

// The armed quit, for the exit hook and the message handler (which may run on any thread).
std::atomic<QuitAtOnce*> armed{nullptr};
QtMessageHandler previousHandler = nullptr;
std::atomic_flag ending = ATOMIC_FLAG_INIT;

void endOnExit() {
    if (QuitAtOnce* quit = armed.load()) quit->end(EXIT_FAILURE);
}

// Qt's X11 plugin says this just before it calls exit(1) on a lost connection. Ending here, before
// that exit() runs any destructor, leaves nothing for it to wait on, whatever was made when.
bool isLostDisplay(const QString& text) {
    return text.startsWith(QLatin1String("The X11 connection broke"));
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previousHandler != nullptr) previousHandler(type, context, text);
    if (!isLostDisplay(text)) return;
    if (QuitAtOnce* quit = armed.load()) quit->end(EXIT_FAILURE);
}

}  // namespace

QuitAtOnce::QuitAtOnce(SingleInstance& instance) : instance_(instance) {
    // Exit hooks run in the reverse order of their making, each static's destructor counting as
    // one: the blocking pool (whose destructor waits for its tasks) is made before the hook, so
    // the hook ends the process before that wait.
    handoff::blockingPool();
    static const bool hooked = std::atexit(endOnExit) == 0;
    (void)hooked;
    armed.store(this);
    previousHandler = qInstallMessageHandler(onMessage);
}

QuitAtOnce::~QuitAtOnce() {
    qInstallMessageHandler(previousHandler);
    armed.store(nullptr);
}

void QuitAtOnce::now(int status) {
    if (teardown_) teardown_();
    end(status);
}

void QuitAtOnce::end(int status) {
    if (!ending.test_and_set()) instance_.release();
    std::fflush(nullptr);  // the diagnostic lines are flushed as written; anything else too
    std::_Exit(status);
}

}  // namespace mvapp
