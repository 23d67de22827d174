// SPDX-License-Identifier: GPL-3.0-or-later
// The editor composed at a device pixel ratio above 1: checked pixel by pixel against a
// reference built straight from the rules (the display copy shrunk or enlarged from the
// full picture to the device size, every other pixel the logical one it falls into), the
// incremental composition against the step-by-step one, and ratio 1 as before.
#include "support/editor_test_support.h"

#include "raster/core/errors.h"
#include "raster/draw/blend.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace ramkor {
namespace {

using test::Editor;

constexpr Pixel white{255, 255, 255, 255};
constexpr Pixel black{0, 0, 0, 255};

std::int32_t edge(std::int32_t x, double ratio)
{
    return static_cast<std::int32_t>(std::ceil(static_cast<long double>(x) * ratio - 1e-6L));
}

// The last logical pixel whose device edge lies at or before device pixel `at`.
std::int32_t lastAtOrBefore(std::int32_t at, double ratio)
{
    std::int32_t x = std::max(0, static_cast<std::int32_t>(at / ratio) - 2);
    while (edge(x + 1, ratio) <= at)
        ++x;
    return x;
}

// The logical pixel that device pixel `at` shows: scaled from 0, or inside the work area
// [a0, a1) from the work area's corner.
std::int32_t logicalOf(std::int32_t at, std::int32_t a0, std::int32_t a1, double ratio)
{
    const std::int32_t d0 = edge(a0, ratio);
    if (at >= d0 && at < edge(a1, ratio))
        return a0 + lastAtOrBefore(at - d0, ratio);
    return lastAtOrBefore(at, ratio);
}

// The shade layer over the work area by the composition's steps, with no anchor lit.
std::unique_ptr<ScreenBitmap> frameLayer(const CropEditorCore& c)
{
    const Rect a = c.computeWorkArea();
    auto layer = std::make_unique<ScreenBitmap>(a.width(), a.height(), Pixel{0, 0, 0, 128});
    const Rect f = c.cropArea();
    const std::int32_t l = f.left + c.moveOffset().x, r = f.right + c.moveOffset().x;
    const std::int32_t t = f.top + c.moveOffset().y, b = f.bottom + c.moveOffset().y;
    layer->eraseBoxSmooth(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r - 1),
                          static_cast<float>(b - 1), 255);
    const std::array<Point, 5> outline{Point{l, t}, Point{r - 1, t}, Point{r - 1, b - 1}, Point{l, b - 1}, Point{l, t}};
    layer->drawDashedPolyline(outline, white, Pixel{0, 0, 0, 0}, 1, false);
    const std::int32_t h = c.anchorHalfSize();
    const std::int32_t mx = (f.right - f.left) / 2, my = (f.bottom - f.top) / 2;
    const Point centres[] = {{l, t},         {l, t + my},     {l, b - 1}, {l + mx, b - 1},
                             {r - 1, b - 1}, {r - 1, t + my}, {r - 1, t}, {l + mx, t}};
    for (const Point p : centres)
        layer->drawBox(p.x - h, p.y - h, p.x + h + 1, p.y + h + 1, black, Pixel{0, 255, 255, 128}, dmSet);
    return layer;
}

