// One agent per user and X display: a lock file in the user's runtime folder, held for the whole
// run. Two agents on one display would expand every trigger twice and record each other's pastes
// as copies. A lock left by an agent that ended without letting it go (a crash, SIGKILL) is taken
// over at once.
#pragma once

#include <QLockFile>
#include <QString>

namespace mvapp {

class SingleInstance {
  public:
    enum class State {
        Acquired,       // this process holds the lock until it is destroyed or released
        HeldByAnother,  // an agent that still runs holds it
        Unavailable,    // no lock can be made in the folder (missing, not writable)
    };

    // Tries once, without waiting, to take the lock of `applicationId` on `display` in `folder`.
    SingleInstance(const QString& folder, const QString& display, const QString& applicationId);
    ~SingleInstance() = default;  // lets the lock go when it was taken
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return state_; }
    QString fileName() const { return fileName_; }

    // Lets the lock go now, when it was taken (for a process about to end without unwinding);
    // the next start on the display takes it at once.
    void release();

    // The lock file's name for `display` ($DISPLAY): the screens of one display share it (":0"
    // and ":0.0"); characters other than letters, digits, '.', '-' and '_' become '_'.
    static QString lockName(const QString& display, const QString& applicationId);

  private:
    QString fileName_;
    QLockFile lock_;
    State state_ = State::Unavailable;
};

}  // namespace mvapp
