// SPDX-License-Identifier: GPL-3.0-or-later
// Quarter turns, assignBitmap and clone.
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace ramkor {
namespace {

// Draws one word, unpacks it into a pixel, and uses the word's low two bits to force alpha 0 in a
// quarter of cases and alpha 128 in another quarter, keeping the colour bytes as drawn, so turns
// are checked on colour hidden under zero or partial alpha.
Pixel randomPixel(std::mt19937& rng)
{
    const auto word = static_cast<std::uint32_t>(rng());
    Pixel p = pixelFromWord(word);
    // Keep a good share of fully transparent and half-transparent pixels with colour.
    switch (word % 4) {
    case 0:
        p.alpha = 0;
        break;
    case 1:
        p.alpha = 128;
        break;
    default:
        break;
    }
    return p;
}

// Fills every pixel through setPixel in row order, taking w x h draws, so one seed and one order
// of calls always rebuild the same pictures.
template <class BitmapType> std::unique_ptr<BitmapType> randomBitmap(std::int32_t w, std::int32_t h, std::mt19937& rng)
{
    auto b = std::make_unique<BitmapType>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            b->setPixel(x, y, randomPixel(rng));
    return b;
}

// Sizes are asserted first so the loop never reads past the smaller bitmap; pixels are compared as
// whole words, and the first mismatch ends the check.
void expectSamePixels(const CustomBitmap& a, const CustomBitmap& b)
{
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x)
            ASSERT_EQ(pixelWord(a.getPixel(x, y)), pixelWord(b.getPixel(x, y))) << "at " << x << "," << y;
}

// Source pixel (x, y) has red 10x and green 10y; clockwise sends (x, y) to (h - 1 - y, x), so with
// h = 2, (0, 0) lands at (1, 0) and (2, 1) at (0, 2).
TEST(Rotate, SmallExampleClockwiseAndCounterClockwise)
{
    ScreenBitmap b(3, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x)
            b.setPixel(x, y, makePixel(static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(10 * y), 7, 200));

    const auto cw = b.rotatedClockwise();
    ASSERT_EQ(cw->width(), 2);
    ASSERT_EQ(cw->height(), 3);
    EXPECT_EQ(cw->getPixel(1, 0), b.getPixel(0, 0));
    EXPECT_EQ(cw->getPixel(0, 2), b.getPixel(2, 1));
    // The top row becomes the right-hand column, read from the top.
    for (std::int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(cw->getPixel(1, x), b.getPixel(x, 0));

    // Counter-clockwise sends (x, y) to (y, w - 1 - x), so with w = 3, (0, 0) lands at (0, 2) and
    // (2, 1) at (1, 0).
    const auto ccw = b.rotatedCounterClockwise();
    ASSERT_EQ(ccw->width(), 2);
    ASSERT_EQ(ccw->height(), 3);
    EXPECT_EQ(ccw->getPixel(0, 2), b.getPixel(0, 0));
    EXPECT_EQ(ccw->getPixel(1, 0), b.getPixel(2, 1));
    // The top row becomes the left-hand column, read from the bottom.
    for (std::int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(ccw->getPixel(0, 2 - x), b.getPixel(x, 0));
}

// Every pixel against the defining mapping, on sizes around the tile and register block
// edges, for both row orders.
template <class BitmapType> void checkTurnsAgainstMapping()
{
    // A fixed seed makes a failing size reproduce with the same pixels.
    std::mt19937 rng(12345);
    const std::vector<std::pair<std::int32_t, std::int32_t>> sizes = {
        {1, 1}, {1, 7}, {7, 1}, {4, 4}, {5, 3}, {3, 5}, {64, 64}, {65, 63}, {63, 65}, {130, 67}, {67, 131}, {200, 9}};
    for (const auto& [w, h] : sizes) {
        const auto bp = randomBitmap<BitmapType>(w, h, rng);
        const BitmapType& b = *bp;
        const auto cw = b.rotatedClockwise();
        const auto ccw = b.rotatedCounterClockwise();
        ASSERT_EQ(cw->width(), h);
        ASSERT_EQ(cw->height(), w);
        ASSERT_EQ(ccw->width(), h);
        ASSERT_EQ(ccw->height(), w);
        // Only the clockwise result's row order is compared with the source's.
        EXPECT_EQ(cw->lineOrder(), b.lineOrder()) << "the result is of the source's class";
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                // Both results are checked at the image of every source pixel, so a pixel written
                // to the wrong place or left unwritten fails at its own coordinates.
                ASSERT_EQ(cw->getPixel(h - 1 - y, x), b.getPixel(x, y)) << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(ccw->getPixel(y, w - 1 - x), b.getPixel(x, y)) << w << "x" << h << " at " << x << "," << y;
            }
    }
}

TEST(Rotate, EveryPixelFollowsTheMappingScreenBitmap)
{
    checkTurnsAgainstMapping<ScreenBitmap>();
}

TEST(Rotate, EveryPixelFollowsTheMappingDefaultBitmap)
{
    checkTurnsAgainstMapping<DefaultBitmap>();
}

// Results beyond the cache take another road (whole lines written past the cache, when
// every result row starts its lines alike); both roads, and the rows left over, must
// land every pixel where it belongs.
TEST(Rotate, LargePicturesTurnExactly)
{
    // Direct scanline access keeps these multi-million-pixel loops fast; XOR-ing x << 16 | y into
    // each word makes a pixel that lands one place off unlikely to match by chance.
    for (const auto& [w, h] : {std::pair{2050, 2064}, std::pair{2100, 2050}, std::pair{1031, 4101}}) {
        ScreenBitmap b(w, h);
        std::uint32_t seed = static_cast<std::uint32_t>(w * 31 + h);
        for (std::int32_t y = 0; y < h; ++y) {
            Pixel* row = b.scanline(y);
            for (std::int32_t x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = pixelFromWord(seed ^ static_cast<std::uint32_t>(x << 16 | y));
            }
        }
        const auto cw = b.rotatedClockwise();
        const auto ccw = b.rotatedCounterClockwise();
        for (std::int32_t y = 0; y < h; ++y) {
            const Pixel* row = b.scanline(y);
            for (std::int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(cw->scanline(x)[h - 1 - y], row[x]) << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(ccw->scanline(w - 1 - x)[y], row[x]) << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

// An odd, non-square size makes every turn swap width and height, so four clockwise turns, or one
// turn each way, must give back the source exactly.
TEST(Rotate, TurnsUndoEachOther)
{
    std::mt19937 rng(7);
    const auto bp = randomBitmap<ScreenBitmap>(37, 23, rng);
    const ScreenBitmap& b = *bp;
    auto fourTimes = b.rotatedClockwise();
    for (int i = 0; i < 3; ++i)
        fourTimes = fourTimes->rotatedClockwise();
    expectSamePixels(*fourTimes, b);
    expectSamePixels(*b.rotatedClockwise()->rotatedCounterClockwise(), b);
    expectSamePixels(*b.rotatedCounterClockwise()->rotatedClockwise(), b);
}

// A 2 x 1 row turns into a 1 x 2 column: (0, 0) stays at (0, 0) and (1, 0) goes to (0, 1), and
// both pixels keep all four bytes through the turn and through assignBitmap.
TEST(Rotate, HalfTransparentPixelKeepsItsBytes)
{
    const Pixel p{11, 22, 33, 128};
    const Pixel hidden{200, 100, 50, 0}; // colour under alpha 0 is copied too
    ScreenBitmap b(2, 1);
    b.setPixel(0, 0, p);
    b.setPixel(1, 0, hidden);
    const auto cw = b.rotatedClockwise();
    EXPECT_EQ(cw->getPixel(0, 0), p);
    EXPECT_EQ(cw->getPixel(0, 1), hidden);
    ScreenBitmap copy;
    copy.assignBitmap(*cw);
    EXPECT_EQ(copy.getPixel(0, 0), p);
    EXPECT_EQ(copy.getPixel(0, 1), hidden);
}

// Zero columns make both turns throw RangeError carrying the scanline message, while zero rows
// give a result 0 wide and 5 high with no pixel block, and a default bitmap turns into one with no
// pixels.
TEST(Rotate, DegenerateSizes)
{
    ScreenBitmap noColumns(0, 4);
    try {
        noColumns.rotatedClockwise();
        FAIL() << "no exception";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "Scanline: out of bounds");
    }
    EXPECT_THROW(noColumns.rotatedCounterClockwise(), RangeError);

    ScreenBitmap noRows(5, 0);
    for (const bool clockwise : {true, false}) {
        const auto turned = clockwise ? noRows.rotatedClockwise() : noRows.rotatedCounterClockwise();
        EXPECT_EQ(turned->width(), 0);
        EXPECT_EQ(turned->height(), 5);
        EXPECT_EQ(turned->pixels(), nullptr);
    }
    ScreenBitmap none;
    EXPECT_EQ(none.rotatedClockwise()->pixelCount(), 0);
}

// At equal size the destination keeps its own pixel block and is marked as changed.
TEST(AssignBitmap, SameSizeOverwritesEveryPixelInPlace)
{
    std::mt19937 rng(3);
    const auto destp = randomBitmap<ScreenBitmap>(9, 6, rng);
    ScreenBitmap& dest = *destp;
    const auto source = randomBitmap<ScreenBitmap>(9, 6, rng);
    const Pixel* block = dest.pixels();
    dest.assignBitmap(*source);
    EXPECT_EQ(dest.pixels(), block) << "the block is reused";
    expectSamePixels(dest, *source);
    EXPECT_TRUE(dest.pixelsChanged());
}

// The clip is set to 1..2 first, so the full 70 x 5 clip afterwards shows that a change of size
// resets it, even from a source of the other row order; assigning an empty bitmap leaves no block.
TEST(AssignBitmap, OtherSizeChangesTheSizeFirst)
{
    std::mt19937 rng(4);
    const auto destp = randomBitmap<ScreenBitmap>(3, 3, rng);
    ScreenBitmap& dest = *destp;
    dest.setClip(Rect{1, 1, 2, 2});
    const auto source = randomBitmap<DefaultBitmap>(70, 5, rng); // the other row order
    dest.assignBitmap(*source);
    EXPECT_EQ(dest.clipRect(), (Rect{0, 0, 70, 5}));
    expectSamePixels(dest, *source);

    ScreenBitmap empty;
    dest.assignBitmap(empty);
    EXPECT_EQ(dest.width(), 0);
    EXPECT_EQ(dest.pixels(), nullptr);
}

// With the clip {1, 1, 3, 3}, only columns 1 and 2 of rows 1 and 2 take the source's pixels, so
// right and bottom are exclusive; every other pixel keeps its fill.
TEST(AssignBitmap, SameSizeWritesOnlyInsideTheClipRectangle)
{
    ScreenBitmap dest(4, 3, makePixel(1, 2, 3));
    dest.setClip(Rect{1, 1, 3, 3});
    const ScreenBitmap source(4, 3, Pixel{9, 8, 7, 6});
    dest.assignBitmap(source);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1;
            EXPECT_EQ(dest.getPixel(x, y), inside ? source.getPixel(x, y) : makePixel(1, 2, 3)) << x << "," << y;
        }
}

// The snapshot is taken before the self-assignment, so the comparison shows that assigning a
// bitmap from itself leaves its pixels unchanged.
TEST(AssignBitmap, FromItselfChangesNothing)
{
    std::mt19937 rng(5);
    const auto bp = randomBitmap<ScreenBitmap>(5, 4, rng);
    ScreenBitmap& b = *bp;
    ScreenBitmap before;
    before.assignBitmap(b);
    b.assignBitmap(b);
    expectSamePixels(b, before);
}

// A clone copies size and pixels only: the filter returns to rfHalfCosine, the clip covers the
// whole copy, and writing to the copy leaves the source as it was.
TEST(Clone, IsAnIndependentExactCopy)
{
    ScreenBitmap one(1, 1, Pixel{1, 2, 3, 4});
    one.resampleFilter = rfLinear;
    auto copy = one.clone();
    ASSERT_NE(copy.get(), &one);
    ASSERT_EQ(copy->width(), 1);
    ASSERT_EQ(copy->height(), 1);
    EXPECT_EQ(copy->getPixel(0, 0), (Pixel{1, 2, 3, 4}));
    EXPECT_EQ(copy->resampleFilter, rfHalfCosine) << "settings are the initial ones";
    EXPECT_EQ(copy->lineOrder(), riloBottomToTop);
    copy->setPixel(0, 0, TransparentPixel);
    EXPECT_EQ(one.getPixel(0, 0), (Pixel{1, 2, 3, 4}));

    std::mt19937 rng(6);
    const auto big = randomBitmap<ScreenBitmap>(31, 17, rng);
    big->setClip(Rect{2, 2, 4, 4}); // the source's clip plays no part
    const auto bigCopy = big->clone();
    expectSamePixels(*bigCopy, *big);
    EXPECT_EQ(bigCopy->clipRect(), (Rect{0, 0, 31, 17}));

    EXPECT_EQ(ScreenBitmap().clone()->pixelCount(), 0);
}

} // namespace
} // namespace ramkor
