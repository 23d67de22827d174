// SPDX-License-Identifier: GPL-3.0-or-later
// The loupe: which point of the part it shows for each way of working the frame, at which
// zoom, and the pixels it shows.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace ramkor {
namespace {

using test::Editor;
using test::mainHeight;
using test::mainWidth;

// 800 x 600 displayed 442 x 331; the frame {100, 50, 200, 183}. Control coordinates are
// display coordinates plus the border, 2.
struct LoupeEditor : Editor {
    explicit LoupeEditor(std::int32_t w = 800, std::int32_t h = 600) : Editor(mainWidth, mainHeight)
    {
        core.setKeepAspectRatio(false);
        hold(w, h);
        core.setCropArea(Rect{100, 50, 200, 183});
    }
    void press(Point display)
    {
        core.mouseMove(0, display.x + 2, display.y + 2);
        core.mouseDown(mbLeft, ssLeft, display.x + 2, display.y + 2);
    }
    void moveTo(Point display) { core.mouseMove(ssLeft, display.x + 2, display.y + 2); }
};

struct AnchorCase {
    const char* name;
    Point press;     // display point
    Point pointer;   // where the pointer is moved with the button held
    Direction edges; // the part's edges through the point
};

const AnchorCase anchorCases[] = {
    {"move", {150, 100}, {170, 90}, dirNorth | dirWest},
    {"south-east corner", {200, 183}, {230, 210}, dirSouth | dirEast},
    {"north-west corner", {100, 50}, {80, 40}, dirNorth | dirWest},
    {"north-east corner", {200, 50}, {220, 30}, dirNorth | dirEast},
    {"south-west corner", {100, 183}, {90, 200}, dirSouth | dirWest},
    {"east side", {200, 116}, {240, 130}, dirEast},
    {"west side", {100, 116}, {60, 100}, dirWest},
    {"north side", {150, 50}, {160, 20}, dirNorth},
    {"south side", {150, 183}, {140, 250}, dirSouth},
    {"new frame down and right", {300, 250}, {400, 300}, dirSouth | dirEast},
    {"new frame up and left", {300, 250}, {250, 210}, dirNorth | dirWest},
    // Dragged past the fixed corner, the moving edge becomes the part's other one.
    {"east side past the west", {200, 116}, {60, 116}, dirWest},
};

class LoupeAnchor : public testing::TestWithParam<AnchorCase> {};

TEST_P(LoupeAnchor, ShowsThePointBeingMoved)
{
    const AnchorCase& c = GetParam();
    LoupeEditor e;
    EXPECT_FALSE(e.core.loupeView().active);
    e.press(c.press);
    EXPECT_FALSE(e.core.loupeView().active) << "not before the pointer moves";
    e.moveTo(c.pointer);
    const LoupeView v = e.core.loupeView();
    ASSERT_TRUE(v.active);
    const Rect part = e.core.cropRect();
    EXPECT_EQ(v.part, part);
    EXPECT_EQ(v.zoom, 2);
    EXPECT_EQ(v.edges, c.edges);
    const std::int32_t midX = (part.left + part.right) / 2, midY = (part.top + part.bottom) / 2;
    const std::int32_t x = c.edges & dirWest ? part.left : c.edges & dirEast ? part.right : midX;
    const std::int32_t y = c.edges & dirNorth ? part.top : c.edges & dirSouth ? part.bottom : midY;
    EXPECT_EQ(v.point, (Point{x, y}));
    e.core.mouseUp(mbLeft, 0, c.pointer.x + 2, c.pointer.y + 2);
    EXPECT_FALSE(e.core.loupeView().active);
}

std::string caseName(const testing::TestParamInfo<AnchorCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Loupe, LoupeAnchor, testing::ValuesIn(anchorCases), caseName);

TEST(Loupe, KeysShowItUntilTheSeriesEnds)
{
    LoupeEditor e;
    e.core.keyDown(FrameKey::right, 0);
    LoupeView v = e.core.loupeView();
    ASSERT_TRUE(v.active);
    EXPECT_EQ(v.point, (Point{e.core.cropRect().left, e.core.cropRect().top}));
    EXPECT_EQ(v.edges, dirNorth | dirWest);
    e.core.keyDown(FrameKey::right, ssAlt);
    v = e.core.loupeView();
    const Rect part = e.core.cropRect();
    EXPECT_EQ(v.point, (Point{part.right, (part.top + part.bottom) / 2}));
    EXPECT_EQ(v.edges, dirEast);
    e.core.keyDown(FrameKey::down, ssAlt);
    v = e.core.loupeView();
    EXPECT_EQ(v.point, (Point{(part.left + part.right) / 2, e.core.cropRect().bottom}));
    EXPECT_EQ(v.edges, dirSouth);
    e.core.endKeySeries();
    EXPECT_FALSE(e.core.loupeView().active);
    // Something else recorded ends it too.
    e.core.keyDown(FrameKey::left, 0);
    e.core.setAspectRatio("1:1");
    EXPECT_FALSE(e.core.loupeView().active);
}

TEST(Loupe, OneScreenPixelAPicturePixelWhenTheDisplayCopyIsEnlarged)
{
    LoupeEditor small(100, 75); // displayed 442 x 331
    small.core.keyDown(FrameKey::right, 0);
    EXPECT_EQ(small.core.loupeView().zoom, 1);
    LoupeEditor large(800, 600);
    large.core.setDevicePixelRatio(2); // a display copy of 884 x 662 device pixels
    large.core.keyDown(FrameKey::right, 0);
    EXPECT_EQ(large.core.loupeView().zoom, 1);
    large.core.setDevicePixelRatio(1.25); // 553 device pixels across
    large.core.keyDown(FrameKey::right, 0);
    EXPECT_EQ(large.core.loupeView().zoom, 2);
}

TEST(Loupe, RendersTheFullPictureAroundThePointWithThePartsEdges)
{
    LoupeEditor e;
    const auto picture = test::makePicture(800, 600);
    e.core.keyDown(FrameKey::down, 0); // a move: the point is the part's top-left corner
    const LoupeView v = e.core.loupeView();
    ASSERT_TRUE(v.active);
    ScreenBitmap loupe;
    e.core.renderLoupe(loupe, 140);
    ASSERT_EQ(loupe.width(), 140);
    ASSERT_EQ(loupe.height(), 140);
    const auto inverted = [](Pixel p) {
        return Pixel{static_cast<std::uint8_t>(255 - p.blue), static_cast<std::uint8_t>(255 - p.green),
                     static_cast<std::uint8_t>(255 - p.red), 255};
    };
    // Target (70 + 2·dx + i, 70 + 2·dy + j) shows picture pixel (point + dx, point + dy).
    for (std::int32_t dy = -35; dy < 35; ++dy)
        for (std::int32_t dx = -35; dx < 35; ++dx) {
            const Pixel p = picture->getPixel(v.point.x + dx, v.point.y + dy);
            for (std::int32_t j = 0; j < 2; ++j)
                for (std::int32_t i = 0; i < 2; ++i) {
                    const std::int32_t tx = 70 + 2 * dx + i, ty = 70 + 2 * dy + j;
                    // The west and north edges: one pixel just outside the part.
                    const bool line = (tx == 69 && ty >= 69) || (ty == 69 && tx >= 69);
                    ASSERT_EQ(loupe.getPixel(tx, ty), line ? inverted(p) : p) << tx << ',' << ty;
                }
        }
    // Near the picture's corner the rest is the checkerboard.
    e.core.setCropArea(Rect{0, 0, 100, 100});
    e.core.keyDown(FrameKey::left, 0);
    ASSERT_EQ(e.core.loupeView().point, (Point{0, 0}));
    e.core.renderLoupe(loupe, 140);
    ScreenBitmap board(140, 140);
    CropEditorCore::drawCheckerboard(board, Rect{0, 0, 140, 140});
    EXPECT_EQ(loupe.getPixel(10, 10), board.getPixel(10, 10));
    EXPECT_EQ(loupe.getPixel(69, 100), inverted(board.getPixel(69, 100))) << "the west line is drawn over it";
    EXPECT_EQ(loupe.getPixel(70, 70), picture->getPixel(0, 0));
    // Without a loupe, only the checkerboard.
    e.core.endKeySeries();
    e.core.renderLoupe(loupe, 140);
    EXPECT_TRUE(test::sameBlock(loupe, board));
}

} // namespace
} // namespace ramkor
