// SPDX-License-Identifier: GPL-3.0-or-later
// DrawDashedLine and DrawDashedPolyline.
#include "raster/core/bitmap.h"

#include "support/draw_reference.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

namespace ramkor {
namespace {

// The gap colour is fully transparent, so gap pixels must stay untouched.
const Pixel white = makePixel(255, 255, 255);
const Pixel gap = TransparentPixel;
// A half-transparent paper, so that any pixel the line changes, blended or not, differs from it.
const Pixel paper = makePixel(10, 20, 30, 200);

std::set<std::pair<int, int>> changed(const CustomBitmap& b)
{
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.getPixel(x, y) != paper)
                s.insert({x, y});
    return s;
}

TEST(DashedLine, HorizontalDotsLeaveTheGapsAndTheEnd)
{
    // With dashes of one pixel, x = 0, 2 and 4 take the first colour and 1, 3 and 5 the
    // transparent one. The end point 6 is left out because `last` is false.
    ScreenBitmap b(8, 2, paper);
    b.drawDashedLine(0, 0, 6, 0, white, gap, 1, false);
    EXPECT_EQ(changed(b), (std::set<std::pair<int, int>>{{0, 0}, {2, 0}, {4, 0}}));
    for (const int x : {0, 2, 4})
        EXPECT_EQ(b.getPixel(x, 0), white);
}

TEST(DashedLine, PolylineAroundARectangle)
{
    ScreenBitmap b(6, 5, paper);
    // Each segment restarts its dashes at its own start and leaves its end point to the next
    // segment. Thus (4, 3) comes from the start of the third segment, and the closing point (0, 0)
    // is not drawn a second time.
    const Point points[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
    b.drawDashedPolyline(points, white, gap, 1, false);
    const std::set<std::pair<int, int>> dots{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 3}, {2, 3}, {0, 3}, {0, 1}};
    EXPECT_EQ(changed(b), dots);
    for (const auto& [x, y] : dots)
        EXPECT_EQ(b.getPixel(x, y), white) << x << "," << y;
}

TEST(DashedLine, SinglePointsAndLastPixels)
{
    struct Case {
        const char* name;
        std::vector<Point> points;
        bool last;
        std::set<std::pair<int, int>> inked;
    };
    // The single-point cases draw only with `last`. In "last on the final segment only", `last`
    // adds the end (3, 2) but not the inner end (3, 0), which the next segment draws as its start.
    // Segments one pixel long draw only their first dash pixel each.
    const Case cases[] = {
        {"no point", {}, true, {}},
        {"one point, last", {{2, 1}}, true, {{2, 1}}},
        {"one point, no last", {{2, 1}}, false, {}},
        {"same point twice, last", {{2, 1}, {2, 1}}, true, {{2, 1}}},
        {"last on the final segment only", {{0, 0}, {3, 0}, {3, 2}}, true, {{0, 0}, {2, 0}, {3, 0}, {3, 2}}},
        {"each segment restarts its dashes", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        ScreenBitmap b(5, 4, paper);
        b.drawDashedPolyline(c.points, white, gap, 1, c.last);
        EXPECT_EQ(changed(b), c.inked) << c.name;
    }
    ScreenBitmap b(5, 4, paper);
    // Both colours have alpha 0, so even the last pixel changes nothing.
    b.drawDashedLine(0, 0, 4, 0, gap, Pixel{1, 1, 1, 0}, 1, true);
    EXPECT_TRUE(changed(b).empty()) << "two transparent colours draw nothing";
}

// Random lines in every direction, dash lengths, colours and clips, against the
// procedure followed step by step; some start or end far outside the picture, so that
// the steps skipped before the clip are checked too.
TEST(DashedLine, MatchesTheStepByStepProcedure)
{
    reference::Random random(31);
    for (int round = 0; round < 4000; ++round) {
        ScreenBitmap b(random.side(), random.side());
        random.paint(b);
        if (random.chance(40))
            b.setClip(Rect{random.between(-2, b.width()), random.between(-2, b.height()),
                           random.between(0, b.width() + 2), random.between(0, b.height() + 2)});
        // Sometimes endpoints reach far outside the picture, so the clipped line must skip many
        // steps before the first visible pixel.
        const std::int32_t reach = random.chance(10) ? 3000 : 40;
        const std::int32_t x1 = random.between(-reach, reach), y1 = random.between(-reach, reach);
        std::int32_t x2 = random.between(-reach, reach), y2 = random.between(-reach, reach);
        // These force the vertical, horizontal and diagonal cases, which the random endpoints
        // would rarely hit.
        if (random.chance(10))
            x2 = x1; // vertical
        if (random.chance(10))
            y2 = y1;
        if (random.chance(10))
            y2 = y1 + (x2 - x1); // diagonal
        const Pixel c1 = random.pixel();
        const Pixel c2 = random.chance(30) ? gap : random.pixel();
        // Dash lengths include zero and -1. Whatever the reference does with them, the bitmap must
        // do the same.
        const std::int32_t n = random.between(-1, 5);
        const bool last = random.chance(50);
        DefaultBitmap expected;
        reference::copyInto(b, expected);
        reference::dashedLine(expected, x1, y1, x2, y2, c1, c2, n, last);
        b.drawDashedLine(x1, y1, x2, y2, c1, c2, n, last);
        const std::string difference = reference::firstDifference(b, expected);
        ASSERT_TRUE(difference.empty()) << "round " << round << " (" << x1 << "," << y1 << ")-(" << x2 << "," << y2
                                        << ") dash " << n << ": " << difference;
    }
}

TEST(DashedLine, FarEndpointsDoNotOverflow)
{
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    ScreenBitmap b(4, 4, paper);
    // Both colours are white, so the dash length makes no gaps. The line runs from the lowest to
    // the highest int32 point.
    b.drawDashedLine(lo, lo, hi, hi, white, white, 3, true);
    // The diagonal through the whole range crosses the picture at x = y.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.getPixel(i, i), white) << i;
    // A pixel off the diagonal must stay paper.
    EXPECT_EQ(b.getPixel(1, 0), paper);
    // A horizontal line across the whole int32 range at y = 2 must fill that row.
    b.drawDashedLine(lo, 2, hi, 2, white, white, 3, true);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(b.getPixel(x, 2), white) << x;
}

} // namespace
} // namespace ramkor
