// SPDX-License-Identifier: GPL-3.0-or-later
// Smoothed polygon coverage: EraseBoxSmooth, the bevel frame and the coverage scanner.
#include "raster/core/bitmap.h"
#include "raster/draw/canvas.h"
#include "raster/draw/polygon.h"

#include "support/draw_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ramkor {
namespace {

// Half-transparent black, so erased coverage shows as lowered alpha.
const Pixel shade{0, 0, 0, 128};

TEST(EraseBoxSmooth, EditorRectangle)
{
    ScreenBitmap layer(10, 8, shade);
    // Corners lie on pixel centres, so the box from 2 to 6 covers half of the pixels on each edge
    // and a quarter of the corner pixels. The remaining alpha is 128 * 1/2 = 64 on edges and 128 *
    // 3/4 = 96 at corners. Fully covered pixels become TransparentPixel.
    layer.eraseBoxSmooth(2, 2, 6, 5, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inX = x >= 2 && x <= 6, inY = y >= 2 && y <= 5;
            const bool edgeX = x == 2 || x == 6, edgeY = y == 2 || y == 5;
            Pixel want = shade;
            if (inX && inY) {
                if (edgeX && edgeY)
                    want.alpha = 96;
                else if (edgeX || edgeY)
                    want.alpha = 64;
                else
                    want = TransparentPixel;
            }
            EXPECT_EQ(layer.getPixel(x, y), want) << x << "," << y;
        }
}

TEST(EraseBoxSmooth, CornersInAnyOrderAndColoursKept)
{
    ScreenBitmap a(9, 9, makePixel(10, 20, 30, 200));
    ScreenBitmap b(9, 9, makePixel(10, 20, 30, 200));
    // Swapping the corners must not change the result. A partial erase lowers alpha but keeps the
    // colour bytes.
    a.eraseBoxSmooth(1.25f, 2, 6.5f, 7.75f, 100);
    b.eraseBoxSmooth(6.5f, 7.75f, 1.25f, 2, 100);
    EXPECT_EQ(reference::firstDifference(a, b), "");
    EXPECT_EQ(a.getPixel(3, 4).red, 10) << "colour bytes stay";
    EXPECT_LT(a.getPixel(3, 4).alpha, 200);
}

// Random rectangles (whole, half and arbitrary corners), strengths and clips against the
// plain coverage rule.
TEST(EraseBoxSmooth, MatchesThePlainCoverageRule)
{
    reference::Random random(4096);
    for (int round = 0; round < 3000; ++round) {
        ScreenBitmap b(random.side(), random.side());
        random.paint(b);
        if (random.chance(30))
            b.setClip(Rect{random.between(-2, b.width()), random.between(-2, b.height()),
                           random.between(0, b.width() + 2), random.between(0, b.height() + 2)});
        // Corners are whole, halves, 64ths or arbitrary floats, so both the exact-edge cases and
        // the general path are reached.
        float c[4];
        for (float& v : c) {
            switch (random.between(0, 3)) {
            case 0:
                v = static_cast<float>(random.between(-3, 40));
                break;
            case 1:
                v = static_cast<float>(random.between(-6, 80)) / 2.0f;
                break;
            case 2:
                v = static_cast<float>(random.between(-600, 4000)) / 64.0f;
                break;
            default:
                v = random.real(-3, 40);
            }
        }
        // Strength is full half the time, otherwise any byte.
        const std::uint8_t strength = random.chance(50) ? 255 : random.byte();
        DefaultBitmap expected;
        reference::copyInto(b, expected);
        reference::eraseBoxSmooth(expected, c[0], c[1], c[2], c[3], strength);
        b.eraseBoxSmooth(c[0], c[1], c[2], c[3], strength);
        const std::string difference = reference::firstDifference(b, expected);
        ASSERT_TRUE(difference.empty()) << "round " << round << " (" << c[0] << "," << c[1] << ")-(" << c[2] << ","
                                        << c[3] << ") strength " << int(strength) << ": " << difference;
    }
}

TEST(EraseBoxSmooth, OddInputsDrawNothingOrStayInside)
{
    ScreenBitmap b(6, 6, shade);
    // NaN, infinite, zero-width and zero-height boxes must leave every pixel alone.
    b.eraseBoxSmooth(NAN, 0, 3, 3, 255);
    b.eraseBoxSmooth(0, 0, INFINITY, 3, 255);
    b.eraseBoxSmooth(2, 2, 2, 5, 255); // no width
    b.eraseBoxSmooth(2, 2, 5, 2, 255); // no height
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(b.getPixel(x, y), shade) << x << "," << y;
    // A box far larger than the picture must erase every pixel fully and not overflow.
    b.eraseBoxSmooth(-1e30f, -1e30f, 1e30f, 1e30f, 255);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(b.getPixel(x, y), TransparentPixel) << x << "," << y;
}

// ---- the bevel ----

const Pixel white = makePixel(255, 255, 255);
const Pixel black = makePixel(0, 0, 0);

// The mix of two opaque colours that each cover half a pixel: weights 127 and 127.
Pixel halfAndHalf(Pixel over, Pixel a, Pixel b)
{
    // Both colours are mixed in linear light with weight 127 each out of 254. The mix is then
    // composed with alpha 254 over `over`. D is the combined alpha scaled by 255 * 255, and (D +
    // (D >> 7)) >> 8 brings it back to a byte. For example, over a transparent pixel D = 65025 -
    // 255 = 64770, which gives (64770 + 506) >> 8 = 254.
    const auto& e = reference::expandTable();
    const auto mixed = [&](std::uint8_t ca, std::uint8_t cb) { return (127u * e[ca] + 127u * e[cb] + 127) / 254; };
    const std::uint32_t dA = over.alpha, sA = 254;
    // Wd weights the pixel underneath and Ws the mix. Over a transparent pixel Wd is 0, so the
    // result is the mix alone.
    const std::uint32_t D = 65025 - (255 - sA) * (255 - dA), Wd = dA * (255 - sA), Ws = 255 * sA;
    const auto channel = [&](std::uint8_t dc, std::uint32_t m) {
        return reference::compressTable()[(Wd * e[dc] + Ws * m + D / 2) / D];
    };
    return Pixel{channel(over.blue, mixed(a.blue, b.blue)), channel(over.green, mixed(a.green, b.green)),
                 channel(over.red, mixed(a.red, b.red)), static_cast<std::uint8_t>((D + (D >> 7)) >> 8)};
}

TEST(DrawBevel, SunkenOneWideOnATransparentPicture)
{
    ScreenBitmap b(4, 4);
    Rect r{0, 0, 4, 4};
    // The bevel draws inside r and shrinks it by the width on every side. Lowered puts the second
    // colour, black, at the top and left and white at the bottom and right.
    b.canvas().drawBevel(r, 1, bvLowered, white, black);
    EXPECT_EQ(r, (Rect{1, 1, 3, 3}));
    const Pixel corner = halfAndHalf(TransparentPixel, white, black);
    EXPECT_EQ(corner.alpha, 254);
    // A mix of white and black has equal channels.
    EXPECT_EQ(corner.red, corner.green);
    const Pixel rows[4][4] = {
        {black, black, black, corner},
        {black, TransparentPixel, TransparentPixel, white},
        {black, TransparentPixel, TransparentPixel, white},
        {corner, white, white, white},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(b.getPixel(x, y), rows[y][x]) << x << "," << y;
}

TEST(DrawBevel, StylesWidthsAndWhatIsAround)
{
    // Width 2 shrinks {2, 1, 14, 10} to {4, 3, 12, 8}. An unknown style still shrinks the
    // rectangle but draws nothing. A zero or negative width leaves both the rectangle and the
    // picture alone.
    const Pixel grey = makePixel(100, 100, 100);
    const Pixel a = makePixel(200, 30, 40);
    const Pixel c = makePixel(5, 150, 250);
    struct Case {
        const char* name;
        int style;
        std::int32_t width;
        Pixel topLeft, bottomRight;
        Rect after;
        bool draws;
    } cases[] = {
        {"sunken", bvLowered, 2, c, a, Rect{4, 3, 12, 8}, true},
        {"raised", bvRaised, 2, a, c, Rect{4, 3, 12, 8}, true},
        {"other style", 3, 2, a, c, Rect{4, 3, 12, 8}, false},
        {"no width", bvRaised, 0, a, c, Rect{2, 1, 14, 10}, false},
        {"negative width", bvRaised, -1, a, c, Rect{2, 1, 14, 10}, false},
    };
    for (const Case& k : cases) {
        ScreenBitmap b(16, 12, grey);
        Rect r{2, 1, 14, 10};
        // The colours are always passed as (a, c). The table's topLeft and bottomRight show that
        // sunken swaps them.
        b.canvas().drawBevel(r, k.width, k.style, a, c);
        EXPECT_EQ(r, k.after) << k.name;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                Pixel want = grey;
                if (k.draws) {
                    // Pixels of the two-wide frame: the top band runs right up to the
                    // diagonal of the top-right corner, the left band down to that of
                    // the bottom-left corner.
                    const int fx = x - 2, fy = y - 1; // frame coordinates, 12 x 9
                    const bool inFrame =
                        fx >= 0 && fx < 12 && fy >= 0 && fy < 9 && (fx < 2 || fx >= 10 || fy < 2 || fy >= 7);
                    if (inFrame) {
                        // In each 2 x 2 corner, the pixels on the diagonal are mixed half and
                        // half, and those before and after it take one colour. In the top-right
                        // corner, (10, 0) is topLeft, (11, 0) and (10, 1) are mixed, and (11, 1)
                        // is bottomRight.
                        const bool trCorner = fx >= 10 && fy < 2, blCorner = fx < 2 && fy >= 7;
                        if ((trCorner && fx - 10 + fy == 1) || (blCorner && fx + fy - 7 == 1))
                            want = halfAndHalf(grey, k.topLeft, k.bottomRight);
                        else if (trCorner)
                            want = fx - 10 + fy < 1 ? k.topLeft : k.bottomRight;
                        else if (blCorner)
                            want = fx + fy - 7 < 1 ? k.topLeft : k.bottomRight;
                        else
                            want = (fy < 2 || fx < 2) ? k.topLeft : k.bottomRight;
                    }
                }
                EXPECT_EQ(b.getPixel(x, y), want) << k.name << " " << x << "," << y;
            }
    }
}

TEST(DrawBevel, WithoutSmoothingEveryPixelTakesOneColour)
{
    ScreenBitmap b(7, 6);
    // Without antialiasing, no pixel is mixed. Raised puts white at the top-left corner and black
    // at the bottom-right.
    b.canvas().antialiasing = false;
    Rect r{0, 0, 7, 6};
    b.canvas().drawBevel(r, 1, bvRaised, white, black);
    EXPECT_EQ(r, (Rect{1, 1, 6, 5}));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool frame = x == 0 || y == 0 || x == 6 || y == 5;
            const Pixel p = b.getPixel(x, y);
            if (!frame)
                EXPECT_EQ(p, TransparentPixel) << x << "," << y;
            else
                EXPECT_TRUE(p == white || p == black) << x << "," << y;
        }
    EXPECT_EQ(b.getPixel(0, 0), white);
    EXPECT_EQ(b.getPixel(6, 5), black);
}

