/*
 * Writes one diagnostic line to standard output or standard error, adding the newline and flushing
 * at once.
 */
#include "console.hpp"

#include <cstdio>

namespace mv::backend {
namespace {

void write_line(std::FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace

void print_line(std::string_view text) {
    write_line(stdout, text);
}
void print_error_line(std::string_view text) {
    write_line(stderr, text);
}

}  // namespace mv::backend