// Compares the editor's device screen with the reference; the bevel corners, which
// blend with what the screen held, are left out.
void expectReferenceScreen(const CropEditorCore& c, const CustomBitmap& picture)
{
    const double ratio = c.devicePixelRatio();
    const Rect display = c.displayRect();
    const auto copy = picture.resample(edge(display.width(), ratio), edge(display.height(), ratio), rmFineResample);
    ASSERT_TRUE(test::sameBlock(c.resampledBitmap(), *copy)) << "the display copy";
    const auto layer = frameLayer(c);
    const Rect a = c.computeWorkArea();
    const CustomBitmap& background = c.background();
    const CustomBitmap& s = c.screen();
    ASSERT_EQ(s.width(), edge(c.virtualScreen().width(), ratio));
    ASSERT_EQ(s.height(), edge(c.virtualScreen().height(), ratio));
    const Rect area{edge(a.left, ratio), edge(a.top, ratio), edge(a.right, ratio), edge(a.bottom, ratio)};
    int wrong = 0;
    for (std::int32_t y = 0; y < s.height(); ++y) {
        const std::int32_t ly = logicalOf(y, a.top, a.bottom, ratio);
        for (std::int32_t x = 0; x < s.width(); ++x) {
            const std::int32_t lx = logicalOf(x, a.left, a.right, ratio);
            Pixel expected = background.getPixel(lx, ly);
            if (expected.alpha != 255)
                continue;
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                const std::int32_t cx = x - area.left, cy = y - area.top;
                if (cx < copy->width() && cy < copy->height())
                    transparencyBlend(expected, copy->getPixel(cx, cy));
                transparencyBlend(expected, layer->getPixel(lx - a.left, ly - a.top));
            }
            if (!(s.getPixel(x, y) == expected) && wrong++ < 3)
                ADD_FAILURE() << "device pixel " << x << ',' << y << " (logical " << lx << ',' << ly << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct Case {
    const char* what;
    double ratio;
    std::int32_t width, height, border;
    std::int32_t pictureWidth, pictureHeight;
    bool transparentPart;
    bool lock;
    // The frame from the display size (w, h); none: the default frame.
    Rect (*frame)(std::int32_t w, std::int32_t h);
};

const Case cases[] = {
    {"shrunk, frame inside", 2, 320, 240, 2, 800, 600, false, false,
     [](std::int32_t, std::int32_t) {
         return Rect{10, 20, 110, 100};
     }},
    {"enlarged, frame on the display's edges", 1.5, 446, 458, 2, 60, 40, false, false,
     [](std::int32_t w, std::int32_t h) {
         return Rect{0, 0, w, h};
     }},
    {"tall with transparent columns, the lock's default frame", 1.5, 320, 240, 2, 300, 400, true, true, nullptr},
    {"margin, frame at the bottom-right edge", 2, 200, 150, 5, 50, 50, true, false,
     [](std::int32_t w, std::int32_t h) {
         return Rect{w - 40, h - 30, w, h};
     }},
    {"ratio whose border falls between device pixels", 1.25, 320, 240, 2, 640, 480, false, false,
     [](std::int32_t, std::int32_t) {
         return Rect{31, 7, 200, 151};
     }},
    {"wider border, shrunk one way and enlarged the other", 1.75, 260, 200, 3, 900, 100, false, true, nullptr},
};

std::unique_ptr<ScreenBitmap> pictureFor(const Case& k)
{
    auto picture = test::makePicture(k.pictureWidth, k.pictureHeight);
    if (k.transparentPart)
        for (std::int32_t y = 0; y < k.pictureHeight; ++y)
            for (std::int32_t x = 0; x < k.pictureWidth / 3; ++x)
                picture->setPixel(x, y, Pixel{0, 0, 0, 0});
    return picture;
}

TEST(DeviceResolution, CompositionMatchesTheReference)
{
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Editor e(k.width, k.height);
        e.core.setBorderSize(static_cast<std::uint8_t>(k.border));
        e.core.setKeepAspectRatio(k.lock);
        e.core.setDevicePixelRatio(k.ratio);
        const auto picture = pictureFor(k);
        e.core.setBitmap(*picture);
        if (k.frame)
            e.core.setCropArea(k.frame(e.core.displayRect().width(), e.core.displayRect().height()));
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(plain ? "step by step" : "incremental");
            plain ? e.core.composeVirtualScreenPlain() : e.core.composeVirtualScreen();
            expectReferenceScreen(e.core, *picture);
        }
    }
}

// A picture set before the ratio changes gets the same screen as one set after.
TEST(DeviceResolution, RatioChangedWithAPictureHeld)
{
    Editor e(test::mainWidth, test::mainHeight);
    const auto picture = test::makePicture(700, 500);
    e.core.setBitmap(*picture);
    e.core.setCropArea(Rect{40, 30, 300, 200});
    for (const double ratio : {2.0, 1.5, 3.0}) {
        SCOPED_TRACE(ratio);
        e.core.setDevicePixelRatio(ratio);
        expectReferenceScreen(e.core, *picture);
    }
}

// Drags, moves, resizes, turns and ratio changes: the incremental composition gives the
// step-by-step one's pixels at every ratio.
TEST(DeviceResolution, IncrementalCompositionMatchesThePlainOne)
{
    std::mt19937 random(2112);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const double ratios[] = {1.5, 2, 1.25, 3};
    for (int round = 0; round < 8; ++round) {
        Editor e(pick(60, 240), pick(60, 200));
        e.core.setDevicePixelRatio(ratios[round % 4]);
        e.core.setKeepAspectRatio(pick(0, 1) == 1);
        const auto picture = test::makePicture(pick(5, 300), pick(5, 300), pick(0, 1) ? 255 : 140);
        e.core.setBitmap(*picture);
        for (int step = 0; step < 30; ++step) {
            const Rect area = e.core.computeWorkArea();
            const int x = pick(-10, area.right + 10), y = pick(-10, area.bottom + 10);
            switch (pick(0, 9)) {
            case 0:
                e.core.resize(pick(40, 240), pick(40, 200));
                break;
            case 1:
                e.core.rotateLeft();
                break;
            case 2:
                e.core.setDevicePixelRatio(ratios[pick(0, 3)]);
                break;
            case 3:
                e.core.setAnchorSize(static_cast<std::uint8_t>(2 * pick(1, 4) + 1));
                break;
            case 4:
                e.core.mouseMove(0, x, y);
                break;
            case 5:
                e.core.mouseDown(mbLeft, ssLeft, x, y);
                break;
            case 6:
                e.core.mouseUp(mbLeft, 0, x, y);
                break;
            default:
                e.core.mouseMove(ssLeft, x, y);
                break;
            }
            e.core.composeVirtualScreen();
            const CustomBitmap& s = e.core.screen();
            std::vector<Pixel> fast;
            for (int py = 0; py < s.height(); ++py)
                for (int px = 0; px < s.width(); ++px)
                    fast.push_back(s.getPixel(px, py));
            e.core.composeVirtualScreenPlain();
            std::size_t i = 0;
            for (int py = 0; py < s.height(); ++py)
                for (int px = 0; px < s.width(); ++px, ++i)
                    if (s.getPixel(px, py).alpha == 255) { // the bevel corners blend anew each time
                        ASSERT_EQ(fast[i], s.getPixel(px, py))
                            << "round " << round << " step " << step << " at " << px << ',' << py;
                    }
        }
    }
}

