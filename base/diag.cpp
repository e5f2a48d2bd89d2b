/*
 * Sends each printed line either to the newest ConsoleCapture's sink or to stdout or stderr. The
 * choice and the write both happen under one mutex, so a capture starting or ending never races a
 * line being written.
 */
#include "base/diag.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace mv {
namespace {

// Both constant-initialised and trivially destroyed, so a thread may still print during exit.
constinit std::mutex lines_mutex;
constinit const ConsoleCapture::Sink* current_sink = nullptr;

void write_line(std::string_view line, bool is_error) {
    // The break is appended before locking, so the stream gets text and break in a single fwrite.
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    std::lock_guard lock(lines_mutex);
    // An empty std::function sink falls through to the streams. A sink gets the line without its
    // break.
    if (current_sink != nullptr && *current_sink) {
        (*current_sink)(line, is_error);
        return;
    }
    std::FILE* out = is_error ? stderr : stdout;
    std::fwrite(buf.data(), 1, buf.size(), out);
    std::fflush(out);
}

}  // namespace

void print_line(std::string_view line) {
    write_line(line, false);
}

void print_error_line(std::string_view line) {
    write_line(line, true);
}

ConsoleCapture::ConsoleCapture(Sink sink) : sink_(std::move(sink)) {
    std::lock_guard lock(lines_mutex);
    // Keeping the outer sink lets the destructor restore it, which is how captures nest.
    previous_ = current_sink;
    current_sink = &sink_;
}

ConsoleCapture::~ConsoleCapture() {
    std::lock_guard lock(lines_mutex);
    current_sink = previous_;
}

}  // namespace mv
