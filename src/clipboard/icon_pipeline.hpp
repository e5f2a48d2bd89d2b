// Turns an application's icon into the 64 x 64 PNG stored with each clipboard record.
#pragma once

#include <optional>
#include <string>

#include "image.hpp"
#include "platform/workspace.hpp"

namespace mv::clipboard {

constexpr int kIconSide = 64;

// The icon drawn into a transparent 64 x 64 square: the part of the icon inside the square, at
// its own size, composited source-over from the top-left corner. No icon gives the blank square.
RgbaImage draw_icon_square(const std::optional<platform::Icon>& icon);

// The square window of the picture around its visible part (alpha above 10), the part centred in
// it (an odd difference leaves the extra column or row right of or below it); pixels of the window
// outside the picture are transparent. nullopt when no pixel is visible.
std::optional<RgbaImage> visible_square(const RgbaImage& picture);

// visible_square resized to 64 x 64.
std::optional<RgbaImage> refine_icon(const RgbaImage& picture);

// The PNG bytes stored for an icon: the drawing as a first PNG, decoded again and refined. When
// the first PNG cannot be decoded or shows nothing, the first PNG itself.
std::string icon_png(const std::optional<platform::Icon>& icon);

}  // namespace mv::clipboard
