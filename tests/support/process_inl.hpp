/*
 * waitUntil checks the condition before the deadline, so it is tried at least once even with a
 * zero timeout, then every 5 ms.
 */
#pragma once

#include <thread>

namespace mvtest {

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace mvtest
