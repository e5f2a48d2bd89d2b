#include "base/diag.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace mv {
namespace {

// Constant-initialised and trivially destroyed, so a thread may still print during exit.
constinit std::mutex lines_mutex;

void write_line(std::FILE* out, std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    std::lock_guard lock(lines_mutex);
    std::fwrite(buf.data(), 1, buf.size(), out);
    std::fflush(out);
}

}  // namespace

void print_line(std::string_view line) {
    write_line(stdout, line);
}

void print_error_line(std::string_view line) {
    write_line(stderr, line);
}

}  // namespace mv
