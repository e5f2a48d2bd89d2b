// The editor's clipboard tab over a history of 100,000 records (offscreen, a real SQLite file):
// opening the tab until its first page is painted, scrolling through 100 further pages, and a
// reload on a new record while 10 pages are loaded. The main thread's work is measured as the
// time the application spends delivering each event (a timed notify), so a page read on the
// worker counts only as waiting.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "agent/virtual_scheduler.hpp"
#include "base/diag.hpp"
#include "clipboard/clipboard_list_view.hpp"
#include "clipboard/clipboard_notifications.hpp"
#include "clipboard/clipboard_view.hpp"
#include "clipboard/clipboard_view_model.hpp"
#include "kit/editor_style.hpp"
#include "morvantellix_core.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times every event the main thread delivers (outermost deliveries only).
class TimingApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        longestCpuMs = std::max(longestCpuMs, threadCpuMs() - cpuStart);
        --depth_;
        busyMs += ms;
        if (ms > 16) ++over16;
        if (ms > 16 && getenv("MV_BENCH_SLOW_EVENTS"))
            std::fprintf(stderr, "slow event: %s type %d %.1f ms\n",
                         receiver->metaObject()->className(), static_cast<int>(event->type()), ms);
        if (ms > longestMs) {
            longestMs = ms;
            longestWhat = std::string(receiver->metaObject()->className()) + " event " +
                          std::to_string(static_cast<int>(event->type()));
        }
        return handled;
    }
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    void resetTimes() {
        longestCpuMs = 0;
        busyMs = 0;
        longestMs = 0;
        over16 = 0;
    }
    double busyMs = 0;
    double longestMs = 0;
    double longestCpuMs = 0;  // the same in the main thread's own CPU time (without waits)
    int over16 = 0;           // events that kept the main thread longer than a frame (16 ms)
    std::string longestWhat;  // the receiver's class and the event's type

  private:
    int depth_ = 0;
};

TimingApplication* app() {
    return static_cast<TimingApplication*>(QCoreApplication::instance());
}

