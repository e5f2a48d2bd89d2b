// Round trips of the backend client against the local stand-in: one sign-in; a whole
// synchronisation of N user snippets, the stand-in answering each request after D ms (a link with
// that round trip); and the strict reader on an object with many keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "lib/core_types.hpp"
#include "lib/db.hpp"
#include "lib/store.hpp"
#include "morvantellix_core.h"
#include "standin.hpp"
#include "supabase_auth/strict_json.hpp"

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

// Args: snippets, delay per request in ms. The first run writes every snippet anew; the later
// ones read them back (one page of up to 1,000) and write them again.
void BM_SyncTemplates(benchmark::State& state) {
    Standin standin;
    set_backend_config(standin.url().c_str(), Standin::kAnonKey);
    const ojson session = standin.sign_up("bench@example.com", "bench-password");
    standin.config({{"delay", static_cast<double>(state.range(1)) / 1000.0}});
    const std::string user_id = session["user"]["id"];
    const std::string token = session["access_token"];
    const fs::path dir = fs::temp_directory_path() / ("mv-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "templates.db").string();
    {
        auto conn = mv::open_connection(path);
        mv::exec(conn.get(), mv::kCreateTemplatesTable);
        mv::exec(conn.get(), "BEGIN");
        for (int i = 0; i < state.range(0); ++i) {
            mv::Template t;
            t.id = mv::new_uuid_lower();
            t.is_user = true;
            t.name = "snippet " + std::to_string(i);
            t.body = std::string(200, 'x');
            mv::insert_template(conn.get(), t);
        }
        mv::exec(conn.get(), "COMMIT");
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
BENCHMARK(BM_SyncTemplates)
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({1000, 0})
    ->Args({1000, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An object with N keys read by the strict reader (linear: each key checked once).
void BM_StrictJsonManyKeys(benchmark::State& state) {
    std::string text = "{";
    for (int i = 0; i < state.range(0); ++i) {
        if (i > 0) text += ",";
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += "}";
    for (auto _ : state) {
        auto v = mv::backend::parse_strict(text, nullptr);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StrictJsonManyKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
