// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for file formats that keep no alpha (JPEG, PCX, PBM) are written as they look
// on a white page: each pixel is laid over white, so transparent areas become white and a
// half-transparent pixel is lightened by its transparency instead of saved at full strength.
//
// The mix is done on the stored channel values, straight alpha, as a page or a browser
// shows the picture, with exact integer rounding to nearest:
//   c' = (c * a + 255 * (255 - a) + 127) div 255
// which gives c for a = 255 and 255 for a = 0; the result is opaque. No tie can occur,
// since 255 is odd. An opaque pixel comes out unchanged, so opaque pictures are written
// byte for byte as before.
#pragma once

#include "raster/core/pixel.h"

#include <cstdint>

namespace ramkor {

constexpr std::uint8_t channelOverWhite(std::uint32_t c, std::uint32_t a)
{
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

constexpr Pixel overWhite(Pixel p)
{
    return Pixel{channelOverWhite(p.blue, p.alpha), channelOverWhite(p.green, p.alpha),
                 channelOverWhite(p.red, p.alpha), 255};
}

// One row laid over white. A row with no transparency at all is handed back as it is,
// without a copy; otherwise the row is composed into `buffer` (room for `width` pixels),
// which is returned.
inline const Pixel* rowOverWhite(const Pixel* row, std::int32_t width, Pixel* buffer)
{
    // The alphas of the whole row ANDed together, a loop the compiler turns into vector
    // instructions: 255 only when every pixel is opaque.
    std::uint8_t alphas = 255;
    for (std::int32_t x = 0; x < width; ++x)
        alphas &= row[x].alpha;
    if (alphas == 255)
        return row;
    for (std::int32_t i = 0; i < width; ++i)
        buffer[i] = overWhite(row[i]);
    return buffer;
}

} // namespace ramkor
