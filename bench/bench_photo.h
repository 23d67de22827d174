// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the benchmarks share, the same every run. photo(), for shrinking and
// turning: 6000 x 4000 photo-like pixels (smooth gradients with noise), a fully
// transparent band and a half-transparent disc. shadedPhoto(), for the codecs.
#pragma once

#include "raster/core/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#if RAMKOR_HAVE_QT
#include <QImage>
#endif

namespace ramkor::bench {

constexpr std::int32_t PhotoWidth = 6000;
constexpr std::int32_t PhotoHeight = 4000;

inline const ScreenBitmap& photo()
{
    static const std::unique_ptr<ScreenBitmap> picture = [] {
        auto b = std::make_unique<ScreenBitmap>(PhotoWidth, PhotoHeight);
        std::uint32_t seed = 12345;
        for (std::int32_t y = 0; y < PhotoHeight; ++y) {
            Pixel* row = b->scanline(y);
            for (std::int32_t x = 0; x < PhotoWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>((seed >> 24) & 15) - 8;
                auto channel = [noise](double v) {
                    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + noise, 0, 255));
                };
                const double u = static_cast<double>(x) / PhotoWidth;
                const double v = static_cast<double>(y) / PhotoHeight;
                Pixel p{channel(255 * u), channel(255 * v), channel(128 + 100 * std::sin(6 * u + 4 * v)), 255};
                if (y > 300 && y < 700)
                    p = TransparentPixel;
                else if ((x - 4000) * (x - 4000) + (y - 2500) * (y - 2500) < 900 * 900)
                    p.alpha = 128;
                row[x] = p;
            }
        }
        return b;
    }();
    return *picture;
}

// The codec benchmarks' picture: smooth shading with fine noise and a few hard edges, opaque;
// it compresses like a photograph.
inline std::unique_ptr<ScreenBitmap> shadedPhoto(int width, int height)
{
    auto b = std::make_unique<ScreenBitmap>(width, height);
    std::uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        Pixel* row = b->scanline(y);
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = static_cast<int>(noise & 15) - 8;
            const bool band = ((x / 400) + (y / 300)) % 3 == 0;
            const int r = (x * 255) / width + n;
            const int g = (y * 255) / height + n + (band ? 40 : 0);
            const int bl = ((x + y) * 255) / (width + height) - n;
            row[x] = makePixel(static_cast<std::uint8_t>(std::clamp(r, 0, 255)),
                               static_cast<std::uint8_t>(std::clamp(g, 0, 255)),
                               static_cast<std::uint8_t>(std::clamp(bl, 0, 255)));
        }
    }
    return b;
}

#if RAMKOR_HAVE_QT
// The same pixels for Qt, which wants its rows top-down in a block of its own, as it
// would own one.
inline QImage photoForQt()
{
    const ScreenBitmap& source = photo();
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < PhotoHeight; ++y)
        std::memcpy(image.scanLine(y), source.scanline(y), PhotoWidth * sizeof(Pixel));
    return image;
}
#endif

} // namespace ramkor::bench
