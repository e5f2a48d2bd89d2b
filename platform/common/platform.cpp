// Picking the platform set and the process-wide installed set.
#include "platform/platform.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "platform/x11.hpp"

namespace platform {

namespace {

// The installed set under its lock. Only copies leave the lock: each caller shares the ownership
// of the services it uses, so replacing the set (or the end of the process) never pulls a service
// from under a thread that still uses it.
struct Installed {
    std::mutex mutex;
    std::optional<Platform> set;
};

Installed& installed() {
    static Installed slot;
    return slot;
}

}  // namespace

bool displayReachable() {
    return x11::displayReachable();
}

std::optional<Platform> makePlatform() {
    return x11::makePlatform();
}

void install(Platform platform) {
    Installed& slot = installed();
    std::optional<Platform> previous;
    {
        std::lock_guard lock(slot.mutex);
        previous = std::exchange(slot.set, std::move(platform));
    }
    // The previous set is let go outside the lock: its last owner may stop threads.
}

Platform current() {
    Installed& slot = installed();
    std::lock_guard lock(slot.mutex);
    return slot.set.value_or(Platform{});
}

}  // namespace platform
