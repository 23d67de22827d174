// SPDX-License-Identifier: GPL-3.0-or-later
// Frame geometry on the main window's display of a 4:3 picture: bounds (0, 0, 442, 331),
// ratio 3 : 4.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

namespace ramkor {
namespace {

using test::Editor;

// MainEditor's 800 x 600 picture is shown in these bounds. Every constrain and minimum case below
// passes them explicitly, so the expected frames are cut at x 442 and y 331.
constexpr Rect bounds{0, 0, 442, 331};

// An editor at the main window's size that holds an 800 x 600 picture, so its display and default
// ratio match the bounds above.
struct MainEditor : Editor {
    MainEditor() : Editor(test::mainWidth, test::mainHeight) { hold(800, 600); }
};

// The direction has one flag per axis on which b differs from a. For example, (10, 10) to (5, 15)
// has x falling and y rising, so it is south-west. Equal points give dirNone, and an axis with no
// difference adds no flag.
TEST(EditorGeometry, DirectionBetweenTwoPoints)
{
    struct Case {
        Point a, b;
        Direction d;
    };
    const Case cases[] = {
        {{10, 10}, {10, 20}, dirSouth},
        {{10, 10}, {10, 10}, dirNone},
        {{10, 10}, {5, 5}, dirNorth | dirWest},
        {{10, 10}, {20, 5}, dirNorth | dirEast},
        {{10, 10}, {0, 10}, dirWest},
        {{0, 0}, {442, 331}, dirSouth | dirEast},
        {{10, 10}, {5, 15}, dirSouth | dirWest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropEditorCore::directionBetween(c.a, c.b), c.d) << c.b.x << ',' << c.b.y;
}

// Around an anchor at (100, 50) with size 11, (111, 39) is near and (112, 50) is not. So the zone
// reaches size pixels either way, inclusive, and is 2 x size + 1 across. Sizes 3 and 9 show the
// same edge.
TEST(EditorGeometry, AnchorHitZoneIsASquareOfTwiceTheSizePlusOne)
{
    struct Case {
        int anchorSize;
        Point mouse;
        bool near;
    };
    const Case cases[] = {
        {11, {111, 39}, true},  {11, {112, 50}, false}, {11, {89, 61}, true},  {11, {88, 50}, false},
        {11, {100, 62}, false}, {3, {103, 47}, true},   {3, {104, 50}, false}, {9, {109, 41}, true},
    };
    for (const Case& c : cases) {
        Editor e;
        e.core.setAnchorSize(static_cast<std::uint8_t>(c.anchorSize));
        EXPECT_EQ(e.core.isNearAnchor(c.mouse, Point{100, 50}), c.near)
            << c.anchorSize << ": " << c.mouse.x << ',' << c.mouse.y;
    }
}

// One call of constrainFrame: lock and ratio are set first, current becomes the crop area, and the
// drag direction comes from the frame's own corners.
struct ConstrainCase {
    const char* what;
    bool lock;
    const char* ratio;
    // dirNone is a newly drawn frame. Any other value is the edge or corner being dragged.
    Direction anchor;
    Rect current; // the crop area, read by unlocked edge drags
    Rect frame;   // fixed corner, moving corner
    Rect expected;
};

TEST(EditorGeometry, ConstrainFrame)
{
    // 100 wide and 133 high, since at 3 : 4 the height is 100 * 4 / 3 = 133.3 truncated.
    const Rect f{100, 50, 200, 183};
    // Locked, the height follows the width. In "cut at the bottom", a width of 140 gives height
    // 186 and bottom 386 > 331. The height is cut to 131, and the width becomes 131 * 3 / 4 = 98,
    // so right is 398. For "north edge locked", the height 163 gives width 122, so left is 200 -
    // 122 = 78.
    const ConstrainCase cases[] = {
        {"new frame, y only gives the sign", true, "3:4", dirNone, {}, {100, 50, 200, 300}, {100, 50, 200, 183}},
        {"new frame to the bottom bound", true, "3:4", dirNone, {}, {100, 50, 200, 330}, {100, 50, 200, 183}},
        {"new frame cut at the bottom", true, "3:4", dirNone, {}, {300, 200, 440, 320}, {300, 200, 398, 331}},
        {"new frame up and left", true, "3:4", dirNone, {}, {300, 200, 250, 100}, {300, 200, 250, 134}},
        {"new frame past the right bound", true, "3:4", dirNone, {}, {400, 10, 600, 20}, {400, 10, 442, 66}},
        {"new frame unlocked past two bounds", false, "3:4", dirNone, {}, {400, 300, 600, 500}, {400, 300, 442, 331}},
        {"new frame unlocked up and left past", false, "3:4", dirNone, {}, {40, 30, -60, -20}, {40, 30, 0, 0}},
        {"north edge unlocked", false, "3:4", dirNorth, f, {200, 183, 17, 20}, {200, 183, 100, 20}},
        {"north edge locked", true, "3:4", dirNorth, f, {200, 183, 17, 20}, {200, 183, 78, 20}},
        {"north edge locked, cut at the left", true, "3:4", dirNorth, f, {100, 300, 0, 0}, {100, 300, 0, 167}},
        {"south edge locked", true, "3:4", dirSouth, f, {100, 50, 999, 250}, {100, 50, 250, 250}},
        {"east edge locked", true, "3:4", dirEast, f, {100, 50, 300, 120}, {100, 50, 300, 316}},
        {"east edge unlocked", false, "3:4", dirEast, f, {100, 50, 300, 120}, {100, 50, 300, 183}},
        {"east edge locked, cut at the bottom", true, "3:4", dirEast, f, {100, 50, 430, 120}, {100, 50, 310, 331}},
        {"west edge locked", true, "3:4", dirWest, f, {200, 183, 150, 0}, {200, 183, 150, 117}},
        {"west edge locked, cut at the top", true, "3:4", dirWest, f, {200, 183, 0, 0}, {200, 183, 63, 0}},
        {"south-east corner locked, turned upward and cut",
         true,
         "3:4",
         dirSouth | dirEast,
         f,
         {100, 50, 160, 0},
         {100, 50, 137, 0}},
        {"south-west corner locked", true, "3:4", dirSouth | dirWest, f, {200, 50, 140, 100}, {200, 50, 140, 130}},
        {"north edge, 5 : 7 truncates low", true, "5:7", dirNorth, f, {200, 183, 0, 162}, {200, 183, 186, 162}},
    };
    for (const ConstrainCase& c : cases) {
        SCOPED_TRACE(c.what);
        MainEditor e;
        e.core.setKeepAspectRatio(c.lock);
        e.core.setAspectRatio(c.ratio);
        // Unlocked edge drags take the undragged sides from this crop area. In "north edge
        // unlocked", left stays at f's 100.
        e.core.setCropArea(c.current);
        const Direction d =
            CropEditorCore::directionBetween(Point{c.frame.left, c.frame.top}, Point{c.frame.right, c.frame.bottom});
        EXPECT_EQ(e.core.constrainFrame(c.frame, d, bounds, c.anchor), c.expected);
    }
}

// Widening past a bound lays the frame against it. For example, 430 + 40 = 470 > 442, so the frame
// spans 402 to 442. A north-west frame at 20, 20 cannot grow to -20, so it spans 40 to 0 and 30 to
// 0.
TEST(EditorGeometry, EnforceMinimumSize)
{
    struct Case {
        bool lock;
        int minW, minH;
        Rect frame, expected;
    };
    const Case cases[] = {
        {false, 40, 30, {100, 50, 110, 55}, {100, 50, 140, 80}},
        {false, 40, 30, {430, 50, 435, 55}, {402, 50, 442, 80}}, // laid against the right bound
        {false, 40, 30, {100, 50, 90, 45}, {100, 50, 60, 20}},
        {false, 40, 30, {20, 20, 10, 10}, {40, 30, 0, 0}},       // laid against the left and top bounds
        {false, 40, 30, {100, 50, 300, 55}, {100, 50, 300, 80}}, // only the height is short
        {false, 0, 0, {100, 50, 100, 50}, {100, 50, 100, 50}},
        // Locked: widening sets the height to the minimum whatever the ratio.
        {true, 40, 53, {100, 50, 110, 200}, {100, 50, 140, 103}},
    };
    for (const Case& c : cases) {
        MainEditor e;
        e.core.setKeepAspectRatio(c.lock);
        e.core.setMinWidth(c.minW);
        e.core.setMinHeight(c.minH);
        // Confirms both setters kept the values before the frame is judged against them.
        ASSERT_EQ(e.core.minWidth(), c.minW);
        ASSERT_EQ(e.core.minHeight(), c.minH);
        const Direction d =
            CropEditorCore::directionBetween(Point{c.frame.left, c.frame.top}, Point{c.frame.right, c.frame.bottom});
        EXPECT_EQ(e.core.enforceMinimumSize(c.frame, d, bounds), c.expected)
            << c.frame.left << ',' << c.frame.top << ',' << c.frame.right << ',' << c.frame.bottom;
    }
}

// The 30 x 20 picture is itself under the 40 x 30 minimum, so the 10 x 5 frame comes back
// unchanged although the 442 x 294 display has room for the minimum.
TEST(EditorGeometry, MinimumIsNotAppliedToAPictureSmallerThanIt)
{
    Editor e(test::mainWidth, test::mainHeight);
    e.hold(30, 20); // enlarged to 442 x 294 for display
    e.core.setKeepAspectRatio(false);
    e.core.setMinWidth(40);
    e.core.setMinHeight(30);
    EXPECT_EQ(e.core.enforceMinimumSize(Rect{100, 50, 110, 55}, dirSouth | dirEast, Rect{0, 0, 442, 294}),
              (Rect{100, 50, 110, 55}));
}

// Locked, the default frame is as high as the display, with width 331 * 3 / 4 = 248.25 truncated
// to 248. Unlocked, it covers all of 442 x 331.
TEST(EditorGeometry, DefaultFrameIsForTheWholeDisplayWhateverAnchorIsSelected)
{
    const Direction selections[] = {dirNone, dirNorth, dirSouth, dirWest, dirEast, dirNorth | dirWest, dirAll};
    for (const bool lock : {true, false}) {
        for (const Direction hovered : selections) {
            SCOPED_TRACE(testing::Message() << "lock " << lock << " anchor " << hovered);
            MainEditor e;
            e.core.setKeepAspectRatio(lock);
            e.core.setCropArea(Rect{100, 50, 200, 183});
            // Leave the anchor selected by hovering over it, then make the default frame.
            if (hovered != dirNone && hovered != dirAll) {
                const Rect f = e.core.cropArea();
                const int x = (hovered & dirWest) ? f.left : (hovered & dirEast) ? f.right : (f.left + f.right) / 2;
                const int y = (hovered & dirNorth) ? f.top : (hovered & dirSouth) ? f.bottom : (f.top + f.bottom) / 2;
                // Hovering two pixels off the chosen edge or corner point, inside its hit zone,
                // selects that anchor.
                e.core.mouseMove(0, x + 2, y + 2);
            } else if (hovered == dirAll) {
                // A point inside the frame and away from every anchor, which selects the whole
                // frame.
                e.core.mouseMove(0, 152, 122);
            }
            // Makes sure the hover gave the intended selection, so that a failure below is about
            // makeDefaultFrame.
            ASSERT_EQ(e.core.anchorSelected(), hovered);
            e.core.makeDefaultFrame();
            EXPECT_EQ(e.core.cropArea(), lock ? (Rect{0, 0, 248, 331}) : (Rect{0, 0, 442, 331}));
        }
    }
}

} // namespace
} // namespace ramkor
