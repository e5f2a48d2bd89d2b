// An 8-bit RGBA picture in memory, the working form of the icon pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv::clipboard {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows from the top, not premultiplied

    RgbaImage() = default;
    // A fully transparent picture of that size.
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    uint8_t* at(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    bool operator==(const RgbaImage&) const = default;
};

}  // namespace mv::clipboard
