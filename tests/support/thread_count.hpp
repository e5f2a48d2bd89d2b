// How many threads this process has now (its entries in /proc/self/task).
#pragma once

#include <filesystem>

namespace mvtest {

inline long threadCount() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

}  // namespace mvtest
