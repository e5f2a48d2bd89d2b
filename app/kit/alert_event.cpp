/*
 * Builds alert events with a fresh random identity. makeUuidV4 draws 16 bytes through randomBytes,
 * stamps the version and variant bits and spells the bytes as grouped hex. AlertEvent::make
 * attaches that id to the message, kind and duration. alertSymbolName maps each kind to a symbol,
 * with info as the fallback.
 */
#include "kit/alert_event.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

namespace mvapp {
namespace {

// Fills `bytes` from the kernel's random source; falls back to std::random_device when the
// call is not available.
void randomBytes(std::array<uint8_t, 16>& bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked, so the loop resumes at `filled`. An EINTR
        // interruption retries; any other error stops the loop and takes the fallback.
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == bytes.size()) return;
    std::random_device device;
    // The fallback overwrites all 16 bytes, four per 32-bit draw, low byte first, so a partial
    // getrandom fill is discarded.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = device();
        for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
}

}  // namespace

std::string makeUuidV4() {
    std::array<uint8_t, 16> b{};
    randomBytes(b);
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // dashes make the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hex[b[i] >> 4]);
        text.push_back(hex[b[i] & 0x0F]);
    }
    return text;
}

AlertEvent AlertEvent::make(std::string message, AlertType type, double duration) {
    AlertEvent event;
    event.id = makeUuidV4();
    event.message = std::move(message);
    event.type = type;
    event.duration = duration;
    return event;
}

const char* alertSymbolName(AlertEvent::AlertType type) {
    switch (type) {
        case AlertEvent::AlertType::success:
            return "checkmark.circle.fill";
        case AlertEvent::AlertType::error:
            return "xmark.circle.fill";
        case AlertEvent::AlertType::warning:
            return "exclamationmark.triangle.fill";
        case AlertEvent::AlertType::info:
            break;
    }
    return "info.circle.fill";
}

}  // namespace mvapp
