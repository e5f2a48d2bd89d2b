// PNG in and out of memory (libpng), always as 8-bit RGBA.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "image.hpp"

namespace mv::clipboard {

enum class PngSpeed { Small, Fast };

// The picture as an 8-bit RGBA PNG; empty when libpng refuses it. Fast trades size for speed,
// for PNGs that are read back at once rather than kept.
std::string encode_png(const RgbaImage& image, PngSpeed speed = PngSpeed::Small);

// The picture held by PNG bytes, converted to 8-bit RGBA; nullopt when they are not a readable PNG.
std::optional<RgbaImage> decode_png(std::string_view bytes);

}  // namespace mv::clipboard
