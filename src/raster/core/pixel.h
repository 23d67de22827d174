// SPDX-License-Identifier: GPL-3.0-or-later
// The 32-bit pixel and its conversions to the colour types of the outside world.
#pragma once

#include <bit>
#include <cstdint>

namespace ramkor {

// Four bytes in memory order blue, green, red, alpha; straight (not premultiplied) alpha.
struct Pixel {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t alpha = 0;

    friend constexpr bool operator==(Pixel, Pixel) = default;
};
static_assert(sizeof(Pixel) == 4);

inline constexpr Pixel TransparentPixel{0, 0, 0, 0};

// A colour value 0x00BBGGRR: red in the lowest byte, the top byte ignored.
using Color = std::uint32_t;

// Four 16-bit channels, the exchange type of the picture codecs.
struct FPColor {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t alpha = 0;

    friend constexpr bool operator==(FPColor, FPColor) = default;
};

constexpr Pixel makePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
{
    return Pixel{blue, green, red, alpha};
}

// The pixel read as one little-endian word: alpha << 24 | red << 16 | green << 8 | blue.
constexpr std::uint32_t pixelWord(Pixel p)
{
    return std::bit_cast<std::uint32_t>(p);
}
constexpr Pixel pixelFromWord(std::uint32_t w)
{
    return std::bit_cast<Pixel>(w);
}

constexpr Pixel pixelFromColor(Color c, std::uint8_t alpha = 255)
{
    return Pixel{static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
                 static_cast<std::uint8_t>(c & 0xFF), alpha};
}

constexpr Color colorFromPixel(Pixel p)
{
    return Color{p.red} | (Color{p.green} << 8) | (Color{p.blue} << 16);
}

// Keeps the high byte of each 16-bit channel.
constexpr Pixel pixelFromFPColor(FPColor c)
{
    return Pixel{static_cast<std::uint8_t>(c.blue >> 8), static_cast<std::uint8_t>(c.green >> 8),
                 static_cast<std::uint8_t>(c.red >> 8), static_cast<std::uint8_t>(c.alpha >> 8)};
}

// Repeats each byte in both halves (x * 257), so a pixel survives a round trip unchanged.
constexpr FPColor fpColorFromPixel(Pixel p)
{
    return FPColor{static_cast<std::uint16_t>(p.red * 257), static_cast<std::uint16_t>(p.green * 257),
                   static_cast<std::uint16_t>(p.blue * 257), static_cast<std::uint16_t>(p.alpha * 257)};
}

} // namespace ramkor
