// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the picture that the frame marks: the rule as a table of cases, the rule
// as the editor applies it (after turns, in the middle of a move, under the lock), and the
// part's copy.
#include "support/editor_test_support.h"

#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// Every allocation of this program is counted, so that a test can tell that the part is
// computed without any. (GCC takes the inlined malloc and free for new and a mismatched
// free.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::size_t allocations = 0;
}

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace ramkor {
namespace {

using test::Editor;
using test::mainHeight;
using test::mainWidth;

constexpr const char* noPicture = "There is no picture to crop";
constexpr const char* outside = "The crop frame lies outside the picture";

struct MappingCase {
    const char* name;
    Rect frame;
    std::int32_t dw, dh, pw, ph;
    bool lock;
    AspectPair ratio;
    Rect expected;
    const char* error = nullptr;
};

const MappingCase mappingCases[] = {
    // The whole display is the whole picture, also where the scale is no simple fraction.
    {"whole display", {0, 0, 442, 331}, 442, 331, 800, 600, false, {3, 4}, {0, 0, 800, 600}},
    {"whole display, uneven scale", {0, 0, 340, 454}, 340, 454, 1440, 1920, false, {3, 4}, {0, 0, 1440, 1920}},
    {"whole display, one pixel wide", {0, 0, 1, 454}, 1, 454, 3, 20000, false, {3, 4}, {0, 0, 3, 20000}},
    // A frame of one display pixel on a shrunk picture covers about two picture pixels.
    {"single display pixel, shrunk", {10, 10, 11, 11}, 442, 331, 800, 600, false, {3, 4}, {18, 18, 20, 20}},
    // On an enlarged picture a display pixel is part of a picture pixel: widened to one.
    {"single pixel, enlarged", {10, 10, 11, 11}, 440, 330, 4, 3, false, {3, 4}, {0, 0, 1, 1}},
    {"single pixel at the far corner, enlarged", {439, 329, 440, 330}, 440, 330, 4, 3, false, {3, 4}, {3, 2, 4, 3}},
    {"enlarged, frame inside", {110, 0, 330, 200}, 440, 330, 4, 3, false, {3, 4}, {1, 0, 3, 2}},
    // After a turn the frame keeps its display coordinates and may pass the new display.
    {"past the display after a turn", {100, 50, 442, 331}, 340, 454, 600, 800, false, {3, 4}, {176, 88, 600, 583}},
    {"past every side", {-20, -30, 900, 900}, 340, 454, 600, 800, false, {3, 4}, {0, 0, 600, 800}},
    {"wholly right of the display", {350, 10, 442, 100}, 340, 454, 600, 800, false, {3, 4}, {}, outside},
    {"wholly below the display", {10, 454, 100, 500}, 340, 454, 600, 800, false, {3, 4}, {}, outside},
    {"touching the right edge only", {340, 10, 400, 100}, 340, 454, 600, 800, false, {3, 4}, {}, outside},
    {"no width", {10, 10, 10, 100}, 340, 454, 600, 800, false, {3, 4}, {}, outside},
    {"no height", {10, 10, 100, 10}, 340, 454, 600, 800, false, {3, 4}, {}, outside},
    // A frame being drawn up and to the left is taken in order.
    {"reversed corners", {200, 150, 100, 50}, 442, 331, 442, 331, false, {3, 4}, {100, 50, 200, 150}},
    // Halves go to the even neighbour: 1 x 2.5 = 2.5 -> 2, 3 x 2.5 = 7.5 -> 8, 401 x 2.5 =
    // 1002.5 -> 1002, 239 x 2.5 = 597.5 -> 598.
    {"halves to even", {1, 3, 401, 239}, 402, 240, 1005, 600, false, {3, 4}, {2, 8, 1002, 598}},
    {"halves to even, small", {1, 1, 2, 3}, 2, 4, 5, 6, false, {3, 4}, {2, 2, 5, 4}},
    {"halves to even, upwards", {1, 1, 2, 3}, 2, 4, 7, 6, false, {3, 4}, {4, 2, 7, 4}},
    // The lock: k = floor((w*AY + h*AX + AX*AY) / (2*AX*AY)) blocks of AX x AY, centred,
    // but no more than the frame plus one display pixel's worth holds on either axis.
    {"lock, square frame", {20, 20, 30, 30}, 100, 100, 100, 100, true, {3, 4}, {22, 21, 28, 29}},
    {"lock, centring floors below zero", {20, 20, 30, 31}, 100, 100, 100, 100, true, {3, 4}, {20, 19, 29, 31}},
    {"lock, rounds down to the nearer block count", {0, 0, 10, 13}, 100, 100, 100, 100, true, {3, 4}, {0, 0, 9, 12}},
    {"lock, rounds up to the nearer block count", {0, 0, 11, 15}, 100, 100, 100, 100, true, {3, 4}, {0, 0, 12, 16}},
    {"lock, narrow frame at the right edge", {97, 0, 100, 12}, 100, 100, 100, 100, true, {3, 4}, {97, 4, 100, 8}},
    {"lock, flat frame at the top", {40, 0, 52, 4}, 100, 100, 100, 100, true, {3, 4}, {44, 0, 47, 4}},
    {"lock, flat frame at the bottom", {40, 96, 52, 100}, 100, 100, 100, 100, true, {3, 4}, {44, 96, 47, 100}},
    // One row high: no whole block fits within one pixel's worth of it, yet the picture
    // holds blocks, so the part is one block rather than out of proportion.
    {"lock, frame thinner than a block", {0, 0, 36, 1}, 100, 100, 100, 100, true, {16, 9}, {10, 0, 26, 9}},
    // At 2.5 picture pixels a display pixel the part may pass the frame by ceil(2.5) = 3:
    // 5 x 10 gives 8 x 8, centred 1.5 past each side and shifted back inside.
    {"lock, shifted back from the right edge", {38, 10, 40, 14}, 40, 40, 100, 100, true, {1, 1}, {92, 26, 100, 34}},
    {"lock, shifted back from the top", {10, 0, 14, 2}, 40, 40, 100, 100, true, {1, 1}, {26, 0, 34, 8}},
    {"lock, shifted back from the bottom", {10, 38, 14, 40}, 40, 40, 100, 100, true, {1, 1}, {26, 92, 34, 100}},
    // The 3:2 default frame of a 3000 x 4000 picture (340 x 226 at y 114 on its 340 x 454
    // display), carried onto a 6000 x 4000 one (442 x 294), hangs below the picture: the
    // clipped frame maps to 4615 x 2449 from (0, 1551). The nearest block count to its mean
    // size alone gave 4143 x 2762 from (236, 1238), 313 rows above the frame; the frame's
    // height plus one display pixel's worth (14 rows) holds 1231 blocks, 13 rows above.
    {"lock, clipped frame far from the ratio",
     {0, 114, 340, 340},
     442,
     294,
     6000,
     4000,
     true,
     {3, 2},
     {461, 1538, 4154, 4000}},
    {"lock, whole display of a 3:2 picture", {0, 0, 442, 294}, 442, 294, 6000, 4000, true, {3, 2}, {0, 0, 6000, 4000}},
    // The display's locked whole frame (340 x 453) maps to 1440 x 1916: 480 blocks, moved
    // down from y = -2 to 0.
    {"lock, 3:4 picture", {0, 0, 340, 453}, 340, 454, 1440, 1920, true, {3, 4}, {0, 0, 1440, 1920}},
    {"lock, 16:9 picture", {0, 0, 442, 248}, 442, 248, 1920, 1080, true, {16, 9}, {0, 0, 1920, 1080}},
    {"lock, limited by the picture", {0, 0, 5, 9}, 5, 9, 5, 9, true, {3, 4}, {1, 2, 4, 6}},
    {"lock, picture smaller than a block", {0, 0, 2, 3}, 2, 3, 2, 3, true, {3, 4}, {0, 0, 2, 3}},
    {"lock, widened part", {10, 10, 11, 11}, 440, 330, 4, 3, true, {1, 1}, {0, 0, 1, 1}},
    // Sizes at the ends of 32 bits do not overflow the lock's products.
    {"lock, huge ratio and picture",
     {0, 0, 1, 1},
     1,
     1,
     std::numeric_limits<std::int32_t>::max(),
     std::numeric_limits<std::int32_t>::max(),
     true,
     {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() - 1},
     {0, 0, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max() - 1}},
    {"no picture", {0, 0, 10, 10}, 0, 0, 0, 0, false, {3, 4}, {}, noPicture},
};

class Mapping : public testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, GivesThePart)
{
    const MappingCase& c = GetParam();
    const CropPart part = CropEditorCore::mapCropPart(c.frame, c.dw, c.dh, c.pw, c.ph, c.lock, c.ratio);
    if (c.error) {
        ASSERT_FALSE(part.valid());
        EXPECT_STREQ(part.error, c.error);
    } else {
        ASSERT_TRUE(part.valid()) << part.error;
        EXPECT_EQ(part.rect, c.expected) << part.rect.left << ',' << part.rect.top << ',' << part.rect.right << ','
                                         << part.rect.bottom;
    }
}

INSTANTIATE_TEST_SUITE_P(CropPart, Mapping, testing::ValuesIn(mappingCases), test::caseName<MappingCase>);

// ---- The rule as the editor applies it.

// The label follows every drag step: the part takes integers only, no allocation.
TEST(CropPart, ComputedWithoutAllocating)
{
    Editor e(mainWidth, mainHeight);
    e.hold(1440, 1920);
    e.core.setCropArea(Rect{10, 20, 200, 300});
    for (const bool lock : {false, true}) {
        e.core.setKeepAspectRatio(lock);
        const std::size_t before = allocations;
        std::int64_t sum = 0;
        for (int i = 0; i < 1000; ++i)
            sum += e.core.cropPart().rect.right;
        EXPECT_EQ(allocations, before);
        EXPECT_GT(sum, 0);
    }
}

TEST(CropPart, EmptyEditorHasNoPart)
{
    Editor e(mainWidth, mainHeight);
    EXPECT_STREQ(e.core.cropPart().error, noPicture);
    try {
        e.core.cropRect();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), noPicture);
    }
    EXPECT_THROW(e.core.croppedBitmap(), Error);
    // A picture of transparent pixels leaves the editor empty too.
    const ScreenBitmap clear(40, 30);
    e.core.setBitmap(clear);
    ASSERT_TRUE(e.core.empty());
    EXPECT_STREQ(e.core.cropPart().error, noPicture);
}

