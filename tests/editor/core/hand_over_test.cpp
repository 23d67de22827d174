// SPDX-License-Identifier: GPL-3.0-or-later
// Handing a picture to the editor without a copy, and the quarter turn that keeps the
// turned block: the editor ends up exactly where setting a copy and turning by copies
// would have taken it, and the pixels it holds are the very block it was given.
#include "support/editor_test_support.h"

#include "raster/core/progress.h"

#include <gtest/gtest.h>

namespace ramkor {
namespace {

// A picture with colours under alpha 0 too, which an empty picture must not keep.
std::unique_ptr<CustomBitmap> picture(std::int32_t w, std::int32_t h, std::uint8_t alpha, bool topDown = false)
{
    std::unique_ptr<CustomBitmap> b;
    if (topDown)
        b = std::make_unique<DefaultBitmap>(w, h);
    else
        b = std::make_unique<ScreenBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            b->scanline(y)[x] = Pixel{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5),
                                      static_cast<std::uint8_t>(x + y), alpha};
    return b;
}

TEST(EditorHandOver, TheEditorHoldsTheGivenBlockAndMatchesACopy)
{
    struct Case {
        std::int32_t w, h;
        std::uint8_t alpha;
        bool topDown;
    };
    const Case cases[] = {
        {800, 600, 255, false}, {75, 100, 128, false}, {1, 300, 255, false}, {50, 40, 0, false},
        {0, 0, 255, false},     {0, 12, 255, false},   {60, 45, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " alpha " << int{c.alpha} << " topDown " << c.topDown);
        test::Editor copied(test::mainWidth, test::mainHeight);
        test::Editor given(test::mainWidth, test::mainHeight);
        // A second picture, so that the frame of the first is carried.
        for (int round = 0; round < 2; ++round) {
            auto source = picture(c.w + round * 7, c.h + round * 3, c.alpha, c.topDown);
            copied.core.setBitmap(*source);
            const Pixel* block = source->pixels();
            const CustomBitmap* object = source.get();
            given.host.clear();
            given.core.setBitmap(std::move(source));
            EXPECT_EQ(given.host.invalidates, 1);
            EXPECT_NE(&given.core.bitmap(), object); // the editor's own object ...
            if (!c.topDown) {
                EXPECT_EQ(given.core.bitmap().pixels(), block); // ... over the very same pixels
            }
            test::expectSameState(copied.core, given.core);
        }
    }
}

TEST(EditorHandOver, TurnsKeepTheHeldObjectAndMatchTurningACopy)
{
    test::Editor e(test::mainWidth, test::mainHeight);
    e.core.setBitmap(picture(120, 70, 200));
    const CustomBitmap* held = &e.core.bitmap();
    auto expected = picture(120, 70, 200);
    for (int turn = 0; turn < 6; ++turn) {
        const bool clockwise = turn % 3 != 0;
        const Pixel* before = e.core.bitmap().pixels();
        clockwise ? e.core.rotateRight() : e.core.rotateLeft();
        expected = clockwise ? expected->rotatedClockwise() : expected->rotatedCounterClockwise();
        EXPECT_EQ(&e.core.bitmap(), held);
        EXPECT_NE(e.core.bitmap().pixels(), before); // the turned block, not a copy into the old one
        EXPECT_TRUE(test::sameBlock(e.core.bitmap(), *expected));
        EXPECT_EQ(e.core.bitmap().clipRect(), (Rect{0, 0, expected->width(), expected->height()}));
    }
}

TEST(EditorHandOver, ABitmapLeftBehindHasNoPixels)
{
    auto source = picture(30, 20, 255);
    ScreenBitmap target(5, 5);
    target.takeBitmap(*source);
    EXPECT_EQ(target.width(), 30);
    EXPECT_EQ(source->width(), 0);
    EXPECT_EQ(source->height(), 0);
    EXPECT_EQ(source->pixels(), nullptr);
    EXPECT_EQ(source->clipRect(), Rect{});
    EXPECT_TRUE(source->isEmpty());
    // Rows kept the other way round are copied, and the source keeps them.
    auto topDown = picture(30, 20, 255, true);
    target.takeBitmap(*topDown);
    EXPECT_TRUE(test::sameBlock(target, *topDown));
    EXPECT_EQ(topDown->width(), 30);
}

// A turn stopped by the user leaves the editor as it was.
TEST(EditorHandOver, AStoppedTurnLeavesThePictureUnturned)
{
    struct StopAtOnce : ProgressObserver {
        bool progress(std::int64_t, std::int64_t) noexcept override { return false; }
    } stop;
    test::Editor e(test::mainWidth, test::mainHeight);
    e.core.setBitmap(picture(300, 200, 255));
    test::Editor untouched(test::mainWidth, test::mainHeight);
    untouched.core.setBitmap(picture(300, 200, 255));
    const ProgressScope scope(&stop);
    EXPECT_THROW(e.core.rotateRight(), Cancelled);
    test::expectSameState(untouched.core, e.core);
}

} // namespace
} // namespace ramkor
