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

// Every refusal of a reader names where it stopped. What comes before may span lines: a refusal
// can quote a key or a value of the input, line breaks included.
inline void check_error(const std::string& error) {
    static const std::regex form("[\\s\\S]+ at line [1-9][0-9]* column [0-9]+");
    check(std::regex_match(error, form), "error without its position");
}

}  // namespace mv::fuzz