TEST(CropPart, DefaultFrameUnlockedIsTheWholePicture)
{
    for (const auto& [w, h] : {std::pair{800, 600}, {600, 800}, {1440, 1920}, {7, 5}, {3001, 17}, {1, 1}, {2, 900}}) {
        Editor e(mainWidth, mainHeight);
        e.core.setKeepAspectRatio(false);
        e.hold(w, h);
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(e.core.cropRect(), (Rect{0, 0, w, h}));
    }
}

TEST(CropPart, ThreeFourLockOnAThreeFourPictureGivesAnExactThreeFourPart)
{
    Editor e(mainWidth, mainHeight);
    ASSERT_TRUE(e.core.keepAspectRatio());
    e.hold(1440, 1920);
    const Rect r = e.core.cropRect();
    EXPECT_EQ(r.width() * 4, r.height() * 3);
    EXPECT_EQ(r, (Rect{0, 0, 1440, 1920}));
}

TEST(CropPart, FollowsTheFrameDuringAMove)
{
    Editor e(mainWidth, mainHeight);
    e.core.setKeepAspectRatio(false);
    e.hold(800, 600); // displayed 442 x 331
    e.core.setCropArea(Rect{100, 50, 200, 183});
    const Rect before = e.core.cropRect();
    e.core.mouseMove(0, 152, 102);
    e.core.mouseDown(mbLeft, ssLeft, 152, 102);
    e.core.mouseMove(ssLeft, 252, 102);
    ASSERT_TRUE(e.core.buttonHeld());
    ASSERT_EQ(e.core.cropArea(), (Rect{100, 50, 200, 183})); // not moved until the release
    const Rect during = e.core.cropRect();
    EXPECT_EQ(during, CropEditorCore::mapCropPart(Rect{200, 50, 300, 183}, 442, 331, 800, 600, false, {3, 4}).rect);
    EXPECT_NE(during, before);
    e.core.mouseUp(mbLeft, 0, 252, 102);
    EXPECT_EQ(e.core.cropRect(), during);
}

