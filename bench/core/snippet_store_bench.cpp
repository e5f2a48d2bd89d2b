// The snippet store's hot calls on a store of 10,000 snippets, through the C interface.
//
// The trigger query runs on every recognised trigger while the user types, so it is the one with
// a target: well under 2 ms for one trigger among 10,000 snippets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "morvantellix_core.h"

namespace {

// This total includes the 39 default snippets; fill adds the remaining 9,961.
constexpr int kSnippets = 10000;
// With 9,961 filled snippets, i % 1000 gives triggers :t0–:t960 ten snippets each and :t961–:t999
// nine each.
constexpr int kTriggers = 1000;  // ten snippets per trigger

// Standard output goes to /dev/null while alive: the writers report every call there.
class Silence {
  public:
    // The flush sends pending output to the real stdout first; saved_ keeps the original fd 1 for
    // restoring.
    Silence() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(null_fd);
    }
    ~Silence() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

  private:
    int saved_;
};

// One store for the whole run, filled once.
class Store {
  public:
    // The store is built on the first call, so its fill cost falls outside the first measured
    // loop; it is destroyed at program exit.
    static Store& get() {
        static Store store;
        return store;
    }
    CoreHandle* handle() const { return handle_; }

  private:
    Store() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mvbench-XXXXXX").string();
        // mkdtemp writes the created name back into tmpl, which is why dir_ is taken from tmpl
        // afterwards.
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = tmpl;
        const std::string path = (dir_ / "templates.db").string();
        {
            // Silencing covers only the creation of the state; fill itself does not print.
            Silence quiet;
            handle_ = create_app_state(path.c_str());  // the 39 default snippets
        }
        if (handle_ == nullptr) throw std::runtime_error("create_app_state");
        // Starting from the defaults, the store ends with kSnippets rows in all.
        fill(path, kSnippets - 39);
    }
    ~Store() {
        free_core_handle(handle_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Fill opens its own connection to the same file, then reuses one prepared statement inside
    // one transaction, resetting it after each row.
    static void fill(const std::string& path, int count) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO templates VALUES (?1, '', ?2, 'true', ?3, '', ?4, ?5, ?6, "
                           "?7, ?8, ?9, '')",
                           -1, &st, nullptr);
        // Every row shares the same 160-byte body; the 240-byte doc is used for one row in four.
        const std::string body(160, 'b');
        const std::string doc(240, 'd');
        for (int i = 0; i < count; ++i) {
            const std::string id = "bench-" + std::to_string(i);
            const std::string group = "Group " + std::to_string(i % 50);
            const std::string trigger = ":t" + std::to_string(i % kTriggers);
            const std::string name = "Snippet number " + std::to_string(i);
            const std::string description = "What snippet " + std::to_string(i) + " is for";
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, group.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, trigger.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, description.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 6, body.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 7, i % 4 == 0 ? doc.c_str() : "", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 8, 1700000000 + i);
            // Column 9 is scattered rather than increasing like column 8; for example, i = 2 gives
            // 15838 % 9961 = 5877.
            sqlite3_bind_int64(st, 9, 1700000000 + (i * 7919) % count);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    std::filesystem::path dir_;
    CoreHandle* handle_ = nullptr;
};

// Trigger :t421 matches ten filled snippets; the argument runs the query once sorted by shown time
// (1) and once without (0).
void BM_GetTemplatesForOneTrigger(benchmark::State& state) {
    CoreHandle* h = Store::get().handle();
    const bool sort_by_shown = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        char* json = get_templates_db(h, ":t421", sort_by_shown);
        // This is strlen of the returned JSON, taken before the string is freed.
        bytes = std::char_traits<char>::length(json);
        free_core_string(json);
    }
    // The counter reports the size from the last iteration; every iteration returns the same rows.
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetTemplatesForOneTrigger)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_GetAllTemplates(benchmark::State& state) {
    CoreHandle* h = Store::get().handle();
    size_t bytes = 0;
    for (auto _ : state) {
        char* json = get_all_templates_db(h);
        bytes = std::char_traits<char>::length(json);
        free_core_string(json);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetAllTemplates)->Unit(benchmark::kMillisecond);

void BM_SaveTemplate(benchmark::State& state) {
    CoreHandle* h = Store::get().handle();
    // Because next is static, ids stay unique across repeated runs in one process, so each save
    // adds a new "saved-N" snippet and the store keeps growing.
    static int next = 0;
    Silence quiet;
    for (auto _ : state) {
        const std::string json =
            R"({"id":"saved-)" + std::to_string(next++) +
            R"(","user_id":"","group_name":"Bench","is_user":true,"placeholder":":saved",)"
            R"("prefix":"","name":"Saved","description":"A saved snippet","body":"text to insert",)"
            R"("doc":"","created_at":0,"shown_ts":0,"metadata":""})";
        // A false return ends this benchmark with an error rather than timing failed saves.
        if (!save_template_db(h, json.c_str())) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
