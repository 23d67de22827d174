// SPDX-License-Identifier: GPL-3.0-or-later
// PlaceBitmap: every mode and opacity against the plain rule, clipping and odd inputs.
#include "raster/core/bitmap.h"

#include "support/draw_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace ramkor {
namespace {

// Each bitmap is randomly a ScreenBitmap or a DefaultBitmap, so placements between both kinds are
// checked as source and as receiver.
std::unique_ptr<CustomBitmap> makeBitmap(reference::Random& random, std::int32_t w, std::int32_t h)
{
    std::unique_ptr<CustomBitmap> b;
    if (random.chance(50))
        b = std::make_unique<ScreenBitmap>(w, h);
    else
        b = std::make_unique<DefaultBitmap>(w, h);
    random.paint(*b);
    return b;
}

Rect randomClip(reference::Random& random, const CustomBitmap& b)
{
    // Half the time the clip is the whole picture. Otherwise it is random: partly outside, or
    // empty when its right or bottom falls before its left or top.
    if (random.chance(50))
        return Rect{0, 0, b.width(), b.height()};
    return Rect{random.between(-3, b.width()), random.between(-3, b.height()), random.between(0, b.width() + 3),
                random.between(0, b.height() + 3)};
}

TEST(PlaceBitmap, MatchesThePixelRuleOnRandomPictures)
{
    reference::Random random(20261215);
    for (int round = 0; round < 3000; ++round) {
        auto dest = makeBitmap(random, random.side(), random.side());
        auto src = makeBitmap(random, random.side(), random.side());
        dest->setClip(randomClip(random, *dest));
        // The position lets the source lie wholly left of or above the picture, overlap it partly,
        // or start past its right or bottom edge.
        const std::int32_t x = random.between(-src->width() - 2, dest->width() + 2);
        const std::int32_t y = random.between(-src->height() - 2, dest->height() + 2);
        const auto mode = static_cast<DrawMode>(random.between(0, 4));
        const std::uint8_t opacity = random.chance(70) ? 255 : random.byte();

        DefaultBitmap expected;
        reference::copyInto(*dest, expected);
        // The reference draws into a copy first, and the real placement into the receiver.
        reference::placeBitmap(expected, x, y, *src, mode, opacity);
        dest->placeBitmap(x, y, src.get(), mode, opacity);
        const std::string difference = reference::firstDifference(*dest, expected);
        ASSERT_TRUE(difference.empty()) << "round " << round << " mode " << mode << " opacity " << int(opacity)
                                        << " at " << x << "," << y << ": " << difference;
    }
}

TEST(PlaceBitmap, EditorShadeOverAPhotoLikePicture)
{
    // A large half-transparent layer with a transparent hole over opaque noise and flat
    // areas: the run tables and the per-pixel path meet on every row.
    reference::Random random(5);
    ScreenBitmap dest(300, 120);
    random.paint(dest);
    for (std::int32_t y = 0; y < 120; ++y)
        for (std::int32_t x = 0; x < 300; ++x)
            dest.scanline(y)[x].alpha = y % 7 == 3 ? dest.scanline(y)[x].alpha : 255;
    // A half-transparent black layer with a fully transparent hole at 40..199 x 20..79, and a
    // small box of another half-transparent colour.
    ScreenBitmap layer(280, 100, Pixel{0, 0, 0, 128});
    layer.fillBox(40, 20, 200, 80, TransparentPixel, dmSet);
    layer.fillBox(5, 5, 16, 16, Pixel{0, 255, 255, 128}, dmSet);
    DefaultBitmap expected;
    reference::copyInto(dest, expected);
    reference::placeBitmap(expected, 7, 9, layer, dmDrawWithTransparency, 255);
    // Called without an opacity, this must match the reference drawn at 255.
    dest.placeBitmap(7, 9, &layer, dmDrawWithTransparency);
    EXPECT_EQ(reference::firstDifference(dest, expected), "");
}

TEST(PlaceBitmap, StartsLeftOfAndAboveTheClipReadingFromTheMatchingOffset)
{
    // Each source pixel encodes its own position as (10 * x, 10 * y), so a wrong read offset shows
    // at once.
    ScreenBitmap src(4, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            src.setPixel(x, y, makePixel(static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(10 * y), 1));
    ScreenBitmap dest(6, 6, makePixel(99, 99, 99));
    dest.setClip(Rect{1, 2, 6, 6});
    // The source covers x -1..2 and y 1..3. The clip keeps x 1..2 and y 2..3, so dest (1, 2) must
    // read source (2, 1).
    dest.placeBitmap(-1, 1, &src, dmSet);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 6; ++x) {
            const bool covered = x >= 1 && x <= 2 && y >= 2 && y <= 3;
            const Pixel want = covered ? src.getPixel(x + 1, y - 1) : makePixel(99, 99, 99);
            EXPECT_EQ(dest.getPixel(x, y), want) << x << "," << y;
        }
}

TEST(PlaceBitmap, NothingHappensWithoutAnythingToPlace)
{
    ScreenBitmap dest(5, 5, makePixel(1, 2, 3));
    ScreenBitmap empty;
    ScreenBitmap src(2, 2, makePixel(9, 9, 9));
    // Placements at the int32 extremes must neither wrap nor draw.
    const std::int32_t far = std::numeric_limits<std::int32_t>::max();
    const std::int32_t near = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* name;
        const CustomBitmap* source;
        std::int32_t x, y;
    } cases[] = {
        {"no source", nullptr, 0, 0},  {"empty source", &empty, 0, 0}, {"right of clip", &src, 5, 0},
        {"below clip", &src, 0, 5},    {"left of clip", &src, -2, 0},  {"above clip", &src, 0, -2},
        {"far right", &src, far, far}, {"far left", &src, near, near},
    };
    for (const Case& c : cases) {
        dest.placeBitmap(c.x, c.y, c.source, dmSet);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 5; ++x)
                ASSERT_EQ(dest.getPixel(x, y), makePixel(1, 2, 3)) << c.name;
    }
    ScreenBitmap none;
    // A receiver without pixels must stay without them and not be resized.
    none.placeBitmap(0, 0, &src, dmSet); // a receiver without pixels takes nothing
    EXPECT_EQ(none.width(), 0);
}

