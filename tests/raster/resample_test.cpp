// SPDX-License-Identifier: GPL-3.0-or-later
// Fine resampling: the worked examples, the weights, the dispatch and the messages.
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"
#include "raster/resample/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ramkor {
namespace {

std::unique_ptr<ScreenBitmap> rowOf(const std::vector<Pixel>& pixels)
{
    auto b = std::make_unique<ScreenBitmap>(static_cast<std::int32_t>(pixels.size()), 1);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        b->setPixel(static_cast<std::int32_t>(i), 0, pixels[i]);
    return b;
}

TEST(InterpolationWeight, Table)
{
    struct Case {
        ResampleFilter filter;
        float t;
        float expected;
    };
    // s = 2t^2 up to one half, 1 - 2(1 - t)^2 above; half-cosine is (t + s) / 2.
    const Case cases[] = {
        {rfLinear, 0.0f, 0.0f},     {rfLinear, 0.25f, 0.25f},       {rfLinear, 0.75f, 0.75f},
        {rfCosine, 0.0f, 0.0f},     {rfCosine, 0.25f, 0.125f},      {rfCosine, 0.5f, 0.5f},
        {rfCosine, 0.75f, 0.875f},  {rfHalfCosine, 0.0f, 0.0f},     {rfHalfCosine, 0.25f, 0.1875f},
        {rfHalfCosine, 0.5f, 0.5f}, {rfHalfCosine, 0.75f, 0.8125f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(interpolationWeight(c.filter, c.t), c.expected) << c.filter << " at " << c.t;
    // Rises towards 1 and stays between the straight line and the S-curve.
    for (float t = 0.01f; t < 1.0f; t += 0.01f) {
        const float s = interpolationWeight(rfCosine, t);
        const float half = interpolationWeight(rfHalfCosine, t);
        EXPECT_GE(half, std::min(s, t) - 1e-7f);
        EXPECT_LE(half, std::max(s, t) + 1e-7f);
        EXPECT_LT(interpolationWeight(rfHalfCosine, t), interpolationWeight(rfHalfCosine, t + 0.01f));
    }
    // The S-curve is rounded to single once: 2 t^2 for t = 1/3 in single is not 2/9 in single.
    const float third = 1.0f / 3.0f;
    EXPECT_EQ(interpolationWeight(rfCosine, third), static_cast<float>(2.0 * third * third));
}

TEST(Resample, SameSizeIsANewIdenticalBitmap)
{
    ScreenBitmap b(3, 2);
    b.setPixel(0, 0, Pixel{1, 2, 3, 4});
    b.setPixel(2, 1, Pixel{200, 100, 50, 128});
    const auto r = b.resample(3, 2, rmFineResample);
    ASSERT_NE(r.get(), &b);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(r->getPixel(x, y), b.getPixel(x, y));
}

TEST(Resample, ShrinkFourToTwoAndThree)
{
    // Blue carries the worked example; green holds values whose thirds are exact.
    const auto b = rowOf({Pixel{10, 0, 0, 255}, Pixel{20, 240, 0, 255}, Pixel{30, 120, 0, 255}, Pixel{40, 60, 0, 255}});
    const auto two = b->resample(2, 1, rmFineResample);
    ASSERT_EQ(two->width(), 2);
    EXPECT_EQ(two->getPixel(0, 0), (Pixel{15, 120, 0, 255}));
    EXPECT_EQ(two->getPixel(1, 0), (Pixel{35, 90, 0, 255}));

    const auto three = b->resample(3, 1, rmFineResample);
    ASSERT_EQ(three->width(), 3);
    // Spans of 4/3: pixel 0 whole and a third of pixel 1; two thirds of pixels 1 and 2;
    // a third of pixel 2 and pixel 3 whole.
    EXPECT_EQ(three->getPixel(0, 0).green, 60); // (0 + 240 / 3) / (4 / 3)
    // Blue would be (10 + 20 / 3) / (4 / 3) = 12.5 exactly; the third, held in single
    // precision, is a hair above 1/3, which tips the half upwards.
    EXPECT_EQ(three->getPixel(0, 0).blue, 13);
    EXPECT_EQ(three->getPixel(1, 0).green, 180);
    EXPECT_EQ(three->getPixel(2, 0).green, 75); // (120 / 3 + 60) / (4 / 3)
}

TEST(Resample, TransparentPixelsLendNoColour)
{
    const auto b = rowOf({Pixel{0, 0, 0, 0}, Pixel{255, 255, 255, 255}});
    const auto one = b->resample(1, 1, rmFineResample);
    // Alpha 127.5 goes to the even 128.
    EXPECT_EQ(one->getPixel(0, 0), (Pixel{255, 255, 255, 128}));

    const auto clear = rowOf({Pixel{9, 9, 9, 0}, Pixel{200, 1, 1, 0}, Pixel{3, 3, 3, 0}});
    EXPECT_EQ(clear->resample(1, 1, rmFineResample)->getPixel(0, 0), TransparentPixel);
    EXPECT_EQ(clear->resample(2, 1, rmFineResample)->getPixel(1, 0), TransparentPixel);
}

TEST(Resample, EnlargeTwoByTwoToThreeByThree)
{
    ScreenBitmap b(2, 2);
    b.setPixel(0, 0, Pixel{0, 10, 255, 255});
    b.setPixel(1, 0, Pixel{100, 20, 0, 255});
    b.setPixel(0, 1, Pixel{200, 30, 0, 255});
    b.setPixel(1, 1, Pixel{255, 40, 0, 255});
    ASSERT_EQ(b.resampleFilter, rfHalfCosine);
    const auto r = b.resample(3, 3, rmFineResample);
    EXPECT_EQ(r->getPixel(0, 0), b.getPixel(0, 0));
    EXPECT_EQ(r->getPixel(2, 0), b.getPixel(1, 0));
    EXPECT_EQ(r->getPixel(0, 2), b.getPixel(0, 1));
    EXPECT_EQ(r->getPixel(2, 2), b.getPixel(1, 1));
    // t = 0.5 gives weight 128 on both axes: the centre takes 64 of each corner, so each
    // channel is (A / 2 + 255 x 64 x sum) div A with A = 255 x 256.
    auto centre = [](int sum) { return static_cast<std::uint8_t>((32640 + 255 * 64 * sum) / 65280); };
    EXPECT_EQ(r->getPixel(1, 1), (Pixel{centre(555), centre(100), centre(255), 255}));
    // The middle of the top row mixes the top corners half and half.
    EXPECT_EQ(r->getPixel(1, 0), (Pixel{50, 15, 128, 255}));
}

TEST(Resample, EnlargeWeightsColourByAlpha)
{
    // A transparent neighbour gives alpha but no colour.
    const auto b = rowOf({Pixel{0, 0, 0, 0}, Pixel{90, 60, 30, 255}});
    const auto r = fineResampleLarger(*b, 3, 1, rfLinear);
    EXPECT_EQ(r->getPixel(1, 0), (Pixel{90, 60, 30, 128}));
    EXPECT_EQ(r->getPixel(0, 0), TransparentPixel);
}

TEST(Resample, EnlargeSinglePixelAndSingleColumn)
{
    const ScreenBitmap dot(1, 1, Pixel{5, 6, 7, 99});
    const auto filled = dot.resample(6, 4, rmFineResample);
    ASSERT_EQ(filled->width(), 6);
    ASSERT_EQ(filled->height(), 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(filled->getPixel(x, y), (Pixel{5, 6, 7, 99}));

    ScreenBitmap column(1, 5);
    for (std::int32_t y = 0; y < 5; ++y)
        column.setPixel(0, y, Pixel{static_cast<std::uint8_t>(50 * y), 0, 0, static_cast<std::uint8_t>(255 - 40 * y)});
    const auto wide = column.resample(4, 9, rmFineResample);
    ASSERT_EQ(wide->width(), 4);
    ASSERT_EQ(wide->height(), 9);
    for (std::int32_t y = 0; y < 9; ++y)
        for (std::int32_t x = 1; x < 4; ++x)
            EXPECT_EQ(wide->getPixel(x, y), wide->getPixel(0, y)) << x << "," << y;
    // Rows 0, 2, 4, 6, 8 fall on source rows 0 .. 4.
    for (std::int32_t y = 0; y < 5; ++y)
        EXPECT_EQ(wide->getPixel(0, 2 * y), column.getPixel(0, y));

    // A single row is the same with the axes exchanged.
    const auto turned = column.rotatedClockwise();
    const auto tall = turned->resample(9, 4, rmFineResample);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(tall->getPixel(x, y), wide->getPixel(0, 8 - x)) << x << "," << y;
}

TEST(Resample, MixedDirectionsShrinkFirst)
{
    ScreenBitmap b(4, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            b.setPixel(x, y,
                       Pixel{static_cast<std::uint8_t>(60 * x + 7 * y), static_cast<std::uint8_t>(30 * y), 9,
                             static_cast<std::uint8_t>(x == 1 ? 0 : 80 + 50 * y)});
    const auto r = b.resample(2, 6, rmFineResample);
    const auto narrow = fineResampleSmaller(b, 2, 3);
    const auto expected = fineResampleLarger(*narrow, 2, 6, rfHalfCosine);
    ASSERT_EQ(r->width(), 2);
    ASSERT_EQ(r->height(), 6);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(r->getPixel(x, y), expected->getPixel(x, y));
    // Enlarging first would have given another picture here.
    const auto otherOrder = fineResampleSmaller(*fineResampleLarger(b, 4, 6, rfHalfCosine), 2, 6);
    bool differs = false;
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 2; ++x)
            differs = differs || r->getPixel(x, y) != otherOrder->getPixel(x, y);
    EXPECT_TRUE(differs);
}

// Shrinking a picture whose rows are still arriving: rows not yet asked for hold other
// pixels, so any row read before it was awaited changes the result.
TEST(Resample, ShrinkingAsRowsArriveReadsOnlyRowsItAwaited)
{
    struct Case {
        std::int32_t w, h, newW, newH;
    };
    // Spans of every kind: fractional edges, whole rows, a single new pixel (summed term
    // by term), full width, a source of a few rows.
    const Case cases[] = {{300, 200, 37, 23}, {97, 1000, 5, 61}, {400, 400, 1, 1},
                          {64, 50, 64, 7},    {50, 3, 7, 2},     {120, 90, 60, 45}};
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.newW << "x" << c.newH);
        ScreenBitmap source(c.w, c.h);
        ScreenBitmap arriving(c.w, c.h);
        for (std::int32_t y = 0; y < c.h; ++y)
            for (std::int32_t x = 0; x < c.w; ++x) {
                source.scanline(y)[x] = Pixel{next(), next(), next(), static_cast<std::uint8_t>(x % 5 ? 255 : next())};
                arriving.scanline(y)[x] = Pixel{next(), next(), next(), 255};
            }
        std::int32_t arrived = 0;
        bool ordered = true;
        const auto result = fineResampleSmaller(arriving, c.newW, c.newH, [&](std::int32_t count) {
            ordered = ordered && count >= arrived && count <= c.h;
            for (; arrived < count; ++arrived)
                std::copy_n(source.scanline(arrived), c.w, arriving.scanline(arrived));
        });
        EXPECT_TRUE(ordered);
        EXPECT_EQ(arrived, c.h);
        const auto expected = fineResampleSmaller(source, c.newW, c.newH);
        for (std::int32_t y = 0; y < c.newH; ++y)
            for (std::int32_t x = 0; x < c.newW; ++x)
                ASSERT_EQ(result->getPixel(x, y), expected->getPixel(x, y)) << x << "," << y;
    }
}

TEST(Resample, ZeroSidesGiveBitmapsWithoutPixels)
{
    const ScreenBitmap b(4, 3, Pixel{1, 1, 1, 255});
    struct Case {
        std::int32_t w, h;
    };
    for (const Case c : {Case{0, 0}, Case{0, 3}, Case{4, 0}, Case{0, 7}, Case{9, 0}, Case{-3, 2}}) {
        const auto r = b.resample(c.w, c.h, rmFineResample);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->pixels(), nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(r->width(), std::max(c.w, 0));
        EXPECT_EQ(r->height(), std::max(c.h, 0));
    }
    // A source without pixels only ever yields transparent pictures.
    const ScreenBitmap none;
    EXPECT_EQ(none.resample(0, 0, rmFineResample)->pixelCount(), 0);
    const ScreenBitmap flat(0, 4);
    const auto grown = flat.resample(3, 4, rmFineResample);
    EXPECT_EQ(grown->width(), 3);
    EXPECT_TRUE(grown->isEmpty());
}

TEST(Resample, ResultsAreOfTheSourcesClass)
{
    const DefaultBitmap plain(6, 6, Pixel{1, 2, 3, 255});
    const ScreenBitmap screen(6, 6, Pixel{1, 2, 3, 255});
    for (const std::int32_t size : {3, 6, 9}) {
        EXPECT_EQ(plain.resample(size, size, rmFineResample)->lineOrder(), riloTopToBottom);
        EXPECT_EQ(screen.resample(size, size, rmFineResample)->lineOrder(), riloBottomToTop);
    }
}

TEST(Resample, WrongSizesAndModes)
{
    const ScreenBitmap b(4, 3, Pixel{1, 1, 1, 255});
    try {
        fineResampleLarger(b, 3, 5, rfHalfCosine);
        FAIL() << "no exception";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "FineResampleLarger: New dimensions must be greater or equal (4x3->3x5)");
    }
    try {
        fineResampleSmaller(b, 2, 4);
        FAIL() << "no exception";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "FineResampleSmaller: New dimensions must be smaller or equal (4x3->2x4)");
    }
    EXPECT_EQ(b.resample(2, 2, static_cast<ResampleMode>(7)), nullptr);
    EXPECT_THROW(b.resample(2, 2, rmSimpleStretch), InvalidArgument);
    ScreenBitmap kernel(4, 3);
    kernel.resampleFilter = rfMitchell;
    EXPECT_THROW(kernel.resample(8, 6, rmFineResample), InvalidArgument);
}

} // namespace
} // namespace ramkor
