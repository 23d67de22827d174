// SPDX-License-Identifier: GPL-3.0-or-later
// The linear gamma-corrected gradient source and boxes filled from it.
#include "raster/core/bitmap.h"
#include "raster/draw/color_source.h"

#include "support/draw_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ramkor {
namespace {

const Pixel top{245, 245, 245, 255};
const Pixel bottom{203, 204, 205, 255};

// The gradient's colour at position a (0 .. 65535) between c1 and c2.
Pixel between(Pixel c1, Pixel c2, std::uint32_t a)
{
    // Each colour channel is expanded through the reference table, mixed with weights 65536 - a
    // and a, rounded by adding 32767 before the shift, and compressed back. Alpha is mixed
    // directly on a 0..65535 scale (alpha * 257) and shifted by 24 to return to a byte.
    const auto& e = reference::expandTable();
    const auto channel = [&](std::uint8_t v1, std::uint8_t v2) {
        return reference::compressTable()[(e[v1] * (65536 - a) + e[v2] * a + 32767) >> 16];
    };
    return Pixel{channel(c1.blue, c2.blue), channel(c1.green, c2.green), channel(c1.red, c2.red),
                 static_cast<std::uint8_t>((c1.alpha * 257u * (65536 - a) + c2.alpha * 257u * a + 32767) >> 24)};
}

TEST(GradientScanner, VerticalMarginGradient)
{
    for (const std::int32_t h : {1, 7, 240, 1000}) {
        GradientScanner g(top, bottom, gtLinear, PointF{0, 0}, PointF{0, float(h)});
        for (std::int32_t y = -2; y <= h + 2; ++y) {
            // The expected position is computed in float and rounded to the nearest unit. Values
            // before 0 give the first colour and values from 65536 the second. Since the gradient
            // runs vertically, x must not matter.
            const float t = float(y) * (65536.0f / float(h));
            const auto a = static_cast<std::int64_t>(std::nearbyint(t));
            const Pixel want = a < 0 ? top : a >= 65536 ? bottom : between(top, bottom, std::uint32_t(a));
            for (const std::int32_t x : {-5, 0, 3, 100})
                ASSERT_EQ(g.colorAt(x, y), want) << h << " " << x << "," << y;
        }
        // Both ends must be exact: y = 0 gives the first colour and y = h the second.
        EXPECT_EQ(g.colorAt(0, 0), top);
        EXPECT_EQ(g.colorAt(0, h), bottom);
    }
}

TEST(GradientScanner, ScansToTheRight)
{
    // A horizontal gradient from x = 2 to x = 12. After scanMoveTo(0, 5), each scanNextPixel must
    // equal colorAt for the next x.
    GradientScanner g(makePixel(0, 0, 0), makePixel(255, 128, 0), gtLinear, PointF{2, 0}, PointF{12, 0});
    g.scanMoveTo(0, 5);
    for (std::int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(g.scanNextPixel(), g.colorAt(x, 5)) << x;
    EXPECT_EQ(g.colorAt(2, 0), makePixel(0, 0, 0));
    EXPECT_EQ(g.colorAt(12, 0), makePixel(255, 128, 0));
    // x = 7 lies halfway between 2 and 12, which is position 32768.
    EXPECT_EQ(g.colorAt(7, 0), between(makePixel(0, 0, 0), makePixel(255, 128, 0), 32768));
    // Far positions take the end colours rather than wrapping around.
    EXPECT_EQ(g.colorAt(std::numeric_limits<std::int32_t>::max(), 0), makePixel(255, 128, 0));
    EXPECT_EQ(g.colorAt(std::numeric_limits<std::int32_t>::min(), 0), makePixel(0, 0, 0));
}

TEST(GradientScanner, TransparentEndTakesTheOtherColour)
{
    const Pixel red = makePixel(255, 0, 0);
    // The transparent end's own colour bytes are dropped. It acts as red with alpha 0, so the mix
    // keeps full red and only the alpha falls.
    GradientScanner g(red, Pixel{90, 90, 90, 0}, gtLinear, PointF{0, 0}, PointF{10, 0});
    const Pixel mid = g.colorAt(5, 0);
    EXPECT_EQ(mid, between(red, Pixel{0, 0, 255, 0}, 32768));
    EXPECT_EQ(mid.red, 255) << "no darkening towards the transparent end";
    EXPECT_EQ(g.colorAt(10, 0), (Pixel{0, 0, 255, 0}));
}

TEST(GradientScanner, WithoutLengthGivesTheFirstColour)
{
    // Both points are the same, so the gradient has no length and every position gets the first
    // colour.
    GradientScanner g(makePixel(1, 2, 3), makePixel(4, 5, 6), gtLinear, PointF{3, 3}, PointF{3, 3});
    EXPECT_EQ(g.colorAt(0, 0), makePixel(1, 2, 3));
    EXPECT_EQ(g.colorAt(9, 9), makePixel(1, 2, 3));
}

TEST(GradientScanner, FillsTheMarginStrips)
{
    // Only rows 0..2 and 27..29 are filled from the source. The rows between must keep their
    // black.
    ScreenBitmap b(20, 30, makePixel(0, 0, 0));
    GradientScanner g(top, bottom, gtLinear, PointF{0, 0}, PointF{0, 30});
    b.fillBoxFromSource(0, 0, 20, 3, g, dmSet);
    b.fillBoxFromSource(0, 27, 20, 30, g, dmSet);
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 20; ++x) {
            const Pixel want = (y < 3 || y >= 27) ? g.colorAt(x, y) : makePixel(0, 0, 0);
            ASSERT_EQ(b.getPixel(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(b.getPixel(0, 0), top);
}

} // namespace
} // namespace ramkor