// The expected result places a separate copy of the original picture. The self-placement shifted
// by (2, 1) must therefore read pixels as they were before any were overwritten.
TEST(PlaceBitmap, OntoItselfReadsThePictureAsItWas)
{
    reference::Random random(9);
    for (const DrawMode mode : {dmSet, dmDrawWithTransparency, dmXor}) {
        ScreenBitmap b(9, 7);
        random.paint(b);
        DefaultBitmap before;
        reference::copyInto(b, before);
        DefaultBitmap expected;
        reference::copyInto(b, expected);
        reference::placeBitmap(expected, 2, 1, before, mode, 255);
        b.placeBitmap(2, 1, &b, mode);
        EXPECT_EQ(reference::firstDifference(b, expected), "") << mode;
    }
}

TEST(PlaceBitmap, MarksTheReceiverChanged)
{
    struct Probe : ScreenBitmap {
        using ScreenBitmap::ScreenBitmap;
        void clearChanged() { m_pixelsChanged = false; }
    };
    Probe dest(4, 4);
    ScreenBitmap src(2, 2, makePixel(1, 1, 1));
    dest.clearChanged();
    // At (10, 10) the 2 x 2 source misses the 4 x 4 receiver, so the changed flag must stay clear.
    dest.placeBitmap(10, 10, &src, dmSet);
    EXPECT_FALSE(dest.pixelsChanged()) << "a placement that misses draws nothing";
    dest.placeBitmap(1, 1, &src, dmSet);
    EXPECT_TRUE(dest.pixelsChanged());
}

} // namespace
} // namespace ramkor