TEST(CropPart, AfterATurnTheFramePastTheDisplayIsClipped)
{
    Editor e(mainWidth, mainHeight);
    e.core.setKeepAspectRatio(false);
    e.hold(800, 600);
    e.core.setCropArea(Rect{300, 20, 440, 300});
    e.core.rotateRight(); // 600 x 800, displayed 340 x 454
    ASSERT_EQ(e.core.resampledBitmap().width(), 340);
    const Rect f = e.core.cropArea();
    ASSERT_GT(f.right, 340);
    EXPECT_EQ(e.core.cropRect(), CropEditorCore::mapCropPart(f, 340, 454, 600, 800, false, {3, 4}).rect);
    EXPECT_EQ(e.core.cropRect().right, 600);
    // A frame wholly beyond the turned display has no part.
    e.core.rotateLeft();
    e.core.setCropArea(Rect{360, 20, 440, 300});
    e.core.rotateRight();
    EXPECT_STREQ(e.core.cropPart().error, outside);
    EXPECT_THROW(e.core.cropRect(), Error);
}

// The case that moved the lock's rule: 3:2 locked on a portrait picture, then a landscape
// one opened. The carried frame hangs below the new display; the part stays within one
// display pixel's worth of what the frame shows, and is exactly 3:2.
TEST(CropPart, LockedFrameCarriedOntoALandscapePictureStaysWithTheFrame)
{
    Editor e(mainWidth, mainHeight);
    e.core.setAspectRatio("3:2");
    e.hold(1500, 2000); // displayed 340 x 454
    ASSERT_EQ(e.core.displayRect(), (Rect{0, 0, 340, 454}));
    e.core.setCropArea(Rect{0, 114, 340, 340}); // framed across the middle
    e.hold(3000, 2000);                         // displayed 442 x 294
    const Rect frame = e.core.cropArea();
    ASSERT_GT(frame.bottom, 294) << "the carried frame passes the display";
    const Rect shown = CropEditorCore::mapCropPart(frame, 442, 294, 3000, 2000, false, {3, 2}).rect;
    const Rect part = e.core.cropRect();
    EXPECT_EQ(part.width() * 2, part.height() * 3);
    const std::int32_t pixelAcross = (3000 + 441) / 442, pixelDown = (2000 + 293) / 294;
    EXPECT_GE(part.left, shown.left - pixelAcross);
    EXPECT_LE(part.right, shown.right + pixelAcross);
    EXPECT_GE(part.top, shown.top - pixelDown);
    EXPECT_LE(part.bottom, shown.bottom);
    // The whole display still gives the whole picture.
    e.core.setCropArea(Rect{0, 0, 442, 294});
    EXPECT_EQ(e.core.cropRect(), (Rect{0, 0, 3000, 2000}));
}

