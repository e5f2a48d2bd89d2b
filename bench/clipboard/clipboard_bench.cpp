// What one recorded change costs (icon pipeline + purge + insert) and what one page of 30 costs
// among 100,000 records, on a real SQLite file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "clipboard/history.hpp"
#include "clipboard/icon_pipeline.hpp"
#include "clipboard/watcher.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_core.h"
#include "platform/fake.hpp"

namespace {

using namespace mv::clipboard;

// A 64 px round icon with a soft edge and a gradient, like an application's.
platform::Icon app_icon() {
    // The icon is filled row by row with four bytes per pixel, so it ends with 64 × 64 × 4 =
    // 16,384 bytes.
    platform::Icon icon{64, 64, {}};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // This is the distance from the pixel to the image centre (31.5, 31.5), which lies
            // between the four middle pixels.
            const double d = std::hypot(x - 31.5, y - 31.5);
            // Alpha is 1 inside radius 27 and 0 beyond 28, with a linear ramp between; for
            // example, d = 27.5 gives 0.5, which stores as 127.
            const double a = std::clamp(28.0 - d, 0.0, 1.0);
            // Red runs 0–252 across the row and green runs 200–74 down the rows, so both stay
            // within uint8_t.
            icon.rgba.insert(icon.rgba.end(),
                             {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(200 - y * 2), 90,
                              static_cast<uint8_t>(a * 255)});
        }
    }
    return icon;
}

// Standard output goes to /dev/null while measuring (each change prints two lines).
class QuietStdout {
  public:
    // The flush sends already buffered text to the real output before fd 1 is pointed at
    // /dev/null; the dup keeps the original for the destructor.
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    // The flush happens while fd 1 is still /dev/null, so text printed during measuring does not
    // appear after the restore.
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

  private:
    int saved_;
};

struct Database {
    std::filesystem::path dir;
    CoreHandle* handle = nullptr;

    // mkdtemp replaces the XXXXXX in place, so each Database gets its own directory and file.
    explicit Database(int records) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mvclipbench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        QuietStdout quiet;
        handle = create_clipboard_state((dir / "templates.db").c_str());
        // The icon is encoded once and shared by every inserted record.
        const std::string icon = icon_png(app_icon());
        const int64_t now = mv::now_seconds();
        sqlite3* db = handle->conn.get();
        // A single transaction around all inserts avoids a commit per record.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < records; ++i) {
            ClipboardRecord r{
                mv::new_uuid_lower(),
                "user",
                "copied text number " + std::to_string(i) + " with a line of ordinary length",
                i % 3 == 0 ? "Terminal" : "Editor",
                icon,
                now - (records - i) * 5};  // spread over the last days
            insert_clipboard_record(db, r);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // The handle is freed before its directory is removed.
    ~Database() {
        free_core_handle(handle);
        std::filesystem::remove_all(dir);
    }
};

void BM_IconPipeline(benchmark::State& state) {
    const std::optional<platform::Icon> icon = app_icon();
    for (auto _ : state) benchmark::DoNotOptimize(icon_png(icon));
}
BENCHMARK(BM_IconPipeline)->Unit(benchmark::kMicrosecond);

// The database is rebuilt for each argument, so the change is measured against 1,000 and against
// 100,000 stored records.
void BM_HandleClipboardChange(benchmark::State& state) {
    Database database(static_cast<int>(state.range(0)));
    platform::fake::FakePlatform fake;
    auto app = std::make_shared<platform::fake::FakeApplication>("Editor");
    app->setIcon(app_icon());
    fake.workspace->setFrontmost(app);
    // The context gives the user "user" and leaves its last three members null.
    const WatcherContext context{database.handle, "user", nullptr, nullptr, nullptr};
    // Silencing starts only after setup, so it covers exactly the measured loop.
    QuietStdout quiet;
    int n = 0;
    for (auto _ : state) {
        // The n counter makes each copied text differ from the previous one.
        fake.pasteboard->externalCopy("a copied line of text " + std::to_string(n++));
        handle_clipboard_change(context, *fake.pasteboard, *fake.workspace);
    }
}
BENCHMARK(BM_HandleClipboardChange)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadPage(benchmark::State& state) {
    // Because it is static, the 100,000-record store is built on the first call only and shared by
    // all three offsets.
    static Database database(100000);
    const auto offset = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        char* page = clipboard_load_page(database.handle, 30, offset);
        benchmark::DoNotOptimize(page);
        free_c_string(page);
    }
}
// Offset 99,970 reads the last full page (99,970 + 30 = 100,000).
BENCHMARK(BM_LoadPage)->Arg(0)->Arg(3000)->Arg(99970)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
