// SPDX-License-Identifier: GPL-3.0-or-later
// Work area, display size, virtual-screen size, resizing and carrying the frame.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

namespace ramkor {
namespace {

using test::Editor;

TEST(EditorFitting, DisplaySizeOfAPictureInTheWorkArea)
{
    struct Case {
        int controlW, controlH, pictureW, pictureH, displayW, displayH;
    };
    const Case cases[] = {
        {320, 240, 4000, 3000, 314, 236}, // h = 237 > 236: height-limited, 314.67 truncated
        {320, 240, 3000, 4000, 177, 236},
        {320, 240, 316, 236, 316, 236}, // fitted height equal to the work area keeps the width
        {320, 240, 632, 472, 316, 236},
        {320, 240, 1000, 10, 316, 3},
        {446, 458, 800, 600, 442, 331}, // 331.5 truncated
        {446, 458, 600, 800, 340, 454}, // 589 > 454, so 454 * 600 / 800 = 340.5 truncated
        {446, 458, 100, 75, 442, 331},
        {446, 458, 75, 100, 340, 454},
        {640, 480, 4000, 3000, 634, 476},
        // Far longer than wide: still one pixel across.
        {320, 240, 100000, 1, 316, 1},
        {320, 240, 1, 100000, 1, 236},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.controlW << 'x' << c.controlH << ' ' << c.pictureW << 'x' << c.pictureH);
        Editor e(c.controlW, c.controlH);
        const ScreenBitmap picture(c.pictureW, c.pictureH);
        EXPECT_EQ(e.core.computeDisplayRect(picture), (Rect{0, 0, c.displayW, c.displayH}));
    }
}

TEST(EditorFitting, WorkAreaAndVirtualScreenSize)
{
    struct Case {
        int controlW, controlH, border, minW, minH;
        Rect screen; // (0, 0, width, height)
        Rect work;
    };
    const Case cases[] = {
        {320, 240, 2, 0, 0, {0, 0, 320, 240}, {2, 2, 318, 238}},
        {320, 240, 5, 0, 0, {0, 0, 320, 240}, {5, 5, 315, 235}},
        // Smaller than 2 x border + half anchor + minimum: the screen keeps that size.
        {50, 40, 2, 100, 80, {0, 0, 109, 89}, {2, 2, 107, 87}},
        {5, 5, 2, 0, 0, {0, 0, 9, 9}, {2, 2, 7, 7}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.core.setKeepAspectRatio(false);
        e.core.setMinWidth(c.minW);
        e.core.setMinHeight(c.minH);
        e.core.setBorderSize(static_cast<std::uint8_t>(c.border));
        e.core.resize(c.controlW, c.controlH);
        EXPECT_EQ(e.core.virtualScreen().width(), c.screen.right);
        EXPECT_EQ(e.core.virtualScreen().height(), c.screen.bottom);
        EXPECT_EQ(e.core.background().width(), c.screen.right);
        EXPECT_EQ(e.core.computeWorkArea(), c.work);
        EXPECT_EQ(e.core.width(), c.controlW);
    }
}

TEST(EditorFitting, CarryingTheFrameToANewDisplaySize)
{
    struct Case {
        int pw, ph, ow, oh, nw, nh;
        Rect before, after;
    };
    const Case cases[] = {
        // Picture frame (127, 254, 1401, 1271), shown at 634 x 476.
        {4000, 3000, 314, 236, 634, 476, {10, 20, 110, 100}, {20, 40, 222, 202}},
        // Same size both ways on a shrunk picture: unchanged.
        {600, 800, 340, 454, 340, 454, {10, 20, 300, 250}, {10, 20, 300, 250}},
        // An enlarged picture snaps to its own pixel boundaries.
        {75, 100, 340, 454, 340, 454, {10, 20, 300, 100}, {9, 18, 299, 100}},
        // Reversed frames are carried edge by edge.
        {4000, 3000, 314, 236, 634, 476, {110, 100, 10, 20}, {222, 202, 20, 40}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.core.setCropArea(c.before);
        e.core.carryCropArea(c.pw, c.ph, c.ow, c.oh, c.nw, c.nh);
        EXPECT_EQ(e.core.cropArea(), c.after);
    }
}

TEST(EditorResize, RefitsThePictureAndCarriesTheFrame)
{
    Editor e;
    e.hold(400, 300);
    ASSERT_EQ(e.core.resampledBitmap().width(), 314);
    e.core.setCropArea(Rect{10, 20, 110, 100});
    e.host.clear();
    e.core.resize(640, 480);
    EXPECT_EQ(e.core.resampledBitmap().width(), 634);
    EXPECT_EQ(e.core.resampledBitmap().height(), 476);
    // Picture edges Round(10 * 400 / 314) = 13, 25, 140, 127; back at 634 / 400 and 476 / 300:
    // 20.6, 39.7, 221.9, 201.5.
    EXPECT_EQ(e.core.cropArea(), (Rect{21, 40, 222, 202}));
    EXPECT_EQ(e.host.invalidates, 1);
    EXPECT_EQ(e.host.repaints, 0);
}

TEST(EditorResize, AFrameWithAZeroSideIsNotCarried)
{
    Editor e;
    e.hold(400, 300);
    e.core.setCropArea(Rect{10, 20, 10, 100});
    e.core.resize(640, 480);
    EXPECT_EQ(e.core.cropArea(), (Rect{10, 20, 10, 100}));
}

TEST(EditorResize, WithoutAPictureOnlyTheBackgroundChanges)
{
    Editor e;
    e.core.setCropArea(Rect{1, 2, 3, 4});
    e.core.resize(500, 400);
    EXPECT_EQ(e.core.cropArea(), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(e.core.resampledBitmap().width(), 0);
    EXPECT_EQ(e.core.background().width(), 500);
    EXPECT_EQ(e.core.virtualScreen().getPixel(2, 2), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(e.core.virtualScreen().getPixel(10, 2), (Pixel{220, 220, 220, 255}));
}

TEST(EditorResize, AThinPictureNeverGetsAZeroSide)
{
    Editor e;
    e.hold(2000, 1);
    EXPECT_EQ(e.core.resampledBitmap().width(), 316);
    EXPECT_EQ(e.core.resampledBitmap().height(), 1);
    // The locked default frame is as high as the display and 3/4 of a pixel wide.
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 0, 1}));
    e.core.resize(100, 100);
    e.core.rotateRight();
    EXPECT_EQ(e.core.resampledBitmap().width(), 1);
    EXPECT_EQ(e.core.resampledBitmap().height(), 96);
}

} // namespace
} // namespace ramkor
