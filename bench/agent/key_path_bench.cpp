// The work done for every key of the session: append the key's characters to the buffer, trim
// it to the longest trigger, and find the first trigger the buffer ends with.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "agent/trigger_matcher.hpp"

namespace {

// ":clip" and `count` - 1 placeholders of 3 to 8 lower-case letters after a colon.
std::vector<std::string> makeTriggers(int count) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> length(3, 8);
    std::uniform_int_distribution<int> letter(0, 25);
    std::vector<std::string> triggers{":clip"};
    while (static_cast<int>(triggers.size()) < count) {
        std::string t = ":";
        for (int n = length(rng); n > 0; --n) t += static_cast<char>('a' + letter(rng));
        triggers.push_back(t);
    }
    return triggers;
}

// Ordinary typing: prose with colons, so trigger prefixes come up now and then.
void BM_KeyPath(benchmark::State& state) {
    mvapp::TriggerMatcher matcher;
    matcher.setTriggers(makeTriggers(static_cast<int>(state.range(0))));
    const std::string text =
        "the quick brown fox: jumps over the lazy dog; see :git and :docker for more. ";
    size_t i = 0;
    size_t matches = 0;
    for (auto _ : state) {
        const char key[2] = {text[i], '\0'};
        if (auto m = matcher.append(key)) {
            ++matches;
            matcher.clear();
        }
        i = (i + 1) % text.size();
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyPath)->Arg(10)->Arg(100)->Arg(1000);

// Worst case for the walk: every trigger shares a long tail with what is typed, so each key
// walks the buffer to its start.
void BM_KeyPathSharedTails(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> triggers{":clip"};
    for (int n = 1; n < count; ++n) triggers.push_back(std::to_string(n) + "aaaaaa");
    mvapp::TriggerMatcher matcher;
    matcher.setTriggers(triggers);
    for (auto _ : state) {
        benchmark::DoNotOptimize(matcher.append("a"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyPathSharedTails)->Arg(10)->Arg(100)->Arg(1000);

// Keys outside ASCII go through grapheme segmentation.
void BM_KeyPathNonAscii(benchmark::State& state) {
    mvapp::TriggerMatcher matcher;
    matcher.setTriggers(makeTriggers(static_cast<int>(state.range(0))));
    const char* keys[] = {"\xC3\xA9", "a", "\xC3\xBC", "\xF0\x9F\x91\x8D", "b"};  // é a ü 👍 b
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(matcher.append(keys[i]));
        i = (i + 1) % 5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyPathNonAscii)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
