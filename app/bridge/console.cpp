#include "bridge/console.hpp"

#include <cstdio>
#include <mutex>
#include <string>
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
    // One write per line: the core's lines, written from other threads under the core's own
    // lock, then never land between a line and its line break.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    FILE* f = isError ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), f);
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
