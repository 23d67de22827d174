// SPDX-License-Identifier: GPL-3.0-or-later
// Per-pixel rules of the draw modes and the gamma tables they rest on. Exact unsigned
// 32-bit integer arithmetic throughout; every helper states its formula.
#pragma once

#include "raster/core/draw_mode.h"
#include "raster/core/pixel.h"

#include <array>
#include <cstdint>

namespace ramkor {

// Channel value -> linear light (16 bits): round(i^1.7 * f), f = 65535 / 255^1.7 in
// single precision; entry 1 forced to 1.
extern const std::array<std::uint16_t, 256> gammaExpand;
// Linear light -> channel value: round((j / f)^(1 / 1.7)); entry 1 forced to 1.
// gammaCompress[gammaExpand[v]] == v for every v.
extern const std::array<std::uint8_t, 65536> gammaCompress;

// The source-over weights for a destination alpha dA and a source alpha a (0 < a < 255):
//   D  = 65025 - (255 - a) * (255 - dA)   (255 times the resulting alpha)
//   Wd = dA * (255 - a),  Ws = 255 * a,  resulting alpha = (D + (D >> 7)) >> 8
struct BlendWeights {
    std::uint32_t d;
    std::uint32_t wd;
    std::uint32_t ws;

    constexpr BlendWeights(std::uint32_t destAlpha, std::uint32_t srcAlpha)
        : d(65025 - (255 - srcAlpha) * (255 - destAlpha)), wd(destAlpha * (255 - srcAlpha)), ws(255 * srcAlpha)
    {
    }
    constexpr std::uint8_t alpha() const { return static_cast<std::uint8_t>((d + (d >> 7)) >> 8); }
    // (Wd * dest + Ws * src + D div 2) div D
    constexpr std::uint32_t mix(std::uint32_t dest, std::uint32_t src) const
    {
        return (wd * dest + ws * src + d / 2) / d;
    }
};

// dmLinearBlend for a source alpha strictly between 0 and 255: the stored values mixed.
constexpr Pixel linearBlendPartial(Pixel d, Pixel s)
{
    const BlendWeights w(d.alpha, s.alpha);
    return Pixel{static_cast<std::uint8_t>(w.mix(d.blue, s.blue)), static_cast<std::uint8_t>(w.mix(d.green, s.green)),
                 static_cast<std::uint8_t>(w.mix(d.red, s.red)), w.alpha()};
}

// dmDrawWithTransparency for a source alpha strictly between 0 and 255: mixed in linear light.
inline Pixel transparencyBlendPartial(Pixel d, Pixel s)
{
    const BlendWeights w(d.alpha, s.alpha);
    return Pixel{gammaCompress[w.mix(gammaExpand[d.blue], gammaExpand[s.blue])],
                 gammaCompress[w.mix(gammaExpand[d.green], gammaExpand[s.green])],
                 gammaCompress[w.mix(gammaExpand[d.red], gammaExpand[s.red])], w.alpha()};
}

// dmLinearBlend: alpha 0 keeps d, alpha 255 replaces it.
constexpr void linearBlend(Pixel& d, Pixel s)
{
    if (s.alpha == 255)
        d = s;
    else if (s.alpha != 0)
        d = linearBlendPartial(d, s);
}

// dmDrawWithTransparency: alpha 0 keeps d, alpha 255 replaces it.
inline void transparencyBlend(Pixel& d, Pixel s)
{
    if (s.alpha == 255)
        d = s;
    else if (s.alpha != 0)
        d = transparencyBlendPartial(d, s);
}

// The rule of a draw mode at full opacity.
inline void drawPixel(Pixel& d, Pixel s, DrawMode mode)
{
    switch (mode) {
    case dmSet:
        d = s;
        break;
    case dmSetExceptTransparent:
        if (s.alpha == 255)
            d = s;
        break;
    case dmLinearBlend:
        linearBlend(d, s);
        break;
    case dmDrawWithTransparency:
        transparencyBlend(d, s);
        break;
    case dmXor:
        d = pixelFromWord(pixelWord(d) ^ pixelWord(s));
        break;
    }
}

// The source alpha of a placement at opacity o < 255: ((o + 1) * a) >> 8.
constexpr std::uint8_t alphaAtOpacity(std::uint8_t a, std::uint8_t opacity)
{
    return static_cast<std::uint8_t>(((opacity + 1u) * a) >> 8);
}

// One pixel of a placement at any opacity. Below 255 the source alpha is reduced first;
// dmSetExceptTransparent then blends its opaque pixels plainly, and dmXor blends the
// XOR of both pixels plainly.
inline void placePixel(Pixel& d, Pixel s, DrawMode mode, std::uint8_t opacity)
{
    if (opacity == 255) {
        drawPixel(d, s, mode);
        return;
    }
    switch (mode) {
    case dmSet:
        s.alpha = alphaAtOpacity(s.alpha, opacity);
        d = s;
        break;
    case dmSetExceptTransparent:
        if (s.alpha == 255) {
            s.alpha = alphaAtOpacity(255, opacity);
            linearBlend(d, s);
        }
        break;
    case dmLinearBlend:
        s.alpha = alphaAtOpacity(s.alpha, opacity);
        linearBlend(d, s);
        break;
    case dmDrawWithTransparency:
        s.alpha = alphaAtOpacity(s.alpha, opacity);
        transparencyBlend(d, s);
        break;
    case dmXor: {
        Pixel x = pixelFromWord(pixelWord(d) ^ pixelWord(s));
        x.alpha = alphaAtOpacity(x.alpha, opacity);
        linearBlend(d, x);
        break;
    }
    }
}

} // namespace ramkor
