// Copy to recorded on the X11 display of $DISPLAY: another clipboard owner (a connection of its
// own, as another application) copies a text, and the time until the watcher's callback says the
// record is stored is measured. The watcher runs on the real X11 clipboard, the application in
// front and a real SQLite file, either as built (woken by each owner change) or with the 500 ms
// poll alone, for comparison. Then a burst of copies 20 ms apart: how many are recorded, in order.
//
//   copy_latency [--poll] [--copies N] [--burst N]
//
// Run it through copy_latency.py, which makes the X session.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clipboard/watcher.hpp"
#include "lib/core_types.hpp"
#include "morvantellix_core.h"
#include "platform/x11.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The clipboard seen by the watcher, with the time of each text it read. With `poll`, it is the
// clipboard as the watcher saw it before it woke on changes: every wait sleeps out its time-out
// (the base class's wait), so a change is seen at the next poll.
class Timed : public platform::Pasteboard {
  public:
    Timed(std::shared_ptr<platform::Pasteboard> inner, bool poll)
        : inner_(std::move(inner)), poll_(poll) {}
    int64_t changeCount() override { return inner_->changeCount(); }
    std::optional<std::string> text() override { return inner_->text(); }
    platform::ClipboardContent content() override { return inner_->content(); }
    bool setText(const std::string& text) override { return inner_->setText(text); }
    bool setContent(const platform::ClipboardContent& c) override { return inner_->setContent(c); }
    bool ownedByThisProcess() override { return inner_->ownedByThisProcess(); }
    int64_t waitForChange(int64_t seen, std::chrono::milliseconds timeout,
                          std::stop_token stop) override {
        if (poll_) return Pasteboard::waitForChange(seen, timeout, stop);
        return inner_->waitForChange(seen, timeout, stop);
    }
    platform::ChangeText textOfChange(int64_t count, const platform::TextLimits& limits) override {
        platform::ChangeText change = inner_->textOfChange(count, limits);
        if (change.outcome == platform::ChangeText::Outcome::Text) {
            std::lock_guard lock(mutex_);
            read_at_.push_back(Clock::now());
        }
        return change;
    }
    // When the n-th text was read (n from 1), if it was.
    std::optional<Clock::time_point> read_at(size_t n) {
        std::lock_guard lock(mutex_);
        if (n == 0 || n > read_at_.size()) return std::nullopt;
        return read_at_[n - 1];
    }

  private:
    std::shared_ptr<platform::Pasteboard> inner_;
    bool poll_;
    std::mutex mutex_;
    std::vector<Clock::time_point> read_at_;
};

// The callback's times.
struct Recorded {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Clock::time_point> at;

    static void callback(void* context) {
        auto* self = static_cast<Recorded*>(context);
        {
            std::lock_guard lock(self->mutex);
            self->at.push_back(Clock::now());
        }
        self->cv.notify_all();
    }
    // Waits until `n` records are in; the time of the n-th, or nullopt after `limit`.
    std::optional<Clock::time_point> wait_for(size_t n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, limit, [&] { return at.size() >= n; })) return std::nullopt;
        return at[n - 1];
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return at.size();
    }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t i = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

std::vector<std::string> stored_texts(CoreHandle* handle) {
    std::vector<std::string> texts;
    sqlite3_stmt* st = nullptr;
    std::lock_guard guard(handle->lock);
    sqlite3_prepare_v2(handle->conn.get(),
                       "SELECT text FROM clipboard_history ORDER BY created_at, rowid", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    bool poll = false;
    int copies = 40;
    int burst = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--poll") poll = true;
        if (arg == "--copies" && i + 1 < argc) copies = std::atoi(argv[++i]);
        if (arg == "--burst" && i + 1 < argc) burst = std::atoi(argv[++i]);
    }
    auto watched = platform::x11::makePlatform();
    // Two other applications' clipboard owners, each on connections of its own.
    auto other = platform::x11::makePlatform();
    auto third = platform::x11::makePlatform();
    if (!watched || !other || !third) {
        std::fprintf(stderr, "copy_latency: no X11 display with RECORD and XTEST\n");
        return 1;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "mvcopylat-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(tmpl.data());
    // The core's and the watcher's lines go to /dev/null; the results to the saved standard
    // output.
    std::fflush(stdout);
    FILE* results = fdopen(dup(1), "w");
    if (!freopen("/dev/null", "w", stdout)) return 1;
    CoreHandle* handle = create_clipboard_state((dir / "templates.db").c_str());
    if (handle == nullptr) return 1;

    auto pasteboard = std::make_shared<Timed>(watched->pasteboard, poll);
    Recorded recorded;
    const mv::clipboard::WatcherContext context{handle, "bench", &Recorded::callback, &recorded};
    std::jthread watcher([&](std::stop_token stop) {
        mv::clipboard::run_clipboard_watcher(context, *pasteboard, *watched->workspace, stop);
    });
    std::this_thread::sleep_for(300ms);  // the watcher takes its count at start

    // Copies at random moments, so that they fall anywhere within a poll interval.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause_ms(50, 550);
    std::vector<double> latencies;
    std::vector<double> read_latencies;
    for (int i = 0; i < copies; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        const size_t before = recorded.count();
        const auto copied = Clock::now();
        other->pasteboard->setText("copy " + std::to_string(i));
        const auto at = recorded.wait_for(before + 1, 5s);
        if (!at) {
            std::fprintf(results, "copy %d was not recorded within 5 s\n", i);
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(*at - copied).count());
        if (const auto read = pasteboard->read_at(before + 1))
            read_latencies.push_back(
                std::chrono::duration<double, std::milli>(*read - copied).count());
    }

    // The burst: copies 20 ms apart, by two owners in turn (each takes the clipboard from the
    // other).
    std::this_thread::sleep_for(600ms);
    const size_t before_burst = recorded.count();
    std::vector<std::string> burst_texts;
    auto next = Clock::now();
    for (int i = 0; i < burst; ++i) {
        std::this_thread::sleep_until(next);
        burst_texts.push_back("burst " + std::to_string(i));
        (i % 2 == 0 ? other : third)->pasteboard->setText(burst_texts.back());
        next += 20ms;
    }
    (void)recorded.wait_for(before_burst + static_cast<size_t>(burst), 3s);
    std::this_thread::sleep_for(1s);
    watcher.request_stop();
    watcher.join();
    const std::vector<std::string> all = stored_texts(handle);
    std::vector<std::string> stored_burst;
    for (const auto& t : all)
        if (t.rfind("burst ", 0) == 0) stored_burst.push_back(t);

    std::fprintf(results, "watcher:           %s\n",
                 poll ? "500 ms poll alone" : "woken by each owner change (500 ms poll fallback)");
    if (!latencies.empty()) {
        std::fprintf(results,
                     "copy to recorded:  median %.1f ms, p95 %.1f ms, max %.1f ms (%zu copies)\n",
                     percentile(latencies, 0.5), percentile(latencies, 0.95),
                     percentile(latencies, 1.0), latencies.size());
    }
    if (!read_latencies.empty()) {
        std::fprintf(results, "  of which read:   median %.1f ms, p95 %.1f ms, max %.1f ms\n",
                     percentile(read_latencies, 0.5), percentile(read_latencies, 0.95),
                     percentile(read_latencies, 1.0));
    }
    std::fprintf(results, "burst of %d, 20 ms apart: %zu recorded, %s\n", burst,
                 stored_burst.size(),
                 stored_burst == burst_texts ? "all in order" : "some lost or out of order");
    std::fclose(results);
    free_core_handle(handle);
    std::filesystem::remove_all(dir);
    return 0;
}
