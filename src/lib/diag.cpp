/*
 * Builds each line with its newline in one buffer, then writes it with a single fwrite and flushes
 * at once to standard output or standard error.
 */
#include "diag.hpp"

#include <cstdio>
#include <string>

namespace mv {

namespace {
void write_line(std::FILE* out, std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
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
