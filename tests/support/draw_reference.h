// SPDX-License-Identifier: GPL-3.0-or-later
// Plain, slow twins of the drawing operations, written from their rules one pixel at a
// time, and random pictures to compare the real code against them.
#pragma once

#include "raster/core/bitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ramkor::reference {

// ---- gamma tables, straight from their formulas ----

inline const std::array<std::uint16_t, 256>& expandTable()
{
    // Builds 256 entries of i^1.7, scaled so that 255 maps to 65535 and 0 to 0, widening an 8-bit
    // channel to a 16-bit linear-light value; the table is built once, on first call.
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        const float f = static_cast<float>(65535.0 / std::pow(255.0, 1.7));
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<std::uint16_t>(std::nearbyint(std::pow(double(i), 1.7) * f));
        // Entry 1 is set to 1, overriding the rounded formula value, which the loop computes from
        // f alone.
        t[1] = 1;
        return t;
    }();
    return table;
}

// The inverse of expandTable over every 16-bit value: j is unscaled by f and raised to 1/1.7, so
// 65535 maps back to 255; blended values index it directly.
inline const std::vector<std::uint8_t>& compressTable()
{
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(65536);
        const float f = static_cast<float>(65535.0 / std::pow(255.0, 1.7));
        for (int j = 0; j < 65536; ++j)
            t[j] = static_cast<std::uint8_t>(std::nearbyint(std::pow(j / double(f), 0.5882352941176471)));
        t[1] = 1;
        return t;
    }();
    return table;
}

// ---- per-pixel rules ----

// Source alpha a strictly between 0 and 255; gamma selects the linear-light mix.
inline Pixel partialBlend(Pixel d, Pixel s, bool gamma)
{
    // D is 255² times the result alpha of source-over (a + dA·(1 − a)), and Wd + Ws equals D, so
    // each channel is a weighted mean rounded by D / 2. Example: a = 128, dA = 255 gives D = 65025
    // and alpha (65025 + 508) >> 8 = 255; with dA = 0 the channel is the source's and alpha stays
    // 128. D is nonzero because a > 0.
    const std::uint32_t a = s.alpha, dA = d.alpha;
    const std::uint32_t D = 65025 - (255 - a) * (255 - dA);
    const std::uint32_t Wd = dA * (255 - a);
    const std::uint32_t Ws = 255 * a;
    const auto channel = [&](std::uint8_t dc, std::uint8_t sc) -> std::uint8_t {
        if (!gamma)
            return static_cast<std::uint8_t>((Wd * dc + Ws * sc + D / 2) / D);
        const auto& e = expandTable();
        return compressTable()[(Wd * e[dc] + Ws * e[sc] + D / 2) / D];
    };
    return Pixel{channel(d.blue, s.blue), channel(d.green, s.green), channel(d.red, s.red),
                 static_cast<std::uint8_t>((D + (D >> 7)) >> 8)};
}

// One pixel's result for each mode at full opacity; a mode outside the switch leaves the
// destination unchanged.
inline Pixel rule(Pixel d, Pixel s, DrawMode mode)
{
    switch (mode) {
    case dmSet:
        return s;
    case dmSetExceptTransparent:
        return s.alpha == 255 ? s : d;
    case dmLinearBlend:
    case dmDrawWithTransparency:
        if (s.alpha == 0)
            return d;
        if (s.alpha == 255)
            return s;
        return partialBlend(d, s, mode == dmDrawWithTransparency);
    case dmXor:
        return Pixel{static_cast<std::uint8_t>(d.blue ^ s.blue), static_cast<std::uint8_t>(d.green ^ s.green),
                     static_cast<std::uint8_t>(d.red ^ s.red), static_cast<std::uint8_t>(d.alpha ^ s.alpha)};
    }
    return d;
}

