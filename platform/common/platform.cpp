// Picking the platform set and the process-wide installed set.
#include "platform/platform.hpp"

#include <mutex>
#include <utility>

#include "platform/fake.hpp"
#include "platform/x11.hpp"

namespace platform {

namespace {

std::mutex installedMutex;
Platform installed;
bool isInstalled = false;

}  // namespace

Platform makePlatform(const Options& options) {
    if (!options.preferFake) {
        if (auto real = x11::makePlatform()) return *real;
    }
    return fake::FakePlatform{}.platform();
}

void install(Platform platform) {
    std::lock_guard lock(installedMutex);
    installed = std::move(platform);
    isInstalled = true;
}

Platform& current() {
    std::lock_guard lock(installedMutex);
    if (!isInstalled) {
        installed = makePlatform();
        isInstalled = true;
    }
    return installed;
}

}  // namespace platform