TEST(DrawBevel, StaysInsideTheClip)
{
    ScreenBitmap b(6, 6, makePixel(1, 2, 3));
    b.setClip(Rect{0, 0, 3, 6});
    Rect r{0, 0, 6, 6};
    // Columns 3..5 lie outside the clip and must keep their colour, while the top edge inside the
    // clip is drawn.
    b.canvas().drawBevel(r, 1, bvRaised, white, black);
    for (int y = 0; y < 6; ++y)
        for (int x = 3; x < 6; ++x)
            EXPECT_EQ(b.getPixel(x, y), makePixel(1, 2, 3)) << x << "," << y;
    EXPECT_EQ(b.getPixel(1, 0), white);
    // canvas() must return the same object each time, so settings such as antialiasing persist.
    EXPECT_EQ(&b.canvas(), &b.canvas()) << "one canvas per bitmap";
}

// ---- one-pass rows of slanted edges ----

// The area of a polygon clipped to the unit square at (X, Y), by clipping against the
// four sides in turn and summing the shoelace formula.
double areaInPixel(std::vector<std::pair<double, double>> poly, int X, int Y)
{
    // Each pass keeps the vertices on the inside and adds the crossing point wherever an edge
    // crosses the side. The cut is only computed when the two ends differ, so its division is
    // never by zero. poly is a copy, so the caller's polygon is unchanged.
    const auto clip = [&](auto inside, auto cut) {
        std::vector<std::pair<double, double>> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const auto p = poly[i], q = poly[(i + 1) % poly.size()];
            if (inside(p))
                out.push_back(p);
            if (inside(p) != inside(q))
                out.push_back(cut(p, q));
        }
        poly = out;
    };
    const auto atX = [](double x) {
        return [x](std::pair<double, double> p, std::pair<double, double> q) {
            const double t = (x - p.first) / (q.first - p.first);
            return std::pair{x, p.second + t * (q.second - p.second)};
        };
    };
    const auto atY = [](double y) {
        return [y](std::pair<double, double> p, std::pair<double, double> q) {
            const double t = (y - p.second) / (q.second - p.second);
            return std::pair{p.first + t * (q.first - p.first), y};
        };
    };
    clip([&](auto p) { return p.first >= X; }, atX(X));
    clip([&](auto p) { return p.first <= X + 1; }, atX(X + 1));
    clip([&](auto p) { return p.second >= Y; }, atY(Y));
    clip([&](auto p) { return p.second <= Y + 1; }, atY(Y + 1));
    // The shoelace sum gives twice the signed area; its absolute value is halved.
    double twice = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto p = poly[i], q = poly[(i + 1) % poly.size()];
        twice += p.first * q.second - q.first * p.second;
    }
    return std::abs(twice) / 2;
}

