// A separable Lanczos-3 resampler for RGBA pictures. Colours are weighted by their alpha
// (premultiplied while filtering), so transparent pixels never bleed their colour into edges.
#pragma once

#include "image.hpp"

namespace mv::clipboard {

// The picture resized to width x height (both at least 1).
RgbaImage resize_lanczos3(const RgbaImage& source, int width, int height);

}  // namespace mv::clipboard
