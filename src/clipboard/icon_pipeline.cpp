/*
 * Turns an optional application icon into stored PNG bytes. The icon is drawn into a transparent
 * 64 x 64 square and encoded quickly. That PNG is decoded again and cut to a square around its
 * visible pixels, then resized with Lanczos-3 and encoded compactly. Any step that fails falls
 * back to the first PNG.
 */
#include "icon_pipeline.hpp"

#include <algorithm>

#include "lanczos.hpp"
#include "png_codec.hpp"

namespace mv::clipboard {

RgbaImage draw_icon_square(const std::optional<platform::Icon>& icon) {
    RgbaImage square(kIconSide, kIconSide);
    // An icon whose byte count does not match its size gives the blank square. For example, a 10 x
    // 10 icon must carry 400 bytes.
    if (!icon || icon->width <= 0 || icon->height <= 0 ||
        icon->rgba.size() != static_cast<size_t>(icon->width) * icon->height * 4) {
        return square;
    }
    // A larger icon is clipped, not scaled: a 128 x 128 icon keeps only its top-left 64 x 64
    // pixels.
    const int w = std::min(icon->width, kIconSide);
    const int h = std::min(icon->height, kIconSide);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The source row stride is the icon's full width, not the clipped w.
            const uint8_t* s = icon->rgba.data() + (static_cast<size_t>(y) * icon->width + x) * 4;
            // Source-over onto a transparent square leaves the source pixel as it is; a fully
            // transparent one leaves the square's own (0, 0, 0, 0).
            if (s[3] != 0) std::copy(s, s + 4, square.at(x, y));
        }
    }
    return square;
}

std::optional<RgbaImage> visible_square(const RgbaImage& picture) {
    // The minimums start past the last pixel and the maximums at -1, so max_x staying at -1 means
    // no pixel had alpha above 10.
    int min_x = picture.width, min_y = picture.height, max_x = -1, max_y = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)[3] > 10) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    if (max_x < 0) return std::nullopt;

    const int bw = max_x - min_x + 1;
    const int bh = max_y - min_y + 1;
    const int side = std::max(bw, bh);
    // Example: a visible box 20 wide and 11 tall gives side 20, ox 0 and oy 4, so 4 blank rows go
    // above it and 5 below.
    const int ox = (side - bw) / 2;
    const int oy = (side - bh) / 2;
    RgbaImage window(side, side);
    for (int y = 0; y < side; ++y) {
        // The centring can reach outside the picture near its edges; such rows and columns stay
        // transparent.
        const int sy = min_y - oy + y;
        if (sy < 0 || sy >= picture.height) continue;
        for (int x = 0; x < side; ++x) {
            const int sx = min_x - ox + x;
            if (sx < 0 || sx >= picture.width) continue;
            const uint8_t* s = picture.at(sx, sy);
            std::copy(s, s + 4, window.at(x, y));
        }
    }
    return window;
}

std::optional<RgbaImage> refine_icon(const RgbaImage& picture) {
    const std::optional<RgbaImage> window = visible_square(picture);
    if (!window) return std::nullopt;
    return resize_lanczos3(*window, kIconSide, kIconSide);
}

std::string icon_png(const std::optional<platform::Icon>& icon) {
    std::string first = encode_png(draw_icon_square(icon), PngSpeed::Fast);
    const std::optional<RgbaImage> decoded = decode_png(first);
    // A failed decode or an empty refinement keeps the drawing as it is.
    if (!decoded) return first;
    const std::optional<RgbaImage> refined = refine_icon(*decoded);
    if (!refined) return first;
    std::string out = encode_png(*refined);
    return out.empty() ? first : out;
}

}  // namespace mv::clipboard
