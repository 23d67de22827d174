// SPDX-License-Identifier: GPL-3.0-or-later
// FillBox, FillBoxFromSource, OutlineBox, DrawBox and BlendPixel.
#include "raster/core/bitmap.h"
#include "raster/draw/blend.h"
#include "raster/draw/color_source.h"

#include "support/draw_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

namespace ramkor {
namespace {

// Two distinct colours that every case checks against: after each draw, every pixel must equal one
// of them, so any pixel written with a third value is caught.
const Pixel background = makePixel(40, 50, 60);
const Pixel ink = makePixel(200, 10, 20);

// The pixels of a bitmap that equal `p`, as a set of (x, y).
std::set<std::pair<int, int>> pixelsOf(const CustomBitmap& b, Pixel p)
{
    // A set, so it compares with an expected set regardless of scan order; the whole pixel, alpha
    // included, must match `p`.
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.getPixel(x, y) == p)
                s.insert({x, y});
    return s;
}

// A half-open box: left and top are inside, right and bottom are not, and it is empty when right
// <= left or bottom <= top. For example, boxPixels(1, 1, 10, 10) holds 9 x 9 = 81 pixels.
std::set<std::pair<int, int>> boxPixels(int left, int top, int right, int bottom)
{
    std::set<std::pair<int, int>> s;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            s.insert({x, y});
    return s;
}

TEST(Boxes, CornersAreOrderedAndTheFarEdgesExcluded)
{
    // One drawing call on a 16 x 16 background picture, together with exactly the pixels it must
    // turn to ink.
    struct Case {
        const char* name;
        std::function<void(CustomBitmap&)> draw;
        std::set<std::pair<int, int>> inked;
    };
    // The frame of the 11 x 11 box at the origin: rows 0 and 10 and columns 0 and 10. That is 4 *
    // 11 - 4 = 40 distinct pixels, since the corners are inserted twice.
    std::set<std::pair<int, int>> border11;
    for (int i = 0; i < 11; ++i)
        for (const auto& p : {std::pair{i, 0}, std::pair{i, 10}, std::pair{0, i}, std::pair{10, i}})
            border11.insert(p);
    // Equal left and right give no width and so nothing. Swapped corners fill the same box as
    // ordered ones. An opaque ink drawn with transparency simply replaces. A box or outline too
    // thin for a frame draws nothing. A 2 x 2 box or a two-row outline is all frame.
    const Case cases[] = {
        {"fill without width", [](CustomBitmap& b) { b.fillBox(5, 5, 5, 20, ink, dmSet); }, {}},
        {"fill reversed", [](CustomBitmap& b) { b.fillBox(10, 10, 2, 2, ink, dmSet); }, boxPixels(2, 2, 10, 10)},
        {"fill opaque over", [](CustomBitmap& b) { b.fillBox(1, 2, 4, 3, ink, dmDrawWithTransparency); },
         boxPixels(1, 2, 4, 3)},
        {"fill half set except",
         [](CustomBitmap& b) {
             // Nothing is inked here, and the stray-pixel check forbids any third colour, so
             // dmSetExceptTransparent must leave the picture alone for this alpha of 9.
             b.fillBox(0, 0, 5, 5, Pixel{1, 1, 1, 9}, dmSetExceptTransparent);
         },
         {}},
        {"draw too narrow", [](CustomBitmap& b) { b.drawBox(0, 0, 1, 5, ink, ink, dmSet); }, {}},
        {"draw two by two", [](CustomBitmap& b) { b.drawBox(0, 0, 2, 2, ink, background, dmSet); },
         boxPixels(0, 0, 2, 2)},
        {"draw eleven", [](CustomBitmap& b) { b.drawBox(0, 0, 11, 11, ink, background, dmSet); }, border11},
        {"outline reversed", [](CustomBitmap& b) { b.outlineBox(10, 10, 0, 0, ink, dmSet); },
         [] {
             // Reversed corners (10, 10)-(0, 0) outline the box 0..9; the far edges at 10 are
             // excluded just as for ordered corners.
             std::set<std::pair<int, int>> s;
             for (int i = 0; i < 10; ++i)
                 for (const auto& p : {std::pair{i, 0}, std::pair{i, 9}, std::pair{0, i}, std::pair{9, i}})
                     s.insert(p);
             return s;
         }()},
        {"outline two rows", [](CustomBitmap& b) { b.outlineBox(3, 3, 6, 5, ink, dmSet); }, boxPixels(3, 3, 6, 5)},
        {"outline half set except",
         [](CustomBitmap& b) {
             // The same holds for an alpha of 254: no pixel may change.
             b.outlineBox(0, 0, 5, 5, Pixel{1, 2, 3, 254}, dmSetExceptTransparent);
         },
         {}},
    };
    for (const Case& c : cases) {
        ScreenBitmap b(16, 16, background);
        c.draw(b);
        EXPECT_EQ(pixelsOf(b, ink), c.inked) << c.name;
        // 16 * 16 = 256. Any pixel that is neither ink nor background was written with something
        // else.
        EXPECT_EQ(pixelsOf(b, ink).size() + pixelsOf(b, background).size(), 256u) << c.name << ": stray pixels";
    }
    // A third colour for the inside shows the split: the frame gets the 40 border pixels and the
    // inside gets boxPixels(1, 1, 10, 10).
    ScreenBitmap b(16, 16, background);
    b.drawBox(0, 0, 11, 11, ink, makePixel(1, 2, 3), dmSet);
    EXPECT_EQ(pixelsOf(b, ink).size(), 40u);
    EXPECT_EQ(pixelsOf(b, makePixel(1, 2, 3)), boxPixels(1, 1, 10, 10));
}

// Alpha 0 leaves the picture untouched in each mode listed, but dmSet writes the pixel exactly as
// given, zero alpha included.
TEST(Boxes, TransparentColourOnlyCountsForSet)
{
    for (const DrawMode mode : {dmSetExceptTransparent, dmLinearBlend, dmDrawWithTransparency, dmXor}) {
        ScreenBitmap b(4, 4, background);
        b.fillBox(0, 0, 4, 4, Pixel{0xFF, 0xFF, 0xFF, 0}, mode);
        EXPECT_EQ(pixelsOf(b, background).size(), 16u) << mode;
    }
    ScreenBitmap b(4, 4, background);
    b.fillBox(0, 0, 4, 4, Pixel{7, 7, 7, 0}, dmSet);
    EXPECT_EQ(pixelsOf(b, Pixel{7, 7, 7, 0}).size(), 16u);
}

// Random boxes, colours, modes and clip rectangles against the plain rule.
TEST(Boxes, MatchThePixelRuleOnRandomPictures)
{
    reference::Random random(77);
    for (int round = 0; round < 3000; ++round) {
        ScreenBitmap b(random.side(), random.side());
        random.paint(b);
        // Sometimes a clip rectangle is set. It may stick out of the picture on any side, or be
        // empty when its right or bottom falls before its left or top.
        if (random.chance(40))
            b.setClip(Rect{random.between(-2, b.width()), random.between(-2, b.height()),
                           random.between(0, b.width() + 2), random.between(0, b.height() + 2)});
        // Coordinates are mostly just around and past the picture, but sometimes the int32
        // extremes, so that clipping and size arithmetic are checked for overflow.
        std::int32_t c[4];
        for (std::int32_t& v : c)
            v = random.chance(3) ? (random.chance(50) ? std::numeric_limits<std::int32_t>::max()
                                                      : std::numeric_limits<std::int32_t>::min())
                                 : random.between(-5, 130);
        const auto mode = static_cast<DrawMode>(random.between(0, 4));
        const Pixel p = random.pixel();
        const Pixel q = random.pixel();
        // The expected picture is a copy drawn by the reference code, so both kinds of bitmap must
        // agree pixel for pixel.
        DefaultBitmap expected;
        reference::copyInto(b, expected);
        const int operation = random.between(0, 2);
        if (operation == 0) {
            b.fillBox(c[0], c[1], c[2], c[3], p, mode);
            reference::fillBox(expected, c[0], c[1], c[2], c[3], p, mode);
        } else if (operation == 1) {
            b.outlineBox(c[0], c[1], c[2], c[3], p, mode);
            reference::outlineBox(expected, c[0], c[1], c[2], c[3], p, mode);
        } else {
            // Kept small: the reference walks every pixel of the box.
            for (std::int32_t& v : c)
                v = std::clamp(v, -5, 130);
            b.drawBox(c[0], c[1], c[2], c[3], p, q, mode);
            // The expected result draws nothing unless both spans are at least 2, as in the "draw
            // too narrow" case. Otherwise it draws the outline with p and fills the box one pixel
            // inside it with q. With a span of exactly 2, that inner box is empty.
            if (std::abs(c[2] - c[0]) >= 2 && std::abs(c[3] - c[1]) >= 2) {
                reference::outlineBox(expected, c[0], c[1], c[2], c[3], p, mode);
                reference::fillBox(expected, std::min(c[0], c[2]) + 1, std::min(c[1], c[3]) + 1,
                                   std::max(c[0], c[2]) - 1, std::max(c[1], c[3]) - 1, q, mode);
            }
        }
        // An empty string means no difference. ASSERT stops at the first failing round, and the
        // message carries everything needed to rebuild that round.
        const std::string difference = reference::firstDifference(b, expected);
        ASSERT_TRUE(difference.empty()) << "round " << round << " operation " << operation << " mode " << mode << ": "
                                        << difference;
    }
}

// A source that numbers its pixels by position, to see where each row starts.
class PositionSource : public ColorSource {
  public:
    // Each call starts a new run at (x, y) and is counted, so the test can check how often a fill
    // restarts the source.
    void scanMoveTo(std::int32_t x, std::int32_t y) override
    {
        m_x = x;
        m_y = y;
        ++moves;
    }
    // Returns the pixel for the current position, then steps one pixel to the right, as a row fill
    // reads it.
    Pixel scanNextPixel() override
    {
        const Pixel p = at(m_x, m_y);
        ++m_x;
        return p;
    }
    // Blue carries the low byte of x and green that of y, so the pixel shows where it was read.
    // Alpha varies too, so the blending modes do real work. For example, at(3, 2) has blue 3,
    // green 2 and alpha 3 * 37 + 2 * 11 = 133.
    static Pixel at(std::int32_t x, std::int32_t y)
    {
        return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0,
                     static_cast<std::uint8_t>(x * 37 + y * 11)};
    }
    int moves = 0;

