#include "bridge/console.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace mvapp {
namespace {

std::mutex& consoleMutex() {
    static std::mutex m;
    return m;
}

ConsoleCapture::Sink& currentSink() {
    static ConsoleCapture::Sink sink;
    return sink;
}

void write(std::string_view line, bool isError) {
    std::lock_guard lock(consoleMutex());
    if (auto& sink = currentSink()) {
        sink(line, isError);
        return;
    }
    FILE* f = isError ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

}  // namespace

void say(std::string_view line) {
    write(line, false);
}
void sayError(std::string_view line) {
    write(line, true);
}

ConsoleCapture::ConsoleCapture(Sink sink) {
    std::lock_guard lock(consoleMutex());
    previous_ = std::exchange(currentSink(), std::move(sink));
}

ConsoleCapture::~ConsoleCapture() {
    std::lock_guard lock(consoleMutex());
    currentSink() = std::move(previous_);
}

}  // namespace mvapp
