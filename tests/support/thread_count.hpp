// How many threads this process has now (its entries in /proc/self/task).
#pragma once

#include <filesystem>
#include <thread>

namespace mvtest {

inline long threadCount() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// Starts and ends one thread, so that the threads a runtime starts with the first one (the thread
// sanitizer's own, for one) are there before a count is taken.
inline void startRuntimeThreads() {
    std::thread([] {}).join();
}

}  // namespace mvtest
