#include "agent/single_instance.hpp"

#include <QDir>

namespace mvapp {

SingleInstance::SingleInstance(const QString& folder, const QString& display,
                               const QString& applicationId)
    : fileName_(QDir(folder).filePath(lockName(display, applicationId))), lock_(fileName_) {
    if (folder.isEmpty()) return;
    // An agent holds its lock for days: only whether its holder still runs decides (a holder
    // that is gone, killed or not yet reaped, leaves a lock that is taken over), never the age of
    // the file.
    lock_.setStaleLockTime(0);
    if (lock_.tryLock(0)) {
        state_ = State::Acquired;
    } else if (lock_.error() == QLockFile::LockFailedError) {
        state_ = State::HeldByAnother;
    }
}

void SingleInstance::release() {
    lock_.unlock();  // nothing when it was never taken
}

QString SingleInstance::lockName(const QString& display, const QString& applicationId) {
    QString key = display;
    const qsizetype colon = key.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'), colon + 1);
        if (dot >= 0) key.truncate(dot);  // the screen number
    }
    QString name = applicationId + QLatin1Char('-') + key;
    for (QChar& c : name) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!safe) c = QLatin1Char('_');
    }
    return name + QStringLiteral(".lock");
}

}  // namespace mvapp