TEST(Coverage, OnePassRowsGiveTheExactArea)
{
    reference::Random random(99);
    for (int round = 0; round < 300; ++round) {
        // A tall quadrilateral, convex, with slanted sides: most rows are one-pass.
        const float top = random.real(0, 3), bottom = random.real(20, 30);
        // The points run clockwise on screen: a top edge near y 0..5, a bottom edge near y 20..30,
        // and left and right sides that both lean.
        const PointF points[4] = {{random.real(2, 10), top},
                                  {random.real(14, 24), top + random.real(0, 2)},
                                  {random.real(14, 30), bottom},
                                  {random.real(0, 12), bottom - random.real(0, 2)}};
        std::vector<std::pair<double, double>> shifted;
        for (const PointF p : points)
            shifted.push_back({p.x + 0.5, p.y + 0.5});
        const detail::FillPolyInfo polygon(points);
        detail::CoverageScanner scanner(polygon, Rect{0, 0, 40, 40});
        std::vector<detail::CoverageSpan> spans;
        int onePassRows = 0;
        for (std::int32_t y = scanner.bounds().top; y < scanner.bounds().bottom; ++y) {
            bool onePass = false;
            // row() fills spans for row y and says whether the row was one-pass. Only one-pass
            // rows are compared here.
            scanner.row(y, spans, onePass);
            if (!onePass)
                continue;
            ++onePassRows;
            // Values of overlapping spans are added, so cover holds each pixel's total in units
            // where a full pixel is 256.
            std::vector<std::uint32_t> cover(40);
            for (const auto& s : spans)
                for (std::int32_t x = s.left; x < s.right; ++x)
                    cover[x] += s.value;
            for (int x = 0; x < 40; ++x) {
                const double exact = 256 * areaInPixel(shifted, x, y);
                // Rounded to a unit; a corner within 1/256 of the row's top or bottom
                // leaves out a sliver of less than a unit.
                ASSERT_NEAR(cover[x], exact, 1.5) << "round " << round << " pixel " << x << "," << y;
            }
        }
        // The shape is tall and slanted enough that more than 10 rows of each round should be
        // one-pass. This keeps the check from passing by checking nothing.
        EXPECT_GT(onePassRows, 10) << round;
    }
}

} // namespace
} // namespace ramkor
