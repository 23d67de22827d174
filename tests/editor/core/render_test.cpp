// SPDX-License-Identifier: GPL-3.0-or-later
// The composed virtual screen: background, picture, shade, outline and anchors, and the
// incremental composition checked against the step-by-step one.
#include "support/editor_test_support.h"

#include "raster/draw/blend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ramkor {
namespace {

using test::Editor;

constexpr Pixel white{255, 255, 255, 255};
constexpr Pixel grey{220, 220, 220, 255};
constexpr Pixel black{0, 0, 0, 255};
constexpr Pixel shade{0, 0, 0, 128};
constexpr Pixel edgeShade{0, 0, 0, 64};
constexpr Pixel yellowHalf{0, 255, 255, 128};
constexpr Pixel yellow{0, 255, 255, 255};

Pixel over(Pixel dest, Pixel src)
{
    transparencyBlend(dest, src);
    return dest;
}

std::unique_ptr<ScreenBitmap> solid(int w, int h, Pixel p)
{
    return std::make_unique<ScreenBitmap>(w, h, p);
}

// Row by row, as the comparisons below walk the screen.
std::vector<Pixel> pixelsOf(const CustomBitmap& s)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            pixels.push_back(s.getPixel(x, y));
    return pixels;
}

// The linear-light mean of two colours at alpha 254: a bevel corner cut by its diagonal.
Pixel bevelCorner(Color a, Color b)
{
    const Pixel pa = pixelFromColor(a), pb = pixelFromColor(b);
    const auto mix = [](std::uint8_t x, std::uint8_t y) {
        return gammaCompress[(gammaExpand[x] + gammaExpand[y] + 1) / 2];
    };
    return Pixel{mix(pa.blue, pb.blue), mix(pa.green, pb.green), mix(pa.red, pb.red), 254};
}

TEST(EditorRendering, BackgroundOfTheDefaultControl)
{
    Editor e;
    const CustomBitmap& s = e.core.virtualScreen();
    const SystemColors& c = e.host.colors;
    struct Case {
        int x, y;
        Pixel p;
    };
    const Case cases[] = {
        {0, 0, pixelFromColor(c.cl3DDkShadow)},
        {1, 1, pixelFromColor(c.clBtnShadow)},
        {319, 239, pixelFromColor(c.clBtnHighlight)},
        {318, 238, pixelFromColor(c.cl3DLight)},
        {100, 0, pixelFromColor(c.cl3DDkShadow)},
        {0, 100, pixelFromColor(c.cl3DDkShadow)},
        {100, 239, pixelFromColor(c.clBtnHighlight)},
        {319, 100, pixelFromColor(c.clBtnHighlight)},
        {100, 1, pixelFromColor(c.clBtnShadow)},
        {318, 100, pixelFromColor(c.cl3DLight)},
        {2, 2, white},
        {9, 9, white},
        {10, 2, grey},
        {2, 10, grey},
        {10, 10, white},
        {317, 237, white}, // cell (39, 29), cut at the work area
        {317, 2, grey},    // cell (39, 0)
    };
    for (const Case& k : cases)
        EXPECT_EQ(s.getPixel(k.x, k.y), k.p) << k.x << ',' << k.y;
    // The corners where two bevel sides meet; placed on the empty screen they keep alpha 254.
    EXPECT_EQ(e.core.background().getPixel(319, 0), bevelCorner(c.cl3DDkShadow, c.clBtnHighlight));
    EXPECT_EQ(e.core.background().getPixel(0, 239), bevelCorner(c.cl3DDkShadow, c.clBtnHighlight));
    EXPECT_EQ(e.core.background().getPixel(318, 1), bevelCorner(c.clBtnShadow, c.cl3DLight));
    EXPECT_EQ(e.core.background().getPixel(1, 238), bevelCorner(c.clBtnShadow, c.cl3DLight));
    EXPECT_EQ(s.getPixel(319, 0), bevelCorner(c.cl3DDkShadow, c.clBtnHighlight));
}

