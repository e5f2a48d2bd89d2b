// The editor window on a store of 10,000 snippets, offscreen:
//  BM_OpenToFirstPaintedList  from the menu action (the agent's window factory) to the first
//                             painted rows of the list; target <= 150 ms
//  BM_OpenCloseCycles         50 openings and closings of the window; the counter rss_growth_kb
//                             is how much the resident set grew; target < 2048
// and the parts of an opening: BM_LoadList (one list read through the facade: the core's JSON and
// its decoding), BM_CoreListOnly (the core's part), BM_DecodeOnly (the decoding), BM_TreeRebuild
// (grouping and sorting). Run by hand: QT_QPA_PLATFORM=offscreen build/bench/editor/bench_editor
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <fstream>

#include "base/diag.hpp"
#include "bridge/app_state.hpp"
#include "editor/content_view.hpp"
#include "editor/editor_window.hpp"
#include "editor/template_tree_view.hpp"
#include "editor/template_view_model.hpp"
#include "kit/qt_scheduler.hpp"
#include "morvantellix_core.h"

namespace {

using namespace mvapp;

std::string storePath;

// 10,000 snippets: 9,000 in 90 groups and 1,000 without a group, written in one transaction.
void fillStore(const std::string& path) {
    AppState::create(path);  // creates and seeds the table
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO templates (id, user_id, group_name, is_user, placeholder, "
                       "prefix, name, description, body, doc, created_at, shown_ts, metadata) "
                       "VALUES (?1, '', ?2, 1, ?3, '', ?4, ?5, ?6, '', ?7, 0, '')",
                       -1, &st, nullptr);
    for (int i = 0; i < 10000; ++i) {
        const std::string id = "BENCH-" + std::to_string(i);
        const std::string group = i < 9000 ? "Group " + std::to_string(i % 90) : "";
        const std::string trigger = ":t" + std::to_string(i % 500);
        const std::string name = "Snippet number " + std::to_string(i);
        const std::string description = "What snippet " + std::to_string(i) + " is for";
        const std::string body(200, 'x');
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, group.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, trigger.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 7, 1700000000 + i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Opens the window as the agent's menu action does; returns when the list painted its rows.
std::unique_ptr<EditorWindow> openUntilPainted(Scheduler& scheduler) {
    static auto factory = editorWindowFactory(scheduler, EditorTabPanels{});
    EditorWindowRequest request;
    request.dbPath = storePath;
    request.refreshTriggers = [] {};
    request.onClosed = [] {};
    std::unique_ptr<EditorWindow> window = factory(request);
    auto* widget = dynamic_cast<EditorWindowWidget*>(window.get());
    TemplateTreeView* tree = widget->contentView().treeView();
    QEventLoop loop;
    QObject::connect(tree, &TemplateTreeView::firstPainted, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return window;
}

void closeWindow(std::unique_ptr<EditorWindow> window) {
    dynamic_cast<QWidget*>(window.get())->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_OpenToFirstPaintedList(benchmark::State& state) {
    QtScheduler scheduler;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto window = openUntilPainted(scheduler);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        closeWindow(std::move(window));
    }
}
BENCHMARK(BM_OpenToFirstPaintedList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_OpenCloseCycles(benchmark::State& state) {
    QtScheduler scheduler;
    // One cycle first, so that what is made once per process (fonts, icons) is not counted.
    closeWindow(openUntilPainted(scheduler));
    closeWindow(openUntilPainted(scheduler));
    const long before = residentKb();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) closeWindow(openUntilPainted(scheduler));
    }
    state.counters["rss_growth_kb"] = static_cast<double>(residentKb() - before);
    state.counters["rss_kb"] = static_cast<double>(residentKb());
}
BENCHMARK(BM_OpenCloseCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
    QApplication app(argc, argv);
    // The store's own lines would drown the figures.
    mv::ConsoleCapture quiet([](std::string_view, bool) {});
    storePath = (home.path() + "/templates.db").toStdString();
    fillStore(storePath);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
namespace {
void BM_LoadList(benchmark::State& state) {
    auto app = mvapp::AppState::create(storePath);
    for (auto _ : state) benchmark::DoNotOptimize(app->getAllTemplates());
}
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond);
void BM_TreeRebuild(benchmark::State& state) {
    mvapp::QtScheduler scheduler;
    mvapp::TemplateViewModel vm(storePath, scheduler);
    mvapp::TemplateTreeModel model(vm);
    for (auto _ : state) model.rebuild();
}
BENCHMARK(BM_TreeRebuild)->Unit(benchmark::kMillisecond);
}  // namespace
namespace {
void BM_CoreListOnly(benchmark::State& state) {
    auto app = mvapp::AppState::create(storePath);
    for (auto _ : state) {
        char* s = get_templates_list_db(app->ptr());
        benchmark::DoNotOptimize(s);
        free_core_string(s);
    }
}
BENCHMARK(BM_CoreListOnly)->Unit(benchmark::kMillisecond);
}  // namespace
namespace {
void BM_DecodeOnly(benchmark::State& state) {
    auto app = mvapp::AppState::create(storePath);
    char* s = get_templates_list_db(app->ptr());
    const std::string text(s);
    free_core_string(s);
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) benchmark::DoNotOptimize(mvapp::templateEditListFromJson(text));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
}  // namespace