QByteArray iconPng(const QColor& color) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 64, 64);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, color.darker(180));
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// 100,000 records from five applications, each with its icon, one a minute.
class History {
  public:
    History() {
        path_ = dir_.filePath("templates.db").toStdString();
        free_core_handle(create_clipboard_state(path_.c_str()));
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        const char* apps[] = {"Firefox", "Kate", "Terminal", "Slack", "LibreOffice"};
        const QColor colors[] = {Qt::red, Qt::blue, Qt::darkGray, Qt::magenta, Qt::darkGreen};
        QByteArray icons[5];
        for (int i = 0; i < 5; ++i) icons[i] = iconPng(colors[i]);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO clipboard_history VALUES (?1, 'user', ?2, ?3, ?4, ?5)",
                           -1, &st, nullptr);
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; i < kRecords; ++i) {
            const std::string id = "rec-" + std::to_string(i);
            const std::string text = "copied text number " + std::to_string(i) +
                                     "\nwith a second line of ordinary length for the preview";
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, apps[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_blob(st, 4, icons[i % 5].constData(),
                              static_cast<int>(icons[i % 5].size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 5, now - i * 60);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string& path() const { return path_; }
    static constexpr int kRecords = 100'000;

  private:
    QTemporaryDir dir_;
    std::string path_;
};

History& history() {
    static History h;
    return h;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The tab in a window of the editor's size, shown.
struct Tab {
    mvapp::VirtualScheduler scheduler;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    mvapp::ClipboardView* view = nullptr;

    Tab() {
        window->resize(1000, 700);
        view = new mvapp::ClipboardView(scheduler, history().path(), {}, window.get());
        view->resize(window->size());
        window->show();
    }
    mvapp::ClipboardViewModel& model() const { return view->viewModel(); }
    void waitFirstPage() const {
        waitUntil([&] { return !model().isReloading() && !model().records().empty(); });
    }
    // Drawn once, as the user sees it before acting.
    void paint() const {
        window->repaint();
        QCoreApplication::processEvents();
    }
    // Scrolls to the end until `pages` pages are loaded.
    void loadPages(size_t pages) const {
        QScrollBar* bar = view->list()->verticalScrollBar();
        while (model().records().size() < pages * mvapp::ClipboardViewModel::kPageSize) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        waitUntil([&] { return !model().isLoadingMore(); });
    }
};

// Lines of the core and the tab ("IconData:", "Table exists") are not part of the figures.
struct Quiet {
    mv::ConsoleCapture capture{[](std::string_view, bool) {}};
};

void BM_OpenTabToFirstPaintedPage(benchmark::State& state) {
    history();
    Quiet quiet;
    for (auto _ : state) {
        const auto start = Clock::now();
        Tab tab;
        tab.waitFirstPage();
        tab.window->repaint();
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (tab.model().records().size() != 30) state.SkipWithError("no first page");
    }
}
BENCHMARK(BM_OpenTabToFirstPaintedPage)->UseManualTime()->Unit(benchmark::kMillisecond);

// Scrolling with the wheel, 60 px a step, through 100 further pages; the longest single event
// of the main thread is the figure to watch (target: never above 16 ms).
void BM_ScrollHundredPages(benchmark::State& state) {
    history();
    Quiet quiet;
    double longest = 0;
    double events = 0;
    double over16 = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        Tab tab;
        tab.waitFirstPage();
        tab.paint();
        QWidget* viewport = tab.view->list()->viewport();
        QScrollBar* bar = tab.view->list()->verticalScrollBar();
        const size_t target = 101 * mvapp::ClipboardViewModel::kPageSize;
        app()->resetTimes();
        const auto start = Clock::now();
        while (tab.model().records().size() < target) {
            if (bar->value() < bar->maximum()) {
                const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
                QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(viewport, &wheel);
                ++events;
                QCoreApplication::processEvents();
            } else {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        longest = std::max(longest, app()->longestMs);
        over16 += app()->over16;
        longestCpu = std::max(longestCpu, app()->longestCpuMs);
        state.SetLabel(app()->longestWhat);
    }
    state.counters["longest_main_event_ms"] = longest;
    state.counters["longest_main_event_cpu_ms"] = longestCpu;
    state.counters["events_over_16ms"] =
        benchmark::Counter(over16, benchmark::Counter::kAvgIterations);
    state.counters["wheel_events"] = benchmark::Counter(events, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollHundredPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A new record arrives while 10 pages are loaded: the main thread's share of the reload (the
// notice, the first page applied, the list laid out and painted). Target: at most 20 ms.
void BM_ReloadWithTenPagesLoaded(benchmark::State& state) {
    history();
    Quiet quiet;
    double longest = 0;
    for (auto _ : state) {
        Tab tab;
        tab.waitFirstPage();
        tab.loadPages(10);
        // Back at the top, where a new copy shows; no further page is being read.
        tab.view->list()->verticalScrollBar()->setValue(0);
        waitUntil([&] { return !tab.model().isLoadingMore(); });
        tab.paint();
        int applied = 0;
        const auto connection = QObject::connect(
            &tab.model(), &mvapp::ClipboardViewModel::pageApplied, [&applied](int) { ++applied; });
        app()->resetTimes();
        mvapp::ClipboardNotifications::shared().postNewRecord();
        waitUntil([&] { return applied > 0; });
        QObject::disconnect(connection);
        // The paint is an event too: it counts.
        tab.window->repaint();
        state.SetIterationTime(app()->busyMs / 1000.0);
        longest = std::max(longest, app()->longestMs);
        if (tab.model().records().size() != 30) state.SkipWithError("reload did not replace");
    }
    state.counters["longest_main_event_ms"] = longest;
}
BENCHMARK(BM_ReloadWithTenPagesLoaded)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TimingApplication application(argc, argv);
    application.setPalette(mvapp::style::darkPalette());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
