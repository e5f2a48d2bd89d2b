// The pure helpers of the X11 implementation: icon entries, paste chords, key characters and
// selection text encodings. No display needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "x11/ewmh.hpp"
#include "x11/keysyms.hpp"
#include "x11/text.hpp"

namespace {

using platform::PasteChord;
using namespace platform::x11;

// An icon entry of `width` x `height` pixels, all `argb`.
std::vector<long> entry(long width, long height, unsigned long argb) {
    // Lays out one _NET_WM_ICON entry as width, height, then width*height copies of the pixel,
    // e.g. entry(2, 1, p) is {2, 1, p, p}.
    std::vector<long> data = {width, height};
    data.insert(data.end(), static_cast<size_t>(width * height), static_cast<long>(argb));
    return data;
}

// Concatenates entries into one property value, in the order given.
std::vector<long> join(std::vector<std::vector<long>> parts) {
    std::vector<long> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Distances from 64 decide the pick: 16, 128 and 48 are 48, 64 and 16 away, so 48 wins; 32 and 96
// are both 32 away, and the larger is taken.
TEST(NearestIcon, PicksTheEntryNearest64AndRefusesSizesThatDoNotMatchTheData) {
    struct Case {
        const char* what;
        std::vector<long> data;
        int width;  // 0: no icon
        int height;
    };
    auto truncated = entry(64, 64, 0xFFFFFFFF);
    // Leaves 2 + 4095 items, so the 64x64 header promises one pixel more than the data holds.
    truncated.resize(2 + 64 * 64 - 1);  // one pixel short
    const std::vector<Case> cases = {
        {"no data", {}, 0, 0},
        {"a size without pixels", {16, 16}, 0, 0},
        {"one entry", entry(16, 16, 0xFF000000), 16, 16},
        {"nearest of three", join({entry(16, 16, 0), entry(128, 128, 0), entry(48, 48, 0)}), 48,
         48},
        {"exact match wins", join({entry(48, 48, 0), entry(64, 64, 0), entry(96, 96, 0)}), 64, 64},
        {"tie prefers the larger", join({entry(32, 32, 0), entry(96, 96, 0)}), 96, 96},
        {"not square", entry(80, 40, 0), 80, 40},
        // A value whose stated sizes do not match its data is refused whole.
        {"truncated entry", truncated, 0, 0},
        {"good entry then a lying size", join({entry(32, 32, 0), {1000000, 1000000, 1, 2}}), 0, 0},
        {"good entry then a truncated one", join({entry(64, 64, 0), truncated}), 0, 0},
        {"good entry then one item left over", join({entry(16, 16, 0), {7}}), 0, 0},
        {"good entry then a size without pixels", join({entry(16, 16, 0), {16, 16}}), 0, 0},
        {"negative size", {-4, 4, 0, 0}, 0, 0},
        {"zero size", join({{0, 0}, entry(16, 16, 0)}), 0, 0},
    };
    // A width of 0 means nearestIcon must return no value; otherwise the chosen entry's sizes and
    // byte count are checked.
    for (const auto& c : cases) {
        const auto icon = nearestIcon(c.data);
        if (c.width == 0) {
            EXPECT_FALSE(icon.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(icon.has_value()) << c.what;
        EXPECT_EQ(icon->width, c.width) << c.what;
        EXPECT_EQ(icon->height, c.height) << c.what;
        // Four bytes per pixel, e.g. 48x48 gives 9216 bytes.
        EXPECT_EQ(icon->rgba.size(), static_cast<size_t>(c.width * c.height * 4)) << c.what;
    }
}

// Only the low 32 bits of each long are read, as ARGB: 0x80FF4020 gives R 0xFF, G 0x40, B 0x20, A
// 0x80, stored as RGBA.
TEST(NearestIcon, ConvertsArgbLongsToRgbaBytes) {
    // Xlib hands format-32 items over as C longs; the pixel is in the low 32 bits.
    auto data = entry(1, 1, 0x80FF4020);
    auto icon = nearestIcon(data);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->rgba, (std::vector<uint8_t>{0xFF, 0x40, 0x20, 0x80}));
    // The same pixel with all upper 32 bits set must give the same bytes.
    data[2] = static_cast<long>(0xFFFFFFFF80FF4020UL);  // sign-extended on the way
    icon = nearestIcon(data);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->rgba, (std::vector<uint8_t>{0xFF, 0x40, 0x20, 0x80}));
}

// The class name decides the chord, even with an empty instance: terminal classes take
// Ctrl+Shift+V, XTerm and UXTerm take Shift+Insert, and any other class, including an empty one,
// takes Ctrl+V.
TEST(PasteChordFor, TerminalsAndXtermByTheirClass) {
    struct Case {
        const char* instance;
        const char* className;
        PasteChord chord;
    };
    const std::vector<Case> cases = {
        {"gnome-terminal-server", "Gnome-terminal", PasteChord::CtrlShiftV},
        {"konsole", "konsole", PasteChord::CtrlShiftV},
        {"kitty", "kitty", PasteChord::CtrlShiftV},
        {"Alacritty", "Alacritty", PasteChord::CtrlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", PasteChord::CtrlShiftV},
        {"xterm", "XTerm", PasteChord::ShiftInsert},
        {"", "UXTerm", PasteChord::ShiftInsert},
        {"firefox", "firefox", PasteChord::CtrlV},
        {"gedit", "Gedit", PasteChord::CtrlV},
        {"", "", PasteChord::CtrlV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pasteChordFor(c.instance, c.className), c.chord) << c.instance << c.className;
}

// Latin-1, legacy and Unicode keysyms become UTF-8 text. Editing keys become control characters,
// and cursor and function keys become private-use characters. Modifiers and NoSymbol add nothing.
TEST(CharactersForKeysym, WhatAKeyAddsToTheTypedText) {
    struct Case {
        unsigned long keysym;
        std::string characters;
    };
    const std::vector<Case> cases = {
        {0x0061, "a"},             // a
        {0x003A, ":"},             // colon
        {0x00E9, "é"},             // eacute (Latin-1)
        {0x06C1, "а"},             // Cyrillic_a (legacy keysym)
        {0x0101F642, "🙂"},      // a Unicode keysym
        {0xFF08, "\b"},            // BackSpace
        {0xFF0D, "\r"},            // Return
        {0xFF8D, "\r"},            // KP_Enter
        {0xFF09, "\t"},            // Tab
        {0xFF1B, "\x1B"},          // Escape
        {0xFFFF, "\x7F"},          // Delete
        {0xFF51, "\xEF\x9C\x82"},  // Left: U+F702
        {0xFFBE, "\xEF\x9C\x84"},  // F1: U+F704
        {0xFFE1, ""},              // Shift_L
        {0xFFE3, ""},              // Control_L
        {0, ""},                   // NoSymbol
    };
    for (const auto& c : cases)
        EXPECT_EQ(charactersForKeysym(c.keysym), c.characters) << std::hex << c.keysym;
}

// Characters outside Latin-1 become "?", and so does a truncated UTF-8 sequence, taken as one
// character: "\xE2\x9C" followed by "!" gives "?!".
TEST(SelectionText, Latin1ConvertedBothWays) {
    EXPECT_EQ(latin1ToUtf8("caf\xE9"), "café");
    EXPECT_EQ(utf8ToLatin1("café ✓"), "caf\xE9 ?");
    EXPECT_EQ(utf8ToLatin1("cut \xE2\x9C!"), "cut ?!");
}

}  // namespace