TEST(CropPart, CopyHoldsThePartsPixelsExactly)
{
    Editor e(mainWidth, mainHeight);
    e.core.setKeepAspectRatio(false);
    const auto picture = test::makePicture(97, 61, 200);
    e.core.setBitmap(*picture);
    e.core.setCropArea(Rect{37, 80, 301, 190});
    const Rect r = e.core.cropRect();
    const auto copy = e.core.croppedBitmap();
    ASSERT_EQ(copy->width(), r.width());
    ASSERT_EQ(copy->height(), r.height());
    for (std::int32_t y = 0; y < r.height(); ++y)
        for (std::int32_t x = 0; x < r.width(); ++x)
            ASSERT_EQ(copy->getPixel(x, y), picture->getPixel(r.left + x, r.top + y)) << x << ',' << y;
}

// ---- The keys.

struct KeyEditor : Editor {
    KeyEditor(bool lock) : Editor(mainWidth, mainHeight)
    {
        core.setKeepAspectRatio(lock);
        hold(800, 600); // displayed 442 x 331
    }
};

TEST(FrameKeys, ArrowsMoveTheWholeFrame)
{
    KeyEditor e(false);
    e.core.setCropArea(Rect{100, 50, 200, 183});
    EXPECT_TRUE(e.core.keyDown(FrameKey::right, 0));
    EXPECT_EQ(e.core.cropArea(), (Rect{101, 50, 201, 183}));
    EXPECT_TRUE(e.core.keyDown(FrameKey::down, ssShift));
    EXPECT_EQ(e.core.cropArea(), (Rect{101, 60, 201, 193}));
    EXPECT_TRUE(e.core.keyDown(FrameKey::left, ssShift));
    EXPECT_EQ(e.core.cropArea(), (Rect{91, 60, 191, 193}));
    EXPECT_TRUE(e.core.keyDown(FrameKey::up, 0));
    EXPECT_EQ(e.core.cropArea(), (Rect{91, 59, 191, 192}));
    EXPECT_EQ(e.core.moveOffset(), (Point{}));
    EXPECT_EQ(e.core.anchorSelected(), dirNone);
    EXPECT_FALSE(e.core.buttonHeld());
}

