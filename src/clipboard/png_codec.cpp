#include "png_codec.hpp"

#include <png.h>

#include <cstring>
#include <limits>
#include <memory>

namespace mv::clipboard {
namespace {

// png_image owns libpng state between begin and finish; png_image_free releases it on any path.
struct PngImage {
    png_image image;
    PngImage() {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

std::string encode_png(const RgbaImage& picture, PngSpeed speed) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4) {
        return {};
    }
    PngImage png;
    png.image.width = static_cast<png_uint_32>(picture.width);
    png.image.height = static_cast<png_uint_32>(picture.height);
    png.image.format = PNG_FORMAT_RGBA;
    if (speed == PngSpeed::Fast) png.image.flags |= PNG_IMAGE_FLAG_FAST;

    // One pass into a buffer of the largest size the PNG can have.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, picture.pixels.data(), 0,
                                   nullptr)) {
        return {};
    }
    out.resize(size);
    return out;
}

std::optional<RgbaImage> decode_png(std::string_view bytes) {
    PngImage png;
    if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    png.image.format = PNG_FORMAT_RGBA;
    // Icons are small; anything claiming more than 16384 px a side is not one of ours.
    if (png.image.width == 0 || png.image.height == 0 || png.image.width > 16384 ||
        png.image.height > 16384) {
        return std::nullopt;
    }
    RgbaImage out(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
    if (!png_image_finish_read(&png.image, nullptr, out.pixels.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace mv::clipboard