  private:
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
};

// Runs of a half-transparent colour remember the last result; a row whose later pixels
// differ from its first one in the lowest bit only once picked up a result never computed.
TEST(Boxes, RepeatedResultsNeverLeakAcrossNearlyEqualPixels)
{
    const Pixel shade{0, 0, 0, 128};
    for (const DrawMode mode : {dmDrawWithTransparency, dmLinearBlend})
        for (const std::int32_t width : {17, 24, 37, 64})
            for (const Pixel first : {makePixel(255, 255, 254), makePixel(220, 220, 221), makePixel(10, 20, 31, 200)}) {
                // Tall enough that the colour's table is built and used; widths that leave
                // a tail after the wide groups.
                const std::int32_t height = 80;
                // This differs from `first` only in the lowest bit of its pixel word.
                const Pixel flipped = pixelFromWord(pixelWord(first) ^ 1u);
                ScreenBitmap b(width, height, makePixel(255, 255, 255));
                for (int y = 0; y < height; ++y) {
                    // Column 0 of each row holds `first`. From x = 1 + y % 7, every third pixel is
                    // the flipped one, and the rest stay white, so the nearly-equal pixels fall at
                    // shifting offsets within the runs.
                    b.setPixel(0, y, first);
                    for (int x = 1 + y % 7; x < width; x += 3)
                        b.setPixel(x, y, flipped);
                }
                // The expected picture blends each pixel on its own with drawPixel, with no runs
                // or reuse of results.
                ScreenBitmap expected(width, height);
                expected.assignBitmap(b);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        drawPixel(expected.scanline(y)[x], shade, mode);
                b.fillBox(0, 0, width, height, shade, mode);
                // Mismatches are counted rather than stopping at the first, so one message per
                // combination tells how widespread the damage is.
                int wrong = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        wrong += b.getPixel(x, y) == expected.getPixel(x, y) ? 0 : 1;
                EXPECT_EQ(wrong, 0) << "mode " << mode << ", width " << width << ", first pixel word " << std::hex
                                    << pixelWord(first);
            }
}

