// The single-agent lock: one holder per display and application, its name, and the take-over of
// a lock whose holder was killed.
#include "agent/single_instance.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QLockFile>
#include <QTemporaryDir>
#include <chrono>
#include <optional>

#include "process.hpp"

namespace mvapp {
namespace {

using namespace std::chrono_literals;
using State = SingleInstance::State;

TEST(SingleInstanceName, OneNamePerDisplayWhateverTheScreenWithSafeCharacters) {
    struct Case {
        const char* display;
        const char* name;
    };
    for (const Case& c : {
             Case{":0", "MorvantellixApp-_0.lock"},
             Case{":0.0", "MorvantellixApp-_0.lock"},
             Case{":12.1", "MorvantellixApp-_12.lock"},
             Case{"localhost:10.0", "MorvantellixApp-localhost_10.lock"},
             Case{"host.example.org:1", "MorvantellixApp-host.example.org_1.lock"},
             Case{"/tmp/launch-x/org.x:0", "MorvantellixApp-_tmp_launch-x_org.x_0.lock"},
             Case{"", "MorvantellixApp-.lock"},
         }) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(SingleInstance::lockName(QString::fromUtf8(c.display),
                                           QStringLiteral("MorvantellixApp")),
                  QString::fromUtf8(c.name));
    }
    EXPECT_EQ(SingleInstance::lockName(QStringLiteral(":0"), QStringLiteral("com.example/x y")),
              QStringLiteral("com.example_x_y-_0.lock"));
}

TEST(SingleInstance, OneHolderPerDisplayUntilItLetsGo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString app = QStringLiteral("MorvantellixApp");
    std::optional<SingleInstance> first(std::in_place, folder.path(), QStringLiteral(":0"), app);
    EXPECT_EQ(first->state(), State::Acquired);
    EXPECT_EQ(SingleInstance(folder.path(), QStringLiteral(":0.0"), app).state(),
              State::HeldByAnother);
    // Another display, or another application on the same display, has a lock of its own.
    EXPECT_EQ(SingleInstance(folder.path(), QStringLiteral(":1"), app).state(), State::Acquired);
    EXPECT_EQ(SingleInstance(folder.path(), QStringLiteral(":0"), QStringLiteral("Other")).state(),
              State::Acquired);
    first.reset();
    EXPECT_EQ(SingleInstance(folder.path(), QStringLiteral(":0"), app).state(), State::Acquired);
    // A holder that lets go before it ends (without being destroyed) leaves the lock free.
    SingleInstance ending(folder.path(), QStringLiteral(":0"), app);
    ASSERT_EQ(ending.state(), State::Acquired);
    ending.release();
    EXPECT_EQ(SingleInstance(folder.path(), QStringLiteral(":0"), app).state(), State::Acquired);
}

TEST(SingleInstance, NoFolderNoLock) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("missing"));
    for (const QString& where : {QString(), missing}) {
        SCOPED_TRACE(where.toStdString());
        EXPECT_EQ(SingleInstance(where, QStringLiteral(":0"), QStringLiteral("App")).state(),
                  State::Unavailable);
    }
}

// The holder is another process: while it runs the lock is its own; once it was killed (SIGKILL,
// no chance to let go), the next start takes the lock over at once, also while the dead holder
// has not been reaped by its parent yet.
TEST(SingleInstance, TheLockOfAKilledHolderIsTakenOver) {
    enum class End { Running, KilledAndReaped, KilledNotReaped };
    for (const End end : {End::Running, End::KilledAndReaped, End::KilledNotReaped}) {
        SCOPED_TRACE(static_cast<int>(end));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        mvtest::Process holder(
            {MV_LOCK_HOLDER_PATH, folder.path().toStdString(), ":3", "MorvantellixApp"});
        const QString file =
            folder.filePath(SingleInstance::lockName(QStringLiteral(":3"), "MorvantellixApp"));
        ASSERT_TRUE(mvtest::waitUntil([&] {
            qint64 pid = 0;
            QString host, application;
            return QLockFile(file).getLockInfo(&pid, &host, &application) && pid == holder.pid();
        }));
        if (end != End::Running) {
            ASSERT_EQ(kill(holder.pid(), SIGKILL), 0);
            if (end == End::KilledAndReaped) {
                ASSERT_TRUE(holder.wait(30s).has_value());
            } else {
                siginfo_t info{};
                ASSERT_EQ(waitid(P_PID, holder.pid(), &info, WEXITED | WNOWAIT), 0);
                ASSERT_EQ(kill(holder.pid(), 0), 0) << "a zombie still has its pid";
            }
        }
        const SingleInstance next(folder.path(), QStringLiteral(":3"), "MorvantellixApp");
        EXPECT_EQ(next.state(), end == End::Running ? State::HeldByAnother : State::Acquired);
    }
}

}  // namespace
}  // namespace mvapp
