/*
 * Writes each diagnostic line, with its newline appended, to standard output or standard error in
 * a single fwrite, then flushes the stream immediately.
 */
#include "lines.hpp"

#include <cstdio>
#include <string>

namespace mv::clipboard {
namespace {

void write_line(std::FILE* stream, std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stream);  // one call, so threads never interleave
    std::fflush(stream);
}

}  // namespace

void out_line(std::string_view line) {
    write_line(stdout, line);
}
void err_line(std::string_view line) {
    write_line(stderr, line);
}

}  // namespace mv::clipboard
