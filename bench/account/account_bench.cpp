// The account tab against the local backend stand-in, with the session in a real gnome-keyring
// (a private D-Bus session) and the tab offscreen:
//  - BM_SignInToSignedInFace: from "Login" to the sync panel on screen;
//  - BM_SyncThousandSnippets: a synchronisation of 1,000 user snippets, from the sync button to
//    its banner.
// Both report max_main_gap_ms: the longest the main thread went without running its 1 ms
// heartbeat timer while the operation ran (the main thread must never block for long), over all
// iterations, and median_main_gap_ms, the median of each iteration's longest pause. On a loaded
// machine the scheduler's delays show in both; longest_main_event_ms, the longest single event
// the main thread handled meanwhile (its own work, measured around each delivery), tells them
// from a real block.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "account/account_view.hpp"
#include "account/session_store.hpp"
#include "agent/virtual_scheduler.hpp"
#include "backend_standin.hpp"
#include "bridge/app_state.hpp"
#include "keyring_session.hpp"
#include "morvantellix_account.h"

namespace {

using namespace mvapp;

constexpr const char* kEmail = "bench@example.com";
constexpr const char* kPassword = "bench-password";

// The application, timing each top-level event delivery on the main thread.
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    static inline std::atomic<qint64> longestNs{0};
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const qint64 took = clock.nsecsElapsed();
        if (took > longestNs.load()) longestNs.store(took);
        return handled;
    }

  private:
    int depth_ = 0;
};

// The longest pause between ticks of a 1 ms timer on the main thread.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            maxGap_ = std::max(maxGap_, now - last_);
            last_ = now;
        });
    }
    void start() {
        TimedApplication::longestNs.store(0);
        clock_.start();
        last_ = 0;
        maxGap_ = 0;
        timer_.start();
    }
    double stopMillis() {
        timer_.stop();
        const qint64 now = clock_.nsecsElapsed();
        maxGap_ = std::max(maxGap_, now - last_);
        return static_cast<double>(maxGap_) / 1e6;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 maxGap_ = 0;
};

void reportGaps(benchmark::State& state, std::vector<double> gaps, double longestEvent) {
    state.counters["longest_main_event_ms"] = longestEvent;
    if (gaps.empty()) return;
    std::sort(gaps.begin(), gaps.end());
    state.counters["max_main_gap_ms"] = gaps.back();
    state.counters["median_main_gap_ms"] = gaps[gaps.size() / 2];
}

// Runs the main loop until `done` holds.
template <typename Done>
void runUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

struct Backend {
    Backend() : dir(), standin(std::filesystem::path(dir.path().toStdString()) / "standin") {
        standin.config({{"confirm_email", false}});
        set_backend_config(standin.url().c_str(), mvtest::BackendStandin::kAnonKey);
        dbPath = dir.filePath("templates.db").toStdString();
        AppState::create(dbPath);
    }
    QTemporaryDir dir;
    mvtest::BackendStandin standin;
    std::string dbPath;
    VirtualScheduler scheduler;
};

void signUp(Backend& backend) {
    AccountView view(backend.scheduler, {backend.dbPath, {}, {}});
    view.viewModel().setIsRegistering(true);
    view.viewModel().registerUser(kEmail, kPassword, kPassword);
    runUntil([&] { return !view.viewModel().isRegistering(); });
}

void BM_SignInToSignedInFace(benchmark::State& state) {
    Backend backend;
    signUp(backend);
    Heartbeat heartbeat;
    std::vector<double> gaps;
    double longestEvent = 0;
    for (auto _ : state) {
        UserDataManager::shared().logout();
        AccountView view(backend.scheduler, {backend.dbPath, {}, {}});
        view.resize(1000, 800);
        view.show();
        view.emailField()->setText(kEmail);
        view.passwordField()->setText(kPassword);
        QCoreApplication::processEvents();

        heartbeat.start();
        QElapsedTimer clock;
        clock.start();
        view.submit();
        runUntil([&] { return view.syncPanel()->isVisible(); });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        gaps.push_back(heartbeat.stopMillis());
        longestEvent =
            std::max(longestEvent, static_cast<double>(TimedApplication::longestNs.load()) / 1e6);
    }
    reportGaps(state, gaps, longestEvent);
    UserDataManager::shared().logout();
}
BENCHMARK(BM_SignInToSignedInFace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SyncThousandSnippets(benchmark::State& state) {
    Backend backend;
    signUp(backend);
    {
        auto store = AppState::create(backend.dbPath);
        for (int i = 0; i < 1000; ++i) {
            TemplateEdit t;
            t.groupName = "Bench";
            t.name = "snippet " + std::to_string(i);
            t.placeholder = ":b" + std::to_string(i);
            t.templateText = "body of snippet " + std::to_string(i);
            t.isUser = true;
            store->saveTemplate(t);
        }
    }
    UserDataManager::shared().logout();
    AccountView view(backend.scheduler, {backend.dbPath, {}, {}});
    view.viewModel().login(kEmail, kPassword);
    runUntil([&] { return view.viewModel().isLogin(); });
    std::fflush(stdout);

    Heartbeat heartbeat;
    std::vector<double> gaps;
    double longestEvent = 0;
    for (auto _ : state) {
        view.viewModel().dismissAlert();
        runUntil([&] { return !view.viewModel().alertEvent(); });
        heartbeat.start();
        QElapsedTimer clock;
        clock.start();
        view.syncAction();
        runUntil([&] {
            return !view.viewModel().isLoading() && view.viewModel().alertEvent().has_value();
        });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        gaps.push_back(heartbeat.stopMillis());
        longestEvent =
            std::max(longestEvent, static_cast<double>(TimedApplication::longestNs.load()) / 1e6);
        if (view.viewModel().alertEvent()->message != "Sync successfully") {
            state.SkipWithError("the synchronisation failed");
            break;
        }
    }
    reportGaps(state, gaps, longestEvent);
    UserDataManager::shared().logout();
}
BENCHMARK(BM_SyncThousandSnippets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!mvtest::enterKeyringSession(argc, argv)) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
