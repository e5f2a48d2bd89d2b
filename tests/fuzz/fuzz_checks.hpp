// The invariant checks the fuzz targets share: a broken one aborts, so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

namespace mv::fuzz {

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A refusal is quoted into a diagnostic line, so it is one line itself, whatever the input's
// keys and values hold.
inline void check_one_line(const std::string& error) {
    check(error.find_first_of("\r\n") == std::string::npos, "error spans lines");
}

// Every refusal of a reader is one line and names where it stopped.
inline void check_error(const std::string& error) {
    check_one_line(error);
    static const std::regex form(".+ at line [1-9][0-9]* column [0-9]+");
    check(std::regex_match(error, form), "error without its position");
}

}  // namespace mv::fuzz
