// SPDX-License-Identifier: GPL-3.0-or-later
// Setting the picture, quarter turns and keeping the frame through them, on the main
// window's editor (446 x 458, work area 442 x 454).
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

namespace ramkor {
namespace {

// Every test here builds this editor, so the display sizes asserted below come from its 442 x 454
// work area.
struct MainEditor : test::Editor {
    MainEditor() : Editor(test::mainWidth, test::mainHeight) {}
};

// Compares the sizes first, then each pixel through getPixel. It stops at the first pixel that
// differs, and is used where a whole picture must come back unchanged.
bool samePixels(const CustomBitmap& a, const CustomBitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y))
                return false;
    return true;
}

// The 800 x 600 picture is fitted to the 442 width: 442 * 600 / 800 = 331.5, kept as 331. The
// default 3:4 frame then takes the full display height from the top-left corner: 331 * 3 / 4 =
// 248.25, so 248 wide. Setting the picture asks the host for one invalidate and no direct repaint.
TEST(EditorPicture, FirstPictureGetsTheDefaultFrame)
{
    MainEditor e;
    e.host.clear();
    e.hold(800, 600);
    EXPECT_FALSE(e.core.empty());
    EXPECT_EQ(e.core.resampledBitmap().width(), 442);
    EXPECT_EQ(e.core.resampledBitmap().height(), 331);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 248, 331}));
    EXPECT_EQ(e.host.invalidates, 1);
    EXPECT_EQ(e.host.repaints, 0);
}

// setBitmap must keep its own pixels. The source is changed and then released, yet the held pixel
// and width stay those of the original.
TEST(EditorPicture, TheHeldPictureIsACopy)
{
    MainEditor e;
    auto picture = test::makePicture(40, 30);
    e.core.setBitmap(*picture);
    const Pixel original = picture->getPixel(3, 4);
    picture->setPixel(3, 4, Pixel{1, 2, 3, 255});
    picture.reset();
    EXPECT_EQ(e.core.bitmap().getPixel(3, 4), original);
    EXPECT_EQ(e.core.bitmap().width(), 40);
}

// Handing the editor the bitmap it already holds must keep the same object. It must ask the host
// for neither an invalidate nor a repaint.
TEST(EditorPicture, SettingTheHeldObjectDoesNothing)
{
    MainEditor e;
    e.hold(80, 60);
    e.host.clear();
    const CustomBitmap* before = &e.core.bitmap();
    e.core.setBitmap(e.core.bitmap());
    EXPECT_EQ(&e.core.bitmap(), before);
    EXPECT_EQ(e.host.invalidates, 0);
    EXPECT_EQ(e.host.repaints, 0);
}

TEST(EditorPicture, ASecondPictureKeepsTheFrame)
{
    MainEditor e;
    e.hold(800, 600);
    e.core.setCropArea(Rect{10, 20, 300, 250});
    // 1600 x 1200 fits the same 442 x 331 display as 800 x 600, so the frame stays exactly as set.
    e.hold(1600, 1200);
    EXPECT_EQ(e.core.cropArea(), (Rect{10, 20, 300, 250}));
    // A small picture is enlarged; the frame snaps to its pixels (s = 100 / 442 and 75 / 331:
    // picture edges 2, 5, 68, 57).
    e.hold(100, 75);
    EXPECT_EQ(e.core.cropArea(), (Rect{9, 22, 301, 252}));
}

// After a quarter turn, 800 x 600 becomes 600 x 800 and is fitted to the 454 height: 454 * 600 /
// 800 = 340.5, kept as 340. The frame keeps its display coordinates, except where a small picture
// makes it snap to picture pixels. Each turn invalidates once.
TEST(EditorPicture, TurnsKeepTheFrameInDisplayCoordinates)
{
    struct Case {
        int w, h;
        bool right;
        Rect frame;
        int displayW, displayH;
        Rect after;
    };
    const Case cases[] = {
        {800, 600, true, {10, 20, 300, 250}, 340, 454, {10, 20, 300, 250}},
        {800, 600, false, {10, 20, 300, 250}, 340, 454, {10, 20, 300, 250}},
        {100, 75, true, {10, 20, 300, 100}, 340, 454, {9, 18, 299, 100}},
        // Not brought back inside the narrower display.
        {800, 600, true, {100, 20, 400, 250}, 340, 454, {100, 20, 400, 250}},
    };
    for (const Case& c : cases) {
        MainEditor e;
        e.hold(c.w, c.h);
        e.core.setCropArea(c.frame);
        e.host.clear();
        if (c.right)
            e.core.rotateRight();
        else
            e.core.rotateLeft();
        EXPECT_EQ(e.core.bitmap().width(), c.h);
        EXPECT_EQ(e.core.bitmap().height(), c.w);
        EXPECT_EQ(e.core.resampledBitmap().width(), c.displayW);
        EXPECT_EQ(e.core.resampledBitmap().height(), c.displayH);
        EXPECT_EQ(e.core.cropArea(), c.after);
        EXPECT_EQ(e.host.invalidates, 1);
    }
}

