// The picture the shrink and turn benchmarks share: 6000 x 4000 photo-like pixels (smooth
// gradients with noise), a fully transparent band and a half-transparent disc; the same
// every run.
#pragma once

#include "raster/bitmap.h"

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