// Back at ratio 1 everything is as if the ratio had never changed, and the host is shown
// the virtual screen itself.
TEST(DeviceResolution, RatioOneComposesAsBefore)
{
    Editor plain(test::mainWidth, test::mainHeight);
    Editor changed(test::mainWidth, test::mainHeight);
    const auto picture = test::makePicture(640, 480);
    for (Editor* e : {&plain, &changed}) {
        e->core.setBitmap(*picture);
        e->core.setCropArea(Rect{20, 30, 220, 300});
    }
    changed.core.setDevicePixelRatio(2);
    changed.core.mouseMove(0, 222, 302);
    changed.core.mouseDown(mbLeft, ssLeft, 222, 302);
    changed.core.mouseMove(ssLeft, 260, 340);
    changed.core.setDevicePixelRatio(1);
    plain.core.mouseMove(0, 222, 302);
    plain.core.mouseDown(mbLeft, ssLeft, 222, 302);
    plain.core.mouseMove(ssLeft, 260, 340);
    test::expectSameState(plain.core, changed.core);
    EXPECT_EQ(&changed.core.screen(), &changed.core.virtualScreen());
    EXPECT_EQ(&plain.core.screen(), &plain.core.virtualScreen());
}

// The logical state does not depend on the ratio: the same steps give the same frame,
// part of the picture and display size at every ratio.
TEST(DeviceResolution, FrameAndPartStayLogical)
{
    const auto picture = test::makePicture(900, 700);
    Editor reference(test::mainWidth, test::mainHeight);
    for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        Editor e(test::mainWidth, test::mainHeight);
        e.core.setDevicePixelRatio(ratio);
        for (Editor* x : {&reference, &e}) {
            x->core.setBitmap(*picture);
            x->core.setKeepAspectRatio(false);
            x->core.mouseDown(mbLeft, ssLeft, 50, 60);
            x->core.mouseMove(ssLeft, 300, 200);
            x->core.mouseUp(mbLeft, 0, 300, 200);
            x->core.keyDown(FrameKey::right, ssShift);
            x->core.rotateRight();
        }
        EXPECT_EQ(e.core.cropArea(), reference.core.cropArea());
        EXPECT_EQ(e.core.displayRect(), reference.core.displayRect());
        EXPECT_EQ(e.core.cropRect(), reference.core.cropRect());
        EXPECT_EQ(e.core.resampledBitmap().width(), edge(reference.core.displayRect().width(), ratio));
    }
}

// A new ratio makes the display copy anew, once; the same ratio, drags and compositions
// leave it as it is.
TEST(DeviceResolution, ChangeOfRatioMakesTheDisplayCopyOnce)
{
    Editor e(test::mainWidth, test::mainHeight);
    e.hold(800, 600);
    const Rect frame{10, 10, 200, 150};
    e.core.setCropArea(frame);
    const CustomBitmap* before = &e.core.resampledBitmap();
    e.host.clear();
    e.core.setDevicePixelRatio(2);
    const CustomBitmap* atTwo = &e.core.resampledBitmap();
    EXPECT_NE(atTwo, before);
    EXPECT_EQ(atTwo->width(), 2 * e.core.displayRect().width());
    EXPECT_GE(e.host.invalidates, 1);
    EXPECT_EQ(e.core.cropArea(), frame);
    e.core.setDevicePixelRatio(2);
    e.core.mouseDown(mbLeft, ssLeft, 100, 100);
    e.core.mouseMove(ssLeft, 120, 130);
    e.core.mouseUp(mbLeft, 0, 120, 130);
    e.core.composeVirtualScreen();
    EXPECT_EQ(&e.core.resampledBitmap(), atTwo);
    // Without a picture there is no copy to make, and the screen follows the ratio.
    Editor empty;
    empty.core.setDevicePixelRatio(1.5);
    EXPECT_EQ(empty.core.resampledBitmap().width(), 0);
    EXPECT_EQ(empty.core.screen().width(), edge(CropEditorCore::defaultWidth, 1.5));
}

TEST(DeviceResolution, RatiosOutsideTheRangeAreRefused)
{
    Editor e;
    e.core.setDevicePixelRatio(2);
    for (const double bad :
         {0.5, 0.0, -1.0, 8.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(e.core.setDevicePixelRatio(bad), RangeError);
        EXPECT_EQ(e.core.devicePixelRatio(), 2);
    }
}

} // namespace
} // namespace ramkor
