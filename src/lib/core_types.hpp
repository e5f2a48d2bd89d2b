// What every C function of the core shares: the handle, core strings, argument checks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "db.hpp"

struct CoreHandle {
    mv::Connection conn;
    std::mutex lock;  // held for the whole database work of each call
};

namespace mv {

// A new core string holding a copy of text; released with free_core_string.
char* make_core_string(std::string_view text);

// True when text is not NULL and its bytes up to the first NUL are valid UTF-8.
bool valid_text_arg(const char* text);

// Whole Unix seconds, UTC.
int64_t now_seconds();
// A random version-4 UUID (122 bits of the system's randomness) as 36 lower-case hyphenated
// characters.
std::string new_uuid_lower();

}  // namespace mv