TEST(EditorRendering, MarginWithBorderSizeFive)
{
    Editor e;
    e.core.setBorderSize(5);
    const CustomBitmap& s = e.core.virtualScreen();
    const SystemColors& c = e.host.colors;
    EXPECT_EQ(e.core.computeWorkArea(), (Rect{5, 5, 315, 235}));
    EXPECT_EQ(s.getPixel(0, 0), (Pixel{245, 245, 245, 255})); // the gradient's first row
    for (const int x : {0, 1, 2, 100, 317, 318, 319})
        EXPECT_EQ(s.getPixel(x, 2), s.getPixel(0, 2)) << x; // colour by row only
    for (const int y : {3, 100, 236})
        for (const int x : {0, 2, 317, 319})
            EXPECT_EQ(s.getPixel(x, y), s.getPixel(0, y)) << x << ',' << y;
    // Darker further down, never darker than the bottom colour.
    EXPECT_LT(s.getPixel(0, 239).red, s.getPixel(0, 0).red);
    EXPECT_GE(s.getPixel(0, 239).blue, 203);
    EXPECT_EQ(s.getPixel(3, 3), pixelFromColor(c.cl3DDkShadow));
    EXPECT_EQ(s.getPixel(4, 4), pixelFromColor(c.clBtnShadow));
    EXPECT_EQ(s.getPixel(316, 236), pixelFromColor(c.clBtnHighlight));
    EXPECT_EQ(s.getPixel(315, 235), pixelFromColor(c.cl3DLight));
    EXPECT_EQ(s.getPixel(5, 5), white);
    EXPECT_EQ(s.getPixel(13, 5), grey);
}

TEST(EditorRendering, TallPictureWithAFrame)
{
    // 3000 x 4000 shows as 177 x 236 at control (2, 2).
    Editor e;
    const auto picture = test::makePicture(300, 400);
    e.core.setBitmap(*picture);
    ASSERT_EQ(e.core.resampledBitmap().width(), 177);
    e.core.setCropArea(Rect{10, 20, 110, 100});
    e.core.composeVirtualScreen();
    const CustomBitmap& s = e.core.virtualScreen();
    const CustomBitmap& d = e.core.resampledBitmap();
    const auto at = [&](int x, int y) { return s.getPixel(x + 2, y + 2); };
    // Dots of the outline and the gaps between them, away from the anchors.
    EXPECT_EQ(at(16, 20), white);
    EXPECT_EQ(at(18, 20), white);
    EXPECT_EQ(at(17, 20), over(d.getPixel(17, 20), edgeShade));
    // Each side starts with a dot at its first corner: the bottom runs leftward from 109, the
    // left side upward from 99, the right side downward from 20.
    EXPECT_EQ(at(31, 99), white);
    EXPECT_EQ(at(30, 99), over(d.getPixel(30, 99), edgeShade));
    EXPECT_EQ(at(10, 41), white);
    EXPECT_EQ(at(10, 40), over(d.getPixel(10, 40), edgeShade));
    EXPECT_EQ(at(109, 40), white);
    EXPECT_EQ(at(109, 41), over(d.getPixel(109, 41), edgeShade));
    // Inside untouched, outside shaded.
    EXPECT_EQ(at(50, 50), d.getPixel(50, 50));
    EXPECT_EQ(at(50, 10), over(d.getPixel(50, 10), shade));
    EXPECT_EQ(at(150, 150), over(d.getPixel(150, 150), shade));
    // The uncovered checkerboard is shaded too: white 169, grey 146.
    EXPECT_EQ(s.getPixel(200, 150), (Pixel{169, 169, 169, 255}));
    EXPECT_EQ(s.getPixel(206, 150), (Pixel{146, 146, 146, 255}));
    // The north-west anchor: display (5, 15) to (15, 25).
    for (const Point p : {Point{5, 15}, Point{15, 15}, Point{5, 25}, Point{15, 25}, Point{10, 15}, Point{5, 20}})
        EXPECT_EQ(at(p.x, p.y), black) << p.x << ',' << p.y;
    for (const Point p : {Point{6, 16}, Point{14, 24}, Point{10, 20}, Point{12, 18}})
        EXPECT_EQ(at(p.x, p.y), over(d.getPixel(p.x, p.y), yellowHalf)) << p.x << ',' << p.y;
    EXPECT_EQ(at(4, 20), over(d.getPixel(4, 20), shade));
    EXPECT_EQ(at(16, 20), white);
    // The south-east anchor is centred on the last pixel (109, 99), the south one on (60, 99).
    EXPECT_EQ(at(104, 94), black);
    EXPECT_EQ(at(114, 104), black);
    EXPECT_EQ(at(109, 99), over(d.getPixel(109, 99), yellowHalf));
    EXPECT_EQ(at(55, 94), black);
    EXPECT_EQ(at(60, 99), over(d.getPixel(60, 99), yellowHalf));
}