TEST(FrameKeys, ArrowsAreClampedLikeAMouseMove)
{
    KeyEditor e(false);
    e.core.setCropArea(Rect{5, 3, 105, 136});
    e.core.keyDown(FrameKey::left, ssShift);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 3, 100, 136}));
    e.core.keyDown(FrameKey::left, 0);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 3, 100, 136}));
    e.core.keyDown(FrameKey::up, ssShift);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 100, 133}));
    e.core.setCropArea(Rect{336, 195, 436, 328});
    e.core.keyDown(FrameKey::right, ssShift);
    EXPECT_EQ(e.core.cropArea(), (Rect{342, 195, 442, 328}));
    e.core.keyDown(FrameKey::down, ssShift);
    EXPECT_EQ(e.core.cropArea(), (Rect{342, 198, 442, 331}));
    // A frame wider than the display (after a turn): left is checked first, then right.
    e.core.setCropArea(Rect{2, 10, 500, 100});
    e.core.keyDown(FrameKey::left, ssShift);
    EXPECT_EQ(e.core.cropArea(), (Rect{-56, 10, 442, 100}));
}

// Each key matches the mouse doing the same: the same frame as a script of press, move and
// release.
TEST(FrameKeys, AltArrowsDragTheEastAndSouthAnchors)
{
    for (const bool lock : {false, true}) {
        for (const FrameKey key : {FrameKey::left, FrameKey::right, FrameKey::up, FrameKey::down}) {
            SCOPED_TRACE(std::string(lock ? "locked, key " : "unlocked, key ") + std::to_string(int(key)));
            KeyEditor byKey(lock), byMouse(lock);
            const Rect start{100, 50, 220, 210};
            byKey.core.setCropArea(start);
            byMouse.core.setCropArea(start);
            ASSERT_TRUE(byKey.core.keyDown(key, ssAlt));

            const bool east = key == FrameKey::left || key == FrameKey::right;
            const std::int32_t step = key == FrameKey::left || key == FrameKey::up ? -1 : 1;
            // The anchor's point in control coordinates (the work area starts at 2, 2).
            const std::int32_t x = east ? start.right + 2 : start.left + (start.right - start.left) / 2 + 2;
            const std::int32_t y = east ? start.top + (start.bottom - start.top) / 2 + 2 : start.bottom + 2;
            byMouse.core.mouseMove(0, x, y);
            ASSERT_EQ(byMouse.core.anchorSelected(), east ? dirEast : dirSouth);
            byMouse.core.mouseDown(mbLeft, ssLeft, x, y);
            byMouse.core.mouseMove(ssLeft, east ? x + step : x, east ? y : y + step);
            byMouse.core.mouseUp(mbLeft, 0, east ? x + step : x, east ? y : y + step);
            EXPECT_EQ(byKey.core.cropArea(), byMouse.core.cropArea());
            EXPECT_EQ(byKey.core.anchorSelected(), dirNone);
        }
    }
}

