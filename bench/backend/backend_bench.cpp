// Round trips of the backend client against the local stand-in: one sign-in, and a whole
// synchronisation of N user snippets (one connection per request).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "lib/core_types.hpp"
#include "lib/db.hpp"
#include "lib/store.hpp"
#include "morvantellix_core.h"
#include "standin.hpp"

namespace {

namespace fs = std::filesystem;
using mv::testing::ojson;
using mv::testing::Standin;

void BM_Login(benchmark::State& state) {
    Standin standin;
    set_backend_config(standin.url().c_str(), Standin::kAnonKey);
    standin.sign_up("bench@example.com", "bench-password");
    std::fflush(stdout);
    for (auto _ : state) {
        char* session = login_user("bench@example.com", "bench-password");
        benchmark::DoNotOptimize(session);
        free_core_string(session);
    }
    set_backend_config(nullptr, nullptr);
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond);

void BM_SyncTemplates(benchmark::State& state) {
    Standin standin;
    set_backend_config(standin.url().c_str(), Standin::kAnonKey);
    const ojson session = standin.sign_up("bench@example.com", "bench-password");
    const std::string user_id = session["user"]["id"];
    const std::string token = session["access_token"];
    const fs::path dir = fs::temp_directory_path() / ("mv-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "templates.db").string();
    {
        auto conn = mv::open_connection(path);
        mv::exec(conn.get(), mv::kCreateTemplatesTable);
        for (int i = 0; i < state.range(0); ++i) {
            mv::Template t;
            t.id = mv::new_uuid_lower();
            t.is_user = true;
            t.name = "snippet " + std::to_string(i);
            t.body = std::string(200, 'x');
            mv::insert_template(conn.get(), t);
        }
    }
    for (auto _ : state) {
        if (!sync_templates(path.c_str(), user_id.c_str(), token.c_str(), nullptr)) {
            state.SkipWithError("sync failed");
            break;
        }
    }
    fs::remove_all(dir);
    set_backend_config(nullptr, nullptr);
}
BENCHMARK(BM_SyncTemplates)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