// The checkerboard beside a tall picture is shaded evenly on every row, whatever colours
// the picture's rows start with: white cells show 169, grey ones 146. Left columns of
// near-white and near-grey (one off in blue) once left whole runs of it unshaded.
TEST(EditorRendering, CheckerboardBesideThePictureIsShadedOnEveryRow)
{
    const Pixel firstColumns[] = {Pixel{254, 255, 255, 255}, Pixel{221, 220, 220, 255}, Pixel{255, 255, 255, 255},
                                  Pixel{37, 90, 201, 255}};
    for (const Pixel first : firstColumns) {
        SCOPED_TRACE(testing::Message() << int{first.blue} << ' ' << int{first.green} << ' ' << int{first.red});
        Editor e(test::mainWidth, test::mainHeight);
        auto picture = test::makePicture(300, 400); // shown at 340 x 454
        for (int y = 0; y < 400; ++y)
            picture->setPixel(0, y, first);
        e.core.setBitmap(*picture);
        ASSERT_EQ(e.core.resampledBitmap().width(), 340);
        // A frame on the picture, so that every checkerboard pixel lies outside it.
        e.core.setCropArea(Rect{20, 30, 120, 160});
        for (const bool plain : {false, true}) {
            plain ? e.core.composeVirtualScreenPlain() : e.core.composeVirtualScreen();
            const CustomBitmap& s = e.core.virtualScreen();
            int wrong = 0;
            for (int y = 0; y < 454; ++y)
                for (int x = 340; x < 442; ++x) {
                    const bool whiteCell = ((x / 8) + (y / 8)) % 2 == 0;
                    const Pixel expected = whiteCell ? Pixel{169, 169, 169, 255} : Pixel{146, 146, 146, 255};
                    if (!(s.getPixel(x + 2, y + 2) == expected) && wrong++ < 3)
                        ADD_FAILURE() << (plain ? "plain" : "incremental") << " composition at display " << x << ','
                                      << y;
                }
            EXPECT_EQ(wrong, 0) << (plain ? "plain" : "incremental");
        }
    }
}

TEST(EditorRendering, ShadeAndGapsOnAWhitePicture)
{
    Editor e(test::mainWidth, test::mainHeight);
    e.core.setBitmap(*solid(80, 60, white));
    e.core.setCropArea(Rect{100, 50, 300, 250});
    e.core.composeVirtualScreen();
    const CustomBitmap& s = e.core.virtualScreen();
    const auto at = [&](int x, int y) { return s.getPixel(x + 2, y + 2); };
    EXPECT_EQ(at(20, 20), (Pixel{169, 169, 169, 255}));
    EXPECT_EQ(at(131, 50), (Pixel{215, 215, 215, 255}));
    EXPECT_EQ(at(130, 50), white);
    EXPECT_EQ(at(150, 150), white);
    // The frame's corner pixels keep alpha 96 of shade before the anchors cover them; the
    // anchor interior over white: blue 169, green and red 255.
    EXPECT_EQ(at(100, 50), (Pixel{169, 255, 255, 255}));
    // Over grey checkerboard cells below the picture (display height 331).
    EXPECT_EQ(at(8, 400), (Pixel{146, 146, 146, 255}));
}

