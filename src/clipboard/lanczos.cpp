/*
 * Resizes an RGBA picture with a separable Lanczos-3 filter. make_taps computes, once per axis,
 * each output pixel's first source index and its normalised weights. resize_lanczos3 premultiplies
 * the source into floats and runs a horizontal pass into an intermediate buffer of output width by
 * source height. A vertical pass over that buffer follows, after which the result is clamped and
 * turned back into straight 8-bit colour.
 */
#include "lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace mv::clipboard {
namespace {

constexpr double kRadius = 3.0;

// Computes sinc(x) * sinc(x / 3). It returns 1 near 0 to avoid dividing 0 by 0, and 0 at a
// distance of 3 or more.
double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= kRadius) return 0.0;
    const double px = std::numbers::pi * x;
    return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

// For one axis: for each output position, the first source index and the normalised weights.
struct Taps {
    std::vector<int> first;
    std::vector<std::vector<float>> weights;
};

Taps make_taps(int in_size, int out_size) {
    Taps taps;
    taps.first.resize(out_size);
    taps.weights.resize(out_size);
    const double scale = static_cast<double>(in_size) / out_size;
    // Shrinking widens the kernel so every source pixel contributes; enlarging keeps radius 3.
    const double stretch = std::max(1.0, scale);
    const double support = kRadius * stretch;
    for (int o = 0; o < out_size; ++o) {
        // Maps the output pixel's centre into source coordinates. For example, 128 in and 64 out
        // gives scale 2 and centre 0.5 for o = 0, with stretch 2 and support 6.
        const double centre = (o + 0.5) * scale - 0.5;
        // The +1 and -1 keep only the integers strictly inside the support, where the kernel is
        // not zero. In the example above, lo is -5 (clamped to 0) and hi is 6.
        int lo = static_cast<int>(std::floor(centre - support)) + 1;
        int hi = static_cast<int>(std::ceil(centre + support)) - 1;
        // Clipping taps at the edges removes weight, which the division by sum below restores.
        lo = std::max(lo, 0);
        hi = std::min(hi, in_size - 1);
        std::vector<double> w;
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i) {
            const double v = lanczos3((i - centre) / stretch);
            w.push_back(v);
            sum += v;
        }
        if (w.empty() || std::fabs(sum) < 1e-12) {
            // Cannot happen for sizes >= 1; keep the nearest pixel if it ever does.
            lo = std::clamp(static_cast<int>(std::lround(centre)), 0, in_size - 1);
            w.assign(1, 1.0);
            sum = 1.0;
        }
        taps.first[o] = lo;
        taps.weights[o].reserve(w.size());
        // Normalising makes the weights add up to 1, so a flat area keeps its exact value.
        for (double v : w) taps.weights[o].push_back(static_cast<float>(v / sum));
    }
    return taps;
}

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& source, int width, int height) {
    const int sw = source.width;
    const int sh = source.height;
    RgbaImage out(width, height);
    // An empty source or a non-positive target returns out with every byte zero.
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0) return out;

    // Premultiplied, in float.
    std::vector<float> pre(static_cast<size_t>(sw) * sh * 4);
    for (size_t p = 0; p < static_cast<size_t>(sw) * sh; ++p) {
        const uint8_t* s = source.pixels.data() + p * 4;
        // Colour is scaled by the alpha fraction, while alpha stays in the 0 to 255 range.
        const float a = s[3] / 255.0f;
        pre[p * 4 + 0] = s[0] * a;
        pre[p * 4 + 1] = s[1] * a;
        pre[p * 4 + 2] = s[2] * a;
        pre[p * 4 + 3] = s[3];
    }

    // Horizontal pass: sh rows of width pixels.
    const Taps hx = make_taps(sw, width);
    std::vector<float> mid(static_cast<size_t>(width) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const float* row = pre.data() + static_cast<size_t>(y) * sw * 4;
        float* dst = mid.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const auto& w = hx.weights[x];
            // A pixel's taps are consecutive source pixels, so the pointer steps 4 floats per tap.
            const float* s = row + static_cast<size_t>(hx.first[x]) * 4;
            for (size_t k = 0; k < w.size(); ++k, s += 4) {
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[c];
            }
            for (int c = 0; c < 4; ++c) dst[x * 4 + c] = acc[c];
        }
    }

    // Vertical pass, then back to straight 8-bit colours.
    const Taps vy = make_taps(sh, height);
    for (int y = 0; y < height; ++y) {
        const auto& w = vy.weights[y];
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* s = mid.data() + (static_cast<size_t>(vy.first[y]) * width + x) * 4;
            // Vertical taps are one mid row apart, width * 4 floats each.
            for (size_t k = 0; k < w.size(); ++k, s += static_cast<size_t>(width) * 4) {
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[c];
            }
            uint8_t* d = out.at(x, y);
            // The negative lobes can push sums past 0 to 255 (ringing), hence the clamps.
            const float a = std::clamp(acc[3], 0.0f, 255.0f);
            const auto alpha = static_cast<uint8_t>(std::lround(a));
            d[3] = alpha;
            // Zero alpha writes black, which also avoids dividing by zero below.
            if (alpha == 0) {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            // Undoes the premultiplication. For example, acc 100 with alpha 127.5 gives 200.
            const float unmul = 255.0f / a;
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<uint8_t>(std::lround(std::clamp(acc[c] * unmul, 0.0f, 255.0f)));
            }
        }
    }
    return out;
}

}  // namespace mv::clipboard