TEST(FrameKeys, AltArrowsUnlocked)
{
    KeyEditor e(false);
    e.core.setCropArea(Rect{100, 50, 220, 210});
    e.core.keyDown(FrameKey::right, ssAlt);
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 221, 210}));
    e.core.keyDown(FrameKey::left, ssAlt);
    e.core.keyDown(FrameKey::left, ssAlt);
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 219, 210}));
    e.core.keyDown(FrameKey::down, ssAlt);
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 219, 211}));
    e.core.keyDown(FrameKey::up, ssAlt);
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 219, 210}));
    // At the display's edge the anchor goes no farther.
    e.core.setCropArea(Rect{100, 50, 442, 331});
    e.core.keyDown(FrameKey::right, ssAlt);
    e.core.keyDown(FrameKey::down, ssAlt);
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 442, 331}));
}

TEST(FrameKeys, AltArrowsKeepTheLockAndTheMinimum)
{
    KeyEditor e(true);
    e.core.setAspectRatio("3:4"); // unchanged: no minimum yet
    e.core.setAspectRatio("6:8");
    ASSERT_EQ(e.core.minWidth(), 30);
    ASSERT_EQ(e.core.minHeight(), 40);
    e.core.setCropArea(Rect{100, 50, 220, 210});
    for (int i = 0; i < 200; ++i) {
        e.core.keyDown(i % 2 ? FrameKey::left : FrameKey::up, ssAlt);
        const Rect f = e.core.cropArea();
        ASSERT_GE(f.width(), 30);
        ASSERT_GE(f.height(), 40);
        // The display frame keeps the ratio as the mouse does: up to the truncated side.
        ASSERT_LE(std::abs(f.height() * 3 - f.width() * 4), 4) << f.width() << 'x' << f.height();
        const Rect r = e.core.cropRect();
        ASSERT_EQ(r.width() * 4, r.height() * 3);
    }
    EXPECT_EQ(e.core.cropArea().width(), 30);
}

TEST(FrameKeys, IgnoredWithoutPictureWhileHeldAndWithCtrl)
{
    Editor empty(mainWidth, mainHeight);
    EXPECT_FALSE(empty.core.keyDown(FrameKey::left, 0));
    EXPECT_FALSE(empty.core.keyDown(FrameKey::left, ssAlt));

    KeyEditor e(false);
    e.core.setCropArea(Rect{100, 50, 200, 183});
    EXPECT_FALSE(e.core.keyDown(FrameKey::left, ssCtrl));
    EXPECT_FALSE(e.core.keyDown(FrameKey::left, ssCtrl | ssShift));
    EXPECT_FALSE(e.core.keyDown(FrameKey::left, ssAlt | ssShift));
    e.core.mouseMove(0, 152, 102);
    e.core.mouseDown(mbLeft, ssLeft, 152, 102);
    EXPECT_FALSE(e.core.keyDown(FrameKey::left, 0));
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 200, 183}));
    EXPECT_TRUE(e.core.buttonHeld());
}

// The host hears of every change of the frame: drag steps, keys, turns, pictures, the lock.
class FrameHost : public test::RecordingHost {
  public:
    void frameChanged() override { ++changes; }
    int changes = 0;
};

TEST(FrameKeys, TheHostHearsOfEveryChange)
{
    FrameHost host;
    CropEditorCore core(&host);
    core.resize(mainWidth, mainHeight);
    int before = host.changes;
    const auto picture = test::makePicture(80, 60);
    core.setBitmap(*picture);
    EXPECT_GT(host.changes, before);
    const auto expectChange = [&](const char* what, auto&& action) {
        SCOPED_TRACE(what);
        const int n = host.changes;
        action();
        EXPECT_GT(host.changes, n);
    };
    expectChange("key", [&] { core.keyDown(FrameKey::left, ssAlt); });
    expectChange("turn", [&] { core.rotateLeft(); });
    expectChange("lock", [&] { core.setKeepAspectRatio(!core.keepAspectRatio()); });
    expectChange("ratio", [&] { core.setAspectRatio("16:9"); });
    expectChange("size", [&] { core.resize(400, 300); });
    core.mouseMove(0, 30, 30);
    core.mouseDown(mbLeft, ssLeft, 30, 30);
    expectChange("drag step", [&] { core.mouseMove(ssLeft, 80, 90); });
    expectChange("release", [&] { core.mouseUp(mbLeft, 0, 80, 90); });
}

} // namespace
} // namespace ramkor