TEST(EditorRendering, AnchorsAreCutAtTheWorkArea)
{
    Editor e;
    e.core.setBitmap(*solid(80, 60, white));
    e.core.setCropArea(Rect{0, 0, 100, 100});
    e.core.composeVirtualScreen();
    const CustomBitmap& s = e.core.virtualScreen();
    const SystemColors& c = e.host.colors;
    EXPECT_EQ(s.getPixel(1, 1), pixelFromColor(c.clBtnShadow)); // the bevel is never covered
    EXPECT_EQ(s.getPixel(0, 5), pixelFromColor(c.cl3DDkShadow));
    // The frame's corner dot lies under the anchor interior, whose visible part is 6 x 6.
    EXPECT_EQ(s.getPixel(2, 2), (Pixel{169, 255, 255, 255}));
    EXPECT_EQ(s.getPixel(3, 3), (Pixel{169, 255, 255, 255}));
    EXPECT_EQ(s.getPixel(7, 2), black);
    EXPECT_EQ(s.getPixel(2, 7), black);
    EXPECT_EQ(s.getPixel(7, 7), black);
    EXPECT_EQ(s.getPixel(8, 3), white); // the outline continues
}

TEST(EditorRendering, TheDraggedAnchorIsOpaque)
{
    struct Case {
        const char* what;
        Point hover, to;
        Point lit;     // display point that turns opaque yellow
        Point halfLit; // and one that stays half-transparent
    };
    const Case cases[] = {
        {"south", {150, 183}, {150, 250}, {150, 249}, {100, 50}},
        {"north: the frame upside down", {150, 50}, {150, 20}, {150, 20}, {150, 182}},
        {"east", {200, 116}, {260, 116}, {259, 116}, {100, 50}},
        {"south-east", {200, 183}, {260, 250}, {259, 249}, {100, 50}},
        {"north-west", {100, 50}, {60, 10}, {60, 10}, {199, 182}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(test::mainWidth, test::mainHeight);
        e.core.setBitmap(*solid(800, 600, white));
        e.core.setKeepAspectRatio(false);
        e.core.setCropArea(Rect{100, 50, 200, 183});
        e.core.mouseMove(0, c.hover.x + 2, c.hover.y + 2);
        e.core.mouseDown(mbLeft, ssLeft, c.hover.x + 2, c.hover.y + 2);
        e.core.mouseMove(ssLeft, c.to.x + 2, c.to.y + 2);
        const CustomBitmap& s = e.core.virtualScreen();
        EXPECT_EQ(s.getPixel(c.lit.x + 2, c.lit.y + 2), yellow);
        EXPECT_EQ(s.getPixel(c.halfLit.x + 2, c.halfLit.y + 2), (Pixel{169, 255, 255, 255}));
        e.core.mouseUp(mbLeft, 0, c.to.x + 2, c.to.y + 2);
        EXPECT_EQ(s.getPixel(c.lit.x + 2, c.lit.y + 2), (Pixel{169, 255, 255, 255}));
    }
}

TEST(EditorRendering, MovingOrDrawingLightsNoAnchor)
{
    for (const bool moving : {true, false}) {
        Editor e(test::mainWidth, test::mainHeight);
        e.core.setBitmap(*solid(800, 600, white));
        e.core.setKeepAspectRatio(false);
        e.core.setCropArea(Rect{100, 50, 200, 183});
        const Point from = moving ? Point{150, 100} : Point{300, 250};
        e.core.mouseMove(0, from.x + 2, from.y + 2);
        e.core.mouseDown(mbLeft, ssLeft, from.x + 2, from.y + 2);
        e.core.mouseMove(ssLeft, from.x + 22, from.y + 32);
        const CustomBitmap& s = e.core.virtualScreen();
        // Moving: drawn displaced by (20, 30); drawing: the frame (300, 250, 320, 280).
        const Point se = moving ? Point{219, 212} : Point{319, 279};
        const Point nw = moving ? Point{120, 80} : Point{300, 250};
        EXPECT_EQ(s.getPixel(se.x + 2, se.y + 2), (Pixel{169, 255, 255, 255}));
        EXPECT_EQ(s.getPixel(nw.x + 2, nw.y + 2), (Pixel{169, 255, 255, 255}));
        EXPECT_EQ(s.getPixel(nw.x + 2 - 5, nw.y + 2 - 5), black);
    }
}

TEST(EditorRendering, EmptyAndTransparentPictures)
{
    Editor e;
    const std::vector<Pixel> before = [&] {
        std::vector<Pixel> v;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                v.push_back(e.core.virtualScreen().getPixel(x, y));
        return v;
    }();
    e.core.setBitmap(*solid(50, 50, Pixel{10, 20, 30, 0}));
    EXPECT_TRUE(e.core.empty());
    EXPECT_EQ(e.core.cropArea(), Rect{}); // no default frame for an empty picture
    for (int y = 2; y < 238; y += 7)
        for (int x = 2; x < 318; x += 5)
            ASSERT_EQ(e.core.virtualScreen().getPixel(x, y), before[static_cast<std::size_t>(y * 320 + x)]);

    // Transparent pixels show the checkerboard through, shaded outside the frame.
    auto picture = solid(316, 236, white);
    for (int y = 0; y < 236; ++y)
        for (int x = 0; x < 100; ++x)
            picture->setPixel(x, y, Pixel{0, 0, 0, 0});
    e.core.setBitmap(*picture);
    e.core.setCropArea(Rect{50, 50, 300, 200});
    e.core.composeVirtualScreen();
    const CustomBitmap& s = e.core.virtualScreen();
    EXPECT_EQ(s.getPixel(2 + 60, 2 + 60), white);                        // cell (7, 7)
    EXPECT_EQ(s.getPixel(2 + 68, 2 + 60), grey);                         // cell (8, 7)
    EXPECT_EQ(s.getPixel(2 + 8, 2 + 0), (Pixel{146, 146, 146, 255}));    // grey, shaded
    EXPECT_EQ(s.getPixel(2 + 150, 2 + 10), (Pixel{169, 169, 169, 255})); // picture, shaded
}

// The incremental composition gives the step-by-step one's pixels, bevel corners included.
TEST(EditorRendering, IncrementalCompositionMatchesThePlainOne)
{
    std::mt19937 random(20261215);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 12; ++round) {
        Editor e(pick(40, 260), pick(40, 200));
        e.core.setAnchorSize(static_cast<std::uint8_t>(2 * pick(1, 4) + 1));
        if (pick(0, 2) == 0)
            e.core.setBorderSize(static_cast<std::uint8_t>(pick(2, 10)));
        auto picture = test::makePicture(pick(1, 120), pick(1, 120), static_cast<std::uint8_t>(pick(0, 1) ? 255 : 140));
        e.core.setBitmap(*picture);
        const Rect area = e.core.computeWorkArea();
        for (int step = 0; step < 40; ++step) {
            const int kind = pick(0, 5);
            const int x = pick(-20, area.right + 20), y = pick(-20, area.bottom + 20);
            if (kind == 0)
                e.core.mouseMove(0, x, y);
            else if (kind == 1)
                e.core.mouseDown(mbLeft, ssLeft, x, y);
            else if (kind == 2)
                e.core.mouseMove(ssLeft, x, y);
            else if (kind == 3)
                e.core.mouseUp(mbLeft, 0, x, y);
            else if (kind == 4)
                e.core.setCropArea(Rect{pick(-30, area.width() + 30), pick(-30, area.height() + 30),
                                        pick(-30, area.width() + 30), pick(-30, area.height() + 30)});
            else
                e.core.setAnchorSize(static_cast<std::uint8_t>(2 * pick(1, 4) + 1));
            e.core.composeVirtualScreen();
            if (step % 3 != 2)
                continue;
            const CustomBitmap& s = e.core.virtualScreen();
            const std::vector<Pixel> fast = pixelsOf(s);
            e.core.composeVirtualScreenPlain();
            std::size_t i = 0;
            for (int py = 0; py < s.height(); ++py)
                for (int px = 0; px < s.width(); ++px, ++i)
                    ASSERT_EQ(fast[i], s.getPixel(px, py))
                        << "round " << round << " step " << step << " at " << px << ',' << py << " frame "
                        << e.core.cropArea().left << ',' << e.core.cropArea().top << ',' << e.core.cropArea().right
                        << ',' << e.core.cropArea().bottom;
        }
    }
}