// A 3 x 2 picture turned left becomes 2 x 3. The checks pin single pixels so the two directions
// are told apart, and a right turn after the left one must give the picture back pixel for pixel.
TEST(EditorPicture, TurnDirections)
{
    MainEditor e;
    auto picture = test::makePicture(3, 2);
    e.core.setBitmap(*picture);
    e.core.rotateLeft(); // the top row becomes the left column, read upward
    ASSERT_EQ(e.core.bitmap().width(), 2);
    ASSERT_EQ(e.core.bitmap().height(), 3);
    EXPECT_EQ(e.core.bitmap().getPixel(0, 2), picture->getPixel(0, 0));
    EXPECT_EQ(e.core.bitmap().getPixel(0, 0), picture->getPixel(2, 0));
    EXPECT_EQ(e.core.bitmap().getPixel(1, 2), picture->getPixel(0, 1));
    e.core.rotateRight();
    EXPECT_TRUE(samePixels(e.core.bitmap(), *picture));
    e.core.rotateRight(); // the top row becomes the right column, read downward
    EXPECT_EQ(e.core.bitmap().getPixel(1, 0), picture->getPixel(0, 0));
    EXPECT_EQ(e.core.bitmap().getPixel(1, 2), picture->getPixel(2, 0));
    EXPECT_EQ(e.core.bitmap().getPixel(0, 0), picture->getPixel(0, 1));
}

// 37 x 23 has unequal odd sides. Four turns in either direction must still give the picture back
// exactly.
TEST(EditorPicture, FourTurnsGiveThePictureBack)
{
    for (const bool right : {true, false}) {
        MainEditor e;
        const auto picture = test::makePicture(37, 23);
        e.core.setBitmap(*picture);
        for (int i = 0; i < 4; ++i)
            right ? e.core.rotateRight() : e.core.rotateLeft();
        EXPECT_TRUE(samePixels(e.core.bitmap(), *picture));
    }
}

// A picture whose pixels all have zero alpha leaves the editor empty. Its size is kept but its
// colours are zeroed, while the frame and the earlier 442-wide display copy stay. A turn then
// leaves the held 50 x 40 bitmap unturned.
TEST(EditorPicture, AFullyTransparentPictureEmptiesTheEditor)
{
    MainEditor e;
    e.hold(800, 600);
    const Rect frame = e.core.cropArea();
    ScreenBitmap clear(50, 40, Pixel{10, 20, 30, 0});
    e.core.setBitmap(clear);
    EXPECT_TRUE(e.core.empty());
    EXPECT_EQ(e.core.bitmap().width(), 50);
    EXPECT_EQ(e.core.bitmap().height(), 40);
    EXPECT_EQ(e.core.bitmap().getPixel(5, 5), (Pixel{0, 0, 0, 0})); // colours not kept
    EXPECT_EQ(e.core.cropArea(), frame);
    EXPECT_EQ(e.core.resampledBitmap().width(), 442); // the old display copy stays
    e.core.rotateRight();
    EXPECT_EQ(e.core.bitmap().width(), 50);
}

// With nothing held, each turn still recomposes with one invalidate apiece, hence two for the
// pair.
TEST(EditorPicture, TurnsWithoutAPictureOnlyRecompose)
{
    MainEditor e;
    e.host.clear();
    e.core.rotateLeft();
    e.core.rotateRight();
    EXPECT_TRUE(e.core.empty());
    EXPECT_EQ(e.core.bitmap().width(), 0);
    EXPECT_EQ(e.host.invalidates, 2);
}

// A zero width alone makes the picture empty, and the 0 x 7 size is held as given.
TEST(EditorPicture, AZeroSizedPictureIsEmpty)
{
    MainEditor e;
    e.hold(80, 60);
    ScreenBitmap none(0, 7);
    e.core.setBitmap(none);
    EXPECT_TRUE(e.core.empty());
    EXPECT_EQ(e.core.bitmap().width(), 0);
    EXPECT_EQ(e.core.bitmap().height(), 7);
}

// Metadata is shared and compared by pointer. Turns keep it, and every new picture, whether
// copied, fully transparent or moved in, replaces it with its own.
TEST(EditorPicture, TurnsKeepThePictureMetadataANewPictureReplacesIt)
{
    MainEditor e;
    auto photo = test::makePicture(40, 30);
    auto metadata = std::make_shared<PictureMetadata>();
    metadata->icc = {1, 2, 3};
    photo->setMetadata(metadata);
    e.core.setBitmap(*photo);
    EXPECT_EQ(e.core.bitmap().metadata(), metadata);
    e.core.rotateRight();
    e.core.rotateLeft();
    e.core.rotateLeft();
    EXPECT_EQ(e.core.bitmap().metadata(), metadata);
    e.core.setBitmap(*test::makePicture(20, 20));
    EXPECT_FALSE(e.core.bitmap().metadata());
    // A picture with nothing to show still brings its own (none) in place of the old.
    e.core.setBitmap(*photo);
    ScreenBitmap transparent(5, 5);
    e.core.setBitmap(transparent);
    EXPECT_FALSE(e.core.bitmap().metadata());
    // A picture handed over (as Open does) brings its metadata with its pixels.
    e.core.setBitmap(std::move(photo));
    EXPECT_EQ(e.core.bitmap().metadata(), metadata);
    e.core.rotateLeft();
    EXPECT_EQ(e.core.bitmap().metadata(), metadata);
    e.core.setBitmap(std::unique_ptr<CustomBitmap>(test::makePicture(10, 10)));
    EXPECT_FALSE(e.core.bitmap().metadata());
}

} // namespace
} // namespace ramkor
