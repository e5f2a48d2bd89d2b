#include "ewmh.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace platform::x11 {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Terminals paste the clipboard with Ctrl+Shift+V (Ctrl+V inserts the next character literally).
constexpr std::array<const char*, 24> kTerminalClasses = {"gnome-terminal",
                                                          "gnome-terminal-server",
                                                          "konsole",
                                                          "kitty",
                                                          "alacritty",
                                                          "xfce4-terminal",
                                                          "terminator",
                                                          "tilix",
                                                          "mate-terminal",
                                                          "lxterminal",
                                                          "qterminal",
                                                          "terminology",
                                                          "st",
                                                          "st-256color",
                                                          "sakura",
                                                          "guake",
                                                          "tilda",
                                                          "roxterm",
                                                          "wezterm",
                                                          "org.wezfurlong.wezterm",
                                                          "kgx",
                                                          "org.gnome.console",
                                                          "deepin-terminal",
                                                          "io.elementary.terminal"};
constexpr std::array<const char*, 5> kXtermClasses = {"xterm", "uxterm", "rxvt", "urxvt",
                                                      "rxvt-unicode"};

}  // namespace

PasteChord pasteChordFor(const std::string& instance, const std::string& className) {
    for (const std::string& name : {lower(instance), lower(className)}) {
        if (name.empty()) continue;
        for (const char* c : kXtermClasses)
            if (name == c) return PasteChord::ShiftInsert;
        for (const char* c : kTerminalClasses)
            if (name == c) return PasteChord::CtrlShiftV;
    }
    return PasteChord::CtrlV;
}

std::optional<Icon> nearestIcon(const std::vector<long>& data) {
    constexpr long kWanted = 64;
    constexpr long kMaxSide = 4096;
    size_t best = 0;
    long bestWidth = 0, bestHeight = 0, bestScore = -1;
    size_t i = 0;
    // Every entry's stated size must match the data that follows it, to the last item: a value
    // that lies about one is trusted for none.
    while (i < data.size()) {
        if (data.size() - i < 2) return std::nullopt;
        const long width = data[i] & 0xFFFFFFFF, height = data[i + 1] & 0xFFFFFFFF;
        if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
            return std::nullopt;
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (pixels > data.size() - i - 2) return std::nullopt;
        const long side = std::max(width, height);
        // Nearest first; of two equally near, the larger (it scales down better).
        const long score = std::abs(side - kWanted) * 2 + (side < kWanted ? 1 : 0);
        if (bestScore < 0 || score < bestScore) {
            bestScore = score;
            best = i;
            bestWidth = width;
            bestHeight = height;
        }
        i += 2 + pixels;
    }
    if (bestScore < 0) return std::nullopt;
    Icon icon;
    icon.width = static_cast<int>(bestWidth);
    icon.height = static_cast<int>(bestHeight);
    const size_t pixels = static_cast<size_t>(bestWidth) * static_cast<size_t>(bestHeight);
    icon.rgba.resize(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        const auto argb = static_cast<unsigned long>(data[best + 2 + p]);
        icon.rgba[p * 4 + 0] = static_cast<uint8_t>(argb >> 16);
        icon.rgba[p * 4 + 1] = static_cast<uint8_t>(argb >> 8);
        icon.rgba[p * 4 + 2] = static_cast<uint8_t>(argb);
        icon.rgba[p * 4 + 3] = static_cast<uint8_t>(argb >> 24);
    }
    return icon;
}

}  // namespace platform::x11