// The same across everything that rebuilds what the incremental composition keeps: sizes,
// borders, new and turned pictures, an emptied editor, ratios and minimums. The bevel
// corners blend with what the screen held, so a second composition may shade them anew;
// the background tests cover them.
TEST(EditorRendering, IncrementalCompositionFollowsSizeAndPictureChanges)
{
    std::mt19937 random(4711);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const char* ratios[] = {"3:4", "16:9", "1:1", "5:7", "2:1"};
    for (int round = 0; round < 30; ++round) {
        Editor e(pick(30, 200), pick(30, 200));
        for (int step = 0; step < 40; ++step) {
            const Rect area = e.core.computeWorkArea();
            const int x = pick(-10, area.right + 10), y = pick(-10, area.bottom + 10);
            switch (pick(0, 13)) {
            case 0:
                e.core.resize(pick(20, 220), pick(20, 220));
                break;
            case 1:
                e.core.setBorderSize(static_cast<std::uint8_t>(pick(2, 10)));
                break;
            case 2: {
                const bool clear = pick(0, 4) == 0;
                const auto picture = test::makePicture(pick(1, 150), pick(1, 150), clear ? 0 : 255);
                e.core.setBitmap(*picture);
                break;
            }
            case 3:
                e.core.rotateLeft();
                break;
            case 4:
                e.core.rotateRight();
                break;
            case 5:
                e.core.setAspectRatio(ratios[pick(0, 4)]);
                break;
            case 6:
                e.core.setKeepAspectRatio(pick(0, 1) == 1);
                break;
            case 7:
                e.core.setAnchorSize(static_cast<std::uint8_t>(2 * pick(1, 4) + 1));
                break;
            case 8:
                e.core.setMinWidth(pick(0, 60));
                break;
            case 9:
                e.core.mouseMove(0, x, y);
                break;
            case 10:
                e.core.mouseDown(mbLeft, ssLeft, x, y);
                break;
            case 11:
            case 12:
                e.core.mouseMove(ssLeft, x, y);
                break;
            default:
                e.core.mouseUp(mbLeft, 0, x, y);
                break;
            }
            // Hovering and pressing do not compose; what they change shows at the next one.
            e.core.composeVirtualScreen();
            const CustomBitmap& s = e.core.virtualScreen();
            const std::vector<Pixel> fast = pixelsOf(s);
            e.core.composeVirtualScreenPlain();
            std::size_t i = 0;
            for (int py = 0; py < s.height(); ++py)
                for (int px = 0; px < s.width(); ++px, ++i)
                    if (e.core.background().getPixel(px, py).alpha == 255) {
                        ASSERT_EQ(fast[i], s.getPixel(px, py))
                            << "round " << round << " step " << step << " at " << px << ',' << py;
                    }
        }
    }
}

} // namespace
} // namespace ramkor
