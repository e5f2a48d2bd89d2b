// The icon pipeline: drawing into the 64 x 64 square, the visible window, Lanczos-3, PNG.
#include "clipboard/icon_pipeline.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "clipboard/lanczos.hpp"
#include "clipboard/png_codec.hpp"

namespace mv::clipboard {
namespace {

using Pixel = std::array<uint8_t, 4>;

platform::Icon make_icon(int w, int h, const std::function<Pixel(int, int)>& at) {
    platform::Icon icon;
    icon.width = w;
    icon.height = h;
    icon.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel p = at(x, y);
            std::copy(p.begin(), p.end(), icon.rgba.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    }
    return icon;
}

RgbaImage as_image(const platform::Icon& icon) {
    RgbaImage img(icon.width, icon.height);
    img.pixels = icon.rgba;
    return img;
}

Pixel pixel(const RgbaImage& img, int x, int y) {
    const uint8_t* p = img.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

RgbaImage decoded(const std::string& png) {
    std::optional<RgbaImage> img = decode_png(png);
    EXPECT_TRUE(img.has_value());
    return img.value_or(RgbaImage());
}

const std::string& blank_png() {
    static const std::string png = encode_png(RgbaImage(kIconSide, kIconSide), PngSpeed::Fast);
    return png;
}

// What the stored icon must be for one input.
struct IconCase {
    const char* name;
    std::optional<platform::Icon> icon;
    std::function<void(const std::string& png)> check;
};
void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(StoredIcon, Matches) {
    const IconCase& c = GetParam();
    const std::string png = icon_png(c.icon);
    const RgbaImage out = decoded(png);
    EXPECT_EQ(out.width, kIconSide);
    EXPECT_EQ(out.height, kIconSide);
    c.check(png);
}

const platform::Icon kGradient64 = make_icon(64, 64, [](int x, int y) {
    return Pixel{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                 static_cast<uint8_t>((x * y) % 256), 255};
});

std::vector<IconCase> icon_cases() {
    return {
        {"opaque64_is_kept_pixel_for_pixel", kGradient64,
         [](const std::string& png) { EXPECT_EQ(decoded(png), as_image(kGradient64)); }},
        {"constant_opaque_stays_constant",
         make_icon(40, 24,
                   [](int, int) {
                       return Pixel{200, 100, 50, 255};
                   }),
         [](const std::string& png) {
             const RgbaImage out = decoded(png);
             // 40 x 24 visible: a 40 x 40 window with 8 transparent rows above and below, so
             // the top and bottom rows stay empty and the middle band keeps the colour.
             for (int x = 0; x < 64; ++x) {
                 EXPECT_EQ(pixel(out, x, 0), (Pixel{0, 0, 0, 0}));
                 EXPECT_EQ(pixel(out, x, 63), (Pixel{0, 0, 0, 0}));
                 for (int y = 20; y < 44; ++y) {
                     ASSERT_EQ(pixel(out, x, y), (Pixel{200, 100, 50, 255})) << x << "," << y;
                 }
             }
         }},
        {"constant_translucent_keeps_its_colour",
         make_icon(16, 16,
                   [](int, int) {
                       return Pixel{10, 220, 130, 128};
                   }),
         [](const std::string& png) {
             const RgbaImage out = decoded(png);
             for (int y = 0; y < 64; ++y) {
                 for (int x = 0; x < 64; ++x) {
                     ASSERT_EQ(pixel(out, x, y), (Pixel{10, 220, 130, 128})) << x << "," << y;
                 }
             }
         }},
        {"transparent_colour_does_not_bleed",
         // Opaque white with a fully transparent red stripe, enlarged twice: the stripe's
         // edges fade out in white, never in pink.
         make_icon(32, 32,
                   [](int x, int) {
                       return x >= 12 && x < 20 ? Pixel{255, 0, 0, 0} : Pixel{255, 255, 255, 255};
                   }),
         [](const std::string& png) {
             const RgbaImage out = decoded(png);
             int partial = 0;
             for (int x = 0; x < 64; ++x) {
                 const Pixel p = pixel(out, x, 32);
                 if (p[3] == 0) continue;
                 if (p[3] < 255) ++partial;
                 EXPECT_EQ(p, (Pixel{255, 255, 255, p[3]})) << "column " << x;
             }
             EXPECT_GT(partial, 0);
         }},
        {"all_transparent_gives_the_blank_first_png",
         make_icon(64, 64,
                   [](int, int) {
                       return Pixel{255, 255, 255, 0};
                   }),
         [](const std::string& png) { EXPECT_EQ(png, blank_png()); }},
        {"alpha_ten_counts_as_invisible",
         make_icon(64, 64,
                   [](int, int) {
                       return Pixel{9, 9, 9, 10};
                   }),
         [](const std::string& png) {
             // The first PNG of the drawing itself, faint pixels and all.
             EXPECT_EQ(decoded(png), as_image(make_icon(64, 64, [](int, int) {
                           return Pixel{9, 9, 9, 10};
                       })));
         }},
        {"no_icon_gives_the_blank_first_png", std::nullopt,
         [](const std::string& png) { EXPECT_EQ(png, blank_png()); }},
        {"malformed_icon_gives_the_blank_first_png",
         platform::Icon{64, 64, std::vector<uint8_t>(100, 255)},
         [](const std::string& png) { EXPECT_EQ(png, blank_png()); }},
    };
}

INSTANTIATE_TEST_SUITE_P(IconPipeline, StoredIcon, ::testing::ValuesIn(icon_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconPipeline, DrawingKeepsOnlyThePartInsideTheSquareAtItsOwnSize) {
    // 128 x 128, each quadrant its own colour: only the top-left 64 x 64 is drawn, unscaled.
    const platform::Icon big = make_icon(128, 128, [](int x, int y) {
        return Pixel{static_cast<uint8_t>(x < 64 ? 10 : 20), static_cast<uint8_t>(y < 64 ? 30 : 40),
                     static_cast<uint8_t>(x % 64), 255};
    });
    const RgbaImage square = draw_icon_square(big);
    ASSERT_EQ(square.width, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(pixel(square, x, y), (Pixel{10, 30, static_cast<uint8_t>(x), 255}));
        }
    }
    // A 16 x 16 icon sits in the top-left corner of an otherwise transparent square.
    const RgbaImage small = draw_icon_square(make_icon(16, 16, [](int, int) {
        return Pixel{1, 2, 3, 255};
    }));
    EXPECT_EQ(pixel(small, 15, 15), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(pixel(small, 16, 15)[3], 0);
    EXPECT_EQ(pixel(small, 15, 16)[3], 0);
}

// The window around the visible part, before resizing.
struct WindowCase {
    const char* name;
    int box_x, box_y, box_w, box_h;  // visible box inside a 64 x 64 picture
    int side, ox, oy;                // expected window side and the box's offset inside it
};
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class VisibleWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(VisibleWindow, CentresTheBoxAndCopiesItsSurroundings) {
    const WindowCase& c = GetParam();
    // Faint (alpha 5) background carrying its coordinates, opaque box.
    RgbaImage picture(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool in_box =
                x >= c.box_x && x < c.box_x + c.box_w && y >= c.box_y && y < c.box_y + c.box_h;
            const Pixel p{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7,
                          static_cast<uint8_t>(in_box ? 255 : 5)};
            std::copy(p.begin(), p.end(), picture.at(x, y));
        }
    }
    const std::optional<RgbaImage> window = visible_square(picture);
    ASSERT_TRUE(window.has_value());
    ASSERT_EQ(window->width, c.side);
    ASSERT_EQ(window->height, c.side);
    for (int y = 0; y < c.side; ++y) {
        for (int x = 0; x < c.side; ++x) {
            const int sx = c.box_x - c.ox + x;
            const int sy = c.box_y - c.oy + y;
            const Pixel got = pixel(*window, x, y);
            if (sx < 0 || sy < 0 || sx >= 64 || sy >= 64) {
                ASSERT_EQ(got, (Pixel{0, 0, 0, 0})) << x << "," << y;
            } else {
                ASSERT_EQ(got, pixel(picture, sx, sy)) << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    IconPipeline, VisibleWindow,
    ::testing::Values(
        // 20 columns by 30 rows: a 30 x 30 window with 5 extra source columns on each side.
        WindowCase{"box_20x30", 20, 10, 20, 30, 30, 5, 0},
        // Odd difference: the extra column lies right of the box.
        WindowCase{"box_21x30_extra_right", 20, 10, 21, 30, 30, 4, 0},
        WindowCase{"box_30x7_extra_below", 10, 20, 30, 7, 30, 0, 11},
        // At the picture's edge the window reaches outside it: those positions are transparent.
        WindowCase{"box_at_left_edge", 0, 0, 10, 40, 40, 15, 0},
        WindowCase{"single_pixel", 63, 63, 1, 1, 1, 0, 0},
        WindowCase{"whole_picture", 0, 0, 64, 64, 64, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IconPipeline, LanczosEnlargesASymmetricShapeSymmetrically) {
    // A centred opaque disc in 30 x 30: after 64 x 64 resizing it stays mirror-symmetric and opaque
    // in the middle, with no colour appearing where alpha is zero.
    RgbaImage disc(30, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const double dx = x - 14.5, dy = y - 14.5;
            if (dx * dx + dy * dy <= 100.0) {
                const Pixel p{40, 80, 160, 255};
                std::copy(p.begin(), p.end(), disc.at(x, y));
            }
        }
    }
    const RgbaImage out = resize_lanczos3(disc, 64, 64);
    EXPECT_EQ(pixel(out, 32, 32), (Pixel{40, 80, 160, 255}));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(pixel(out, x, y), pixel(out, 63 - x, y)) << x << "," << y;
            ASSERT_EQ(pixel(out, x, y), pixel(out, x, 63 - y)) << x << "," << y;
            if (pixel(out, x, y)[3] == 0) {
                ASSERT_EQ(pixel(out, x, y), (Pixel{0, 0, 0, 0}));
            }
        }
    }
}

TEST(IconPipeline, PngRefusesWhatIsNotAPng) {
    EXPECT_FALSE(decode_png("").has_value());
    EXPECT_FALSE(decode_png("GIF89a not a png").has_value());
    std::string truncated = blank_png();
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(decode_png(truncated).has_value());
}

}  // namespace
}  // namespace mv::clipboard