// Opacity o scales an alpha by (o + 1) / 256, e.g. o = 128 on 255 gives 129·255 >> 8 = 128.
// dmSetExceptTransparent and dmXor then become linear blends of the opaque source or of the xor
// result at that reduced alpha, while dmSet stores the reduced alpha as is.
inline Pixel ruleAtOpacity(Pixel d, Pixel s, DrawMode mode, std::uint8_t o)
{
    if (o == 255)
        return rule(d, s, mode);
    const auto reduce = [o](std::uint8_t a) { return static_cast<std::uint8_t>(((o + 1) * a) >> 8); };
    switch (mode) {
    case dmSet:
        s.alpha = reduce(s.alpha);
        return s;
    case dmSetExceptTransparent:
        if (s.alpha != 255)
            return d;
        s.alpha = reduce(255);
        return rule(d, s, dmLinearBlend);
    case dmLinearBlend:
    case dmDrawWithTransparency:
        s.alpha = reduce(s.alpha);
        return rule(d, s, mode);
    case dmXor: {
        Pixel x = rule(d, s, dmXor);
        x.alpha = reduce(x.alpha);
        return rule(d, x, dmLinearBlend);
    }
    }
    return d;
}

// ---- pictures ----

inline bool insideClip(const CustomBitmap& b, std::int64_t x, std::int64_t y)
{
    // Half-open test against the clip rectangle; the coordinates are 64-bit so that offsets beyond
    // the int32 range are rejected rather than wrapped.
    const Rect c = b.clipRect();
    return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

// The only writer of pixels in this reference: whatever lies outside the clip is dropped here, so
// the callers may walk past the bitmap's edges.
inline void put(CustomBitmap& b, std::int64_t x, std::int64_t y, Pixel s, DrawMode mode, std::uint8_t o = 255)
{
    if (!insideClip(b, x, y))
        return;
    Pixel& d = b.scanline(static_cast<std::int32_t>(y))[x];
    d = ruleAtOpacity(d, s, mode, o);
}

// Places every source pixel at (x + sx, y + sy) with the sums taken in 64 bits, so a placement
// near the int32 limits cannot overflow.
inline void placeBitmap(CustomBitmap& dest, std::int32_t x, std::int32_t y, const CustomBitmap& src, DrawMode mode,
                        std::uint8_t o)
{
    for (std::int32_t sy = 0; sy < src.height(); ++sy)
        for (std::int32_t sx = 0; sx < src.width(); ++sx)
            put(dest, std::int64_t{x} + sx, std::int64_t{y} + sy, src.getPixel(sx, sy), mode, o);
}

// Corners are ordered first, and the box covers [x, x2) × [y, y2). A transparent colour changes
// nothing except with dmSet, which still writes alpha 0.
inline void fillBox(CustomBitmap& b, std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel c,
                    DrawMode mode)
{
    if (x2 < x)
        std::swap(x, x2);
    if (y2 < y)
        std::swap(y, y2);
    if (mode != dmSet && c.alpha == 0)
        return;
    // Pixels outside the bitmap are never written, so the walk stays on it.
    for (std::int64_t py = std::max(y, -1); py < std::min(y2, b.height() + 1); ++py)
        for (std::int64_t px = std::max(x, -1); px < std::min(x2, b.width() + 1); ++px)
            put(b, px, py, c, mode);
}

// Draws the rows y and y2 − 1 full width and the columns x and x2 − 1 between them. Example: (0,
// 0)–(3, 3) writes rows 0 and 2 and the single row 1 of the sides. Boxes narrower or lower than 2
// draw nothing.
inline void outlineBox(CustomBitmap& b, std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel c,
                       DrawMode mode)
{
    if (x2 < x)
        std::swap(x, x2);
    if (y2 < y)
        std::swap(y, y2);
    if (std::int64_t{x2} - x < 2 || std::int64_t{y2} - y < 2)
        return;
    // Under this mode a colour that is not opaque would leave every pixel as it was.
    if (mode == dmSetExceptTransparent && c.alpha != 255)
        return;
    for (std::int64_t px = std::max(x, -1); px < std::min(x2, b.width() + 1); ++px) {
        put(b, px, y, c, mode);
        put(b, px, std::int64_t{y2} - 1, c, mode);
    }
    for (std::int64_t py = std::max<std::int64_t>(std::int64_t{y} + 1, -1);
         py <= std::min<std::int64_t>(std::int64_t{y2} - 2, b.height()); ++py) {
        put(b, x, py, c, mode);
        put(b, std::int64_t{x2} - 1, py, c, mode);
    }
}

// The dashed line, step by step as its procedure reads.
inline void dashedLine(CustomBitmap& b, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Pixel c1,
                       Pixel c2, std::int32_t n, bool last)
{
    // With both colours transparent no pixel would change.
    if (c1.alpha == 0 && c2.alpha == 0)
        return;
    Pixel current = c1;
    std::int64_t counter = 0;
    // A line of zero length draws at most its end point.
    if (x1 == x2 && y1 == y2) {
        if (last)
            put(b, x1, y1, c1, dmDrawWithTransparency);
        return;
    }
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    const std::int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const std::int64_t adx = std::abs(dx), ady = std::abs(dy);
    const auto faded = [](Pixel c, float alpha) {
        c.alpha = static_cast<std::uint8_t>(std::nearbyint(alpha));
        return c;
    };
    // The colour switches to c2 after n pixels and back to c1 after 2n; with n of zero or less it
    // stays c1.
    const auto step = [&] {
        ++counter;
        if (counter == n)
            current = c2;
        if (counter == 2 * n) {
            current = c1;
            counter = 0;
        }
    };
    std::int64_t x = x1, y = y1, e = 0;
    // Mostly horizontal lines step x every pixel and y when the error reaches 2·adx; equal slopes
    // take the vertical branch. Each step writes the pixel with alpha scaled by √f and its
    // neighbour toward the next row with √(1 − f): at e = 0 the neighbour gets alpha 0.
    if (2 * ady < 2 * adx) {
        while (x != x2) {
            const float f = 1 - float(e) / float(2 * adx);
            put(b, x, y, faded(current, std::sqrt(f) * float(current.alpha)), dmDrawWithTransparency);
            put(b, x, y + sy, faded(current, float(current.alpha) * std::sqrt(1 - f)), dmDrawWithTransparency);
            e += 2 * ady;
            if (e >= 2 * adx) {
                e -= 2 * adx;
                y += sy;
            }
            x += sx;
            step();
        }
    } else {
        while (y != y2) {
            const float f = 1 - float(e) / float(2 * ady);
            put(b, x, y, faded(current, std::sqrt(f) * float(current.alpha)), dmDrawWithTransparency);
            put(b, x + sx, y, faded(current, float(current.alpha) * std::sqrt(1 - f)), dmDrawWithTransparency);
            e += 2 * adx;
            if (e >= 2 * ady) {
                e -= 2 * ady;
                x += sx;
            }
            y += sy;
            step();
        }
    }
    // The loops stop before (x2, y2), so the end point appears only when last asks for it, in the
    // colour the dash has reached.
    if (last)
        put(b, x2, y2, current, dmDrawWithTransparency);
}

// Share of pixel column [X, X + 1) inside [a, b).
inline double overlap(double a, double b, double X)
{
    // Clamped to zero when the column misses the span. Example: a = 0.5, b = 2.5, X = 0 gives 1 −
    // 0.5 = 0.5.
    return std::max(0.0, std::min(b, X + 1) - std::max(a, X));
}

// The smoothed erase of a rectangle: after the half-pixel shift it is [l, r) x [t, b).
// Each row either has both sample lines inside the rectangle's height (one pass: the
// pixel's area in 1/256) or is sampled on 16 lines.
inline void eraseBoxSmooth(CustomBitmap& bm, float x, float y, float x2, float y2, std::uint8_t s)
{
    // A zero-height rectangle returns; a zero-width one still walks the clip but yields d = 0
    // everywhere.
    const double l = std::min(x, x2) + 0.5, r = std::max(x, x2) + 0.5;
    const double t = std::min(y, y2) + 0.5, b = std::max(y, y2) + 0.5;
    if (t == b)
        return; // no edge crosses any line
    const Rect clip = bm.clipRect();
    const auto crossed = [&](double line) { return t <= line && line < b; };
    for (std::int32_t Y = clip.top; Y < clip.bottom; ++Y) {
        // In one pass d is the covered area in 1/256, up to 256; otherwise each of the 16 lines at
        // (2k + 1)/32 that lies inside adds 256 times the width share, up to 4096, hence the shift
        // by 12 below.
        const bool onePass = crossed(Y + 1.0 / 256) && crossed(Y + 1 - 1.0 / 256);
        for (std::int32_t X = clip.left; X < clip.right; ++X) {
            std::uint32_t d = 0;
            if (onePass) {
                const double height = std::min<double>(b, Y + 1) - std::max<double>(t, Y);
                d = static_cast<std::uint32_t>(std::nearbyint(256 * (height * overlap(l, r, X))));
            } else {
                for (int k = 0; k < 16; ++k)
                    if (crossed(Y + (2 * k + 1) / 32.0))
                        d += static_cast<std::uint32_t>(std::nearbyint(256 * overlap(l, r, X)));
            }
            if (d == 0)
                continue;
            // e is the strength s scaled by coverage; alpha is multiplied by (256 − e)/256, so e =
            // 0 keeps it and e = 255 on alpha 255 gives 0. A pixel reaching alpha 0 becomes
            // TransparentPixel, losing its colour.
            const std::uint32_t e = (onePass ? (s * d + 128) >> 8 : (s * d) >> 12) & 0xFF;
            Pixel& p = bm.scanline(Y)[X];
            const std::uint32_t alpha = ((255 - e) + 1) * p.alpha >> 8;
            p = alpha == 0 ? TransparentPixel : Pixel{p.blue, p.green, p.red, static_cast<std::uint8_t>(alpha)};
        }
    }
}

// ---- random pictures ----

class Random {
  public:
    // A seeded Mersenne Twister, so a failing case repeats from its seed with the same standard
    // library.
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    std::int32_t between(std::int32_t low, std::int32_t high) // inclusive
    {
        return std::uniform_int_distribution<std::int32_t>(low, high)(m_engine);
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(between(0, 255)); }
    // Draws 0 to 99, so percent 20 succeeds on 20 of the 100 values.
    bool chance(int percent) { return between(0, 99) < percent; }
    float real(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_engine); }

    // An alpha that is often one of the special values.
    std::uint8_t alpha()
    {
        // Six equal cases: 0, 255 and 128 each a sixth of the time, a value strictly between them
        // a sixth, and any byte the remaining third.
        switch (between(0, 5)) {
        case 0:
            return 0;
        case 1:
            return 255;
        case 2:
            return 128;
        case 3:
            return static_cast<std::uint8_t>(between(1, 254));
        default:
            return byte();
        }
    }
    Pixel pixel() { return Pixel{byte(), byte(), byte(), alpha()}; }

    // Rows made of runs of one colour (short and long ones, so that both the per-pixel
    // and the per-run paths are taken), with transparent and half-transparent areas.
    void paint(CustomBitmap& b)
    {
        // Style 0 draws every pixel anew, 1 runs of up to 8, 2 the same with half the runs
        // half-transparent black, 3 runs of up to 80; a run is cut at the row's end.
        const int style = between(0, 3);
        for (std::int32_t y = 0; y < b.height(); ++y) {
            Pixel* row = b.scanline(y);
            for (std::int32_t x = 0; x < b.width();) {
                const std::int32_t run = style == 0 ? 1 : between(1, style == 3 ? 80 : 8);
                Pixel p = pixel();
                if (style == 2 && chance(50))
                    p = Pixel{0, 0, 0, 128};
                for (std::int32_t i = 0; i < run && x < b.width(); ++i, ++x)
                    row[x] = style == 0 ? pixel() : p;
            }
        }
    }

    // A side of 1 a fifth of the time; otherwise up to 120 with a 30% chance, else up to 24.
    std::int32_t side() { return chance(20) ? 1 : between(1, chance(30) ? 120 : 24); }

    // Gives other draws the same engine, so they continue one seeded sequence.
    std::mt19937& engine() { return m_engine; }

  private:
    std::mt19937 m_engine;
};

// Same size, same clip rectangle and same pixels.
inline void copyInto(const CustomBitmap& from, CustomBitmap& to)
{
    // The size is set before any row is copied, and the clip rectangle is copied after it.
    to.setSize(from.width(), from.height());
    for (std::int32_t y = 0; y < from.height(); ++y)
        std::copy_n(from.scanline(y), from.width(), to.scanline(y));
    to.setClip(from.clipRect());
}

// Where two pictures first differ, for failure messages; empty when they are equal.
inline std::string firstDifference(const CustomBitmap& a, const CustomBitmap& b)
{
    // Scans row by row, so the reported pixel is the first in the top-most differing row; channels
    // are printed blue, green, red, alpha.
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes differ";
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x) {
            const Pixel p = a.getPixel(x, y), q = b.getPixel(x, y);
            if (p == q)
                continue;
            char text[96];
            std::snprintf(text, sizeof text, "(%d, %d): %d,%d,%d,%d vs %d,%d,%d,%d", x, y, p.blue, p.green, p.red,
                          p.alpha, q.blue, q.green, q.red, q.alpha);
            return text;
        }
    return {};
}

} // namespace ramkor::reference
