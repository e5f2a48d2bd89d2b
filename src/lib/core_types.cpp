#include "core_types.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "base/utf8.hpp"
#include "morvantellix_core.h"

namespace mv {

char* make_core_string(std::string_view text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out == nullptr) std::abort();
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

bool valid_text_arg(const char* text) {
    return text != nullptr && utf8::is_valid(std::string_view(text));
}

int64_t now_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

// Fills `bytes` from the kernel's random source (getrandom); where that call is missing, from
// std::random_device, which draws from the system's randomness on every call as well.
void system_random_bytes(uint8_t* bytes, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t n = getrandom(bytes + filled, size - filled, 0);
        if (n > 0) {
            filled += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == size) return;
    std::random_device device;
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(device());
}

}  // namespace

std::string new_uuid_lower() {
    uint8_t b[16];
    system_random_bytes(b, sizeof b);
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0x0F]);
    }
    return out;
}

}  // namespace mv

extern "C" {

void free_core_handle(CoreHandle* handle) {
    // Takes back the ownership handed out by the constructor; closing errors are dropped.
    std::unique_ptr<CoreHandle> owned(handle);
}

void free_core_string(char* text) {
    std::free(text);
}

void free_c_string(char* text) {
    std::free(text);
}

char* hello_core(void) {
    return mv::make_core_string("Hello from the Morvantellix core!");
}

}  // extern "C"