TEST(Boxes, FromSourceStartsEachRowAtTheClippedLeft)
{
    for (const DrawMode mode : {dmSet, dmSetExceptTransparent, dmLinearBlend, dmDrawWithTransparency, dmXor}) {
        // The mode value seeds the random painting, so each mode gets a different picture.
        reference::Random random(mode);
        ScreenBitmap b(12, 10);
        random.paint(b);
        b.setClip(Rect{3, 2, 12, 10});
        DefaultBitmap expected;
        reference::copyInto(b, expected);
        PositionSource source;
        // The corners are swapped, so the box is x 1..8 and y 0..7. The clip cuts it to x 3..8 and
        // y 2..7: six rows of six pixels. The source is read at those same coordinates.
        b.fillBoxFromSource(9, 8, 1, 0, source, mode);
        // The fill must call scanMoveTo once for each of the six clipped rows.
        EXPECT_EQ(source.moves, 6) << "one move per row";
        for (std::int32_t y = 2; y < 8; ++y)
            for (std::int32_t x = 3; x < 9; ++x)
                reference::put(expected, x, y, PositionSource::at(x, y), mode);
        EXPECT_EQ(reference::firstDifference(b, expected), "") << mode;
    }
}

TEST(BlendPixel, InsideTheClipOnly)
{
    // A subclass only to reach the protected m_pixelsChanged, so the flag can be cleared before
    // each probe.
    struct Probe : ScreenBitmap {
        using ScreenBitmap::ScreenBitmap;
        void clearChanged() { m_pixelsChanged = false; }
    };
    Probe b(3, 3, makePixel(255, 255, 255));
    b.setClip(Rect{1, 1, 3, 3});
    b.clearChanged();
    // (0, 0) lies outside the clip, so neither the pixel nor the changed flag may move.
    b.blendPixel(0, 0, Pixel{0, 0, 0, 128});
    EXPECT_EQ(b.getPixel(0, 0), makePixel(255, 255, 255));
    EXPECT_FALSE(b.pixelsChanged());
    // Inside the clip, alpha 0 leaves the colour as it was, yet the call still marks the bitmap
    // changed.
    b.blendPixel(1, 1, Pixel{0, 0, 0, 0});
    EXPECT_EQ(b.getPixel(1, 1), makePixel(255, 255, 255));
    EXPECT_TRUE(b.pixelsChanged()) << "marked even when the alpha was 0";
    // Half-transparent black over white must follow the reference rule for dmDrawWithTransparency.
    b.blendPixel(2, 2, Pixel{0, 0, 0, 128});
    EXPECT_EQ(b.getPixel(2, 2), reference::rule(makePixel(255, 255, 255), Pixel{0, 0, 0, 128}, dmDrawWithTransparency));
    // An opaque colour simply replaces the pixel.
    b.blendPixel(2, 1, makePixel(1, 2, 3));
    EXPECT_EQ(b.getPixel(2, 1), makePixel(1, 2, 3));
}

} // namespace
} // namespace ramkor
