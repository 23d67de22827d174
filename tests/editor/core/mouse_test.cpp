// SPDX-License-Identifier: GPL-3.0-or-later
// Hovering, pressing, dragging and releasing on the main window's editor (446 x 458,
// border 2, display 442 x 331 for an 800 x 600 picture). Points are display points; the
// helpers add the border.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

namespace ramkor {
namespace {

// Width of the control's border: every helper below adds it to a display point to get the control
// coordinate the core expects, so display (150, 100) is sent as (152, 102).
constexpr int b = 2;

// Holds an 800 x 600 picture, shown 442 x 331, with the frame {100, 50, 200, 183}. It then clears
// the host, so the counts each test checks start from that test's own actions.
struct MouseEditor : test::Editor {
    MouseEditor() : Editor(test::mainWidth, test::mainHeight)
    {
        hold(800, 600);
        core.setCropArea(Rect{100, 50, 200, 183});
        host.clear();
    }
    // Hover sends no buttons held; move sends ssLeft to stand for a drag with the left button
    // down.
    void hover(int x, int y) { core.mouseMove(0, x + b, y + b); }
    void press(int x, int y, MouseButton button = mbLeft, ShiftState s = ssLeft)
    {
        core.mouseDown(button, s, x + b, y + b);
    }
    void move(int x, int y) { core.mouseMove(ssLeft, x + b, y + b); }
    void release(int x, int y, MouseButton button = mbLeft) { core.mouseUp(button, 0, x + b, y + b); }
};

TEST(EditorMouse, HoverSelectsWhatAPressWillDo)
{
    struct Case {
        Rect frame;
        Point at;
        Direction anchor;
        Cursor cursor;
    };
    // The edge zones reach past the frame. (150, 194) lies 11 below the bottom and still selects
    // south, and (211, 116) lies 11 right of the east edge. Yet (201, 100) is one pixel outside,
    // away from any anchor, and selects nothing, while (200, 100) on the edge selects the whole
    // frame.
    const Case cases[] = {
        {{100, 50, 200, 183}, {105, 55}, dirNorth | dirWest, crSizeNWSE},
        {{100, 50, 200, 183}, {150, 120}, dirAll, crSizeAll},
        {{100, 50, 200, 183}, {300, 300}, dirNone, crCross},
        {{100, 50, 200, 183}, {195, 180}, dirSouth | dirEast, crSizeNWSE},
        {{100, 50, 200, 183}, {210, 40}, dirNorth | dirEast, crSizeNESW},
        {{100, 50, 200, 183}, {95, 190}, dirSouth | dirWest, crSizeNESW},
        {{100, 50, 200, 183}, {150, 194}, dirSouth, crSizeNS},
        {{100, 50, 200, 183}, {211, 116}, dirEast, crSizeWE},
        {{100, 50, 200, 183}, {89, 116}, dirWest, crSizeWE},
        {{100, 50, 200, 183}, {200, 100}, dirAll, crSizeAll}, // on the right edge, away from anchors
        {{100, 50, 200, 183}, {201, 100}, dirNone, crCross},
        // Every zone holds the centre of a small frame; north, tested last, wins.
        {{100, 50, 110, 60}, {105, 55}, dirNorth, crSizeNS},
        // The work area's right border column counts as inside.
        {{100, 50, 200, 183}, {442, 10}, dirNone, crCross},
    };
    // A fresh editor for each case, so one hover's selection or cursor cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ',' << c.at.y);
        MouseEditor e;
        e.core.setCropArea(c.frame);
        e.hover(c.at.x, c.at.y);
        EXPECT_EQ(e.core.anchorSelected(), c.anchor);
        EXPECT_EQ(e.core.cursor(), c.cursor);
        EXPECT_EQ(e.host.cursor, c.cursor);
        EXPECT_EQ(e.core.mousePos(), c.at);
        // Hovering never composes or repaints.
        EXPECT_EQ(e.host.repaints, 0);
        EXPECT_EQ(e.host.invalidates, 0);
    }
}

TEST(EditorMouse, LeavingTheWorkAreaKeepsTheSelection)
{
    MouseEditor e;
    e.hover(105, 55);
    // Control (1, 1) is inside the 2-pixel border, so it falls outside the work area. The cursor
    // goes back to default, but the anchor and last display position from the hover stay.
    e.core.mouseMove(0, 1, 1); // control point on the bevel
    EXPECT_EQ(e.core.cursor(), crDefault);
    EXPECT_EQ(e.core.anchorSelected(), dirNorth | dirWest);
    EXPECT_EQ(e.core.mousePos(), (Point{105, 55}));
}

TEST(EditorMouse, PressesThatDoNotStartADrag)
{
    struct Case {
        const char* what;
        Point control;
        MouseButton button;
        ShiftState shift;
    };
    // Control coordinates here already include the border. (152, 102) is display (150, 100) inside
    // the frame, and x 445 is display 443, past the last column 442.
    const Case cases[] = {
        {"outside the work area", {1, 1}, mbLeft, ssLeft},
        {"right button", {152, 102}, mbRight, ssRight},
        {"middle button", {152, 102}, mbMiddle, ssMiddle},
        {"second press of a double click", {152, 102}, mbLeft, ssLeft | ssDouble},
        {"beyond the right edge", {445, 100}, mbLeft, ssLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MouseEditor e;
        e.core.mouseDown(c.button, c.shift, c.control.x, c.control.y);
        EXPECT_FALSE(e.core.buttonHeld());
        // After a rejected press, a drag-like move and release must neither change the frame nor
        // repaint.
        e.core.mouseMove(ssLeft, 300, 300);
        e.core.mouseUp(c.button, 0, 300, 300);
        EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 200, 183}));
        EXPECT_EQ(e.host.repaints, 0);
    }
}

TEST(EditorMouse, PressOnTheRightBorderColumnStartsADrag)
{
    MouseEditor e;
    // Control x 444 is display 442, the work area's right border column, which still counts as
    // inside.
    e.core.mouseDown(mbLeft, ssLeft, 444, 100); // control x = work area Right
    EXPECT_TRUE(e.core.buttonHeld());
    EXPECT_EQ(e.core.dragOrigin(), (Point{442, 98}));
}

TEST(EditorMouse, AnchorPressesTakeTheFixedCorner)
{
    struct Case {
        Point hover;
        Point origin;
    };
    // The origin is the corner opposite the grabbed anchor; a side takes the corner across from
    // it, so west takes (200, 183). With the whole frame or nothing selected, the origin is the
    // press point itself.
    const Case cases[] = {
        {{100, 50}, {200, 183}},  // north-west
        {{100, 116}, {200, 183}}, // west
        {{150, 50}, {200, 183}},  // north
        {{100, 183}, {200, 50}},  // south-west
        {{200, 50}, {100, 183}},  // north-east
        {{150, 183}, {100, 50}},  // south
        {{200, 116}, {100, 50}},  // east
        {{200, 183}, {100, 50}},  // south-east
        {{150, 120}, {150, 120}}, // the whole frame: the press point
        {{300, 300}, {300, 300}}, // nothing: the press point
    };
    for (const Case& c : cases) {
        MouseEditor e;
        e.hover(c.hover.x, c.hover.y);
        e.press(c.hover.x, c.hover.y);
        EXPECT_EQ(e.core.dragOrigin(), c.origin) << c.hover.x << ',' << c.hover.y;
        EXPECT_EQ(e.host.repaints, 0); // a press neither composes nor repaints
    }
}

TEST(EditorMouse, MovingTheWholeFrameStaysOnThePicture)
{
    struct Case {
        Point to;
        Point offset;
        Rect after;
    };
    // The offset is clamped so the moved frame stays within 442 x 331. Pressing at (150, 100) and
    // moving to (600, 100) asks for +450, but the right edge 200 can only go 242 further. Moving
    // up to -300 lets the top 50 go only -50.
    const Case cases[] = {
        {{600, 100}, {242, 0}, {342, 50, 442, 183}},  {{0, 100}, {-100, 0}, {0, 50, 100, 183}},
        {{150, 500}, {0, 148}, {100, 198, 200, 331}}, {{150, -300}, {0, -50}, {100, 0, 200, 133}},
        {{170, 110}, {20, 10}, {120, 60, 220, 193}},
    };
    for (const Case& c : cases) {
        MouseEditor e;
        e.hover(150, 100);
        e.press(150, 100);
        e.move(c.to.x, c.to.y);
        EXPECT_EQ(e.core.cursor(), crSizeAll);
        EXPECT_EQ(e.core.moveOffset(), c.offset);
        // While the button is held, only the offset changes, with one repaint for the move. The
        // release applies the offset to the frame and repaints once more.
        EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 200, 183})); // shown shifted, not yet moved
        EXPECT_EQ(e.host.repaints, 1);
        e.release(c.to.x, c.to.y);
        EXPECT_EQ(e.core.cropArea(), c.after);
        EXPECT_EQ(e.core.moveOffset(), (Point{0, 0}));
        EXPECT_EQ(e.core.anchorSelected(), dirNone);
        EXPECT_FALSE(e.core.buttonHeld());
        EXPECT_EQ(e.host.repaints, 2);
    }
}

TEST(EditorMouse, DrawingANewFrame)
{
    struct Case {
        const char* what;
        bool lock;
        Point from, to;
        Rect during, after;
    };
    // During the drag the frame runs from the press point to the pointer, so it may be reversed
    // (left > right); the release puts it in order. In the locked case the height stops at the
    // display bottom 331. The width follows a ratio of three wide to four high: 131 · 3 / 4 =
    // 98.25, giving 98.
    const Case cases[] = {
        {"locked", true, {300, 200}, {440, 320}, {300, 200, 398, 331}, {300, 200, 398, 331}},
        {"up and left, held reversed", true, {300, 200}, {250, 100}, {300, 200, 250, 134}, {250, 134, 300, 200}},
        {"unlocked below the picture", false, {100, 400}, {200, 300}, {100, 400, 200, 300}, {100, 300, 200, 400}},
        {"unlocked out of the control", false, {300, 200}, {900, -50}, {300, 200, 442, 0}, {300, 0, 442, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MouseEditor e;
        e.core.setKeepAspectRatio(c.lock);
        e.core.setCropArea(Rect{0, 0, 50, 50});
        e.hover(c.from.x, c.from.y);
        ASSERT_EQ(e.core.anchorSelected(), dirNone);
        e.press(c.from.x, c.from.y);
        e.move(c.to.x, c.to.y);
        EXPECT_EQ(e.core.cursor(), crCross);
        EXPECT_EQ(e.core.cropArea(), c.during);
        // Releasing a different button from the one pressed still ends the drag.
        e.release(c.to.x, c.to.y, mbRight); // any button ends the drag
        EXPECT_EQ(e.core.cropArea(), c.after);
    }
}

// With no move in between, the release keeps the frame but still repaints once.
TEST(EditorMouse, PressAndReleaseWithoutAMoveKeepsTheFrame)
{
    MouseEditor e;
    e.hover(300, 300);
    e.press(300, 300);
    e.release(300, 300);
    EXPECT_EQ(e.core.cropArea(), (Rect{100, 50, 200, 183}));
    EXPECT_EQ(e.host.repaints, 1);
}

// A move back onto the press point makes a frame of zero width and height. The core replaces it
// with {0, 0, 248, 331}, full display height, both during the drag and after the release.
TEST(EditorMouse, AZeroSizeFrameBecomesTheDefaultFrame)
{
    MouseEditor e;
    e.hover(300, 300);
    e.press(300, 300);
    e.move(300, 300);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 248, 331}));
    e.release(300, 300);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 248, 331}));
}

TEST(EditorMouse, ResizingByAnAnchor)
{
    struct Case {
        Point hover, to;
        bool lock;
        Rect during, after;
        Cursor cursor;
    };
    // A side anchor ignores the other coordinate, so x 999 leaves the north drag a pure height
    // change. Under the lock, the north edge dragged to 20 gives height 163 and width 163 · 3 / 4
    // = 122, so left = 200 - 122 = 78. The east edge dragged to 430 would need height 440. The
    // bottom then stops at 331, and height 281 gives width 210, so right = 310.
    const Case cases[] = {
        {{150, 50}, {999, 20}, false, {200, 183, 100, 20}, {100, 20, 200, 183}, crSizeNS},
        {{150, 50}, {0, 20}, true, {200, 183, 78, 20}, {78, 20, 200, 183}, crSizeNS},
        {{200, 116}, {300, 120}, true, {100, 50, 300, 316}, {100, 50, 300, 316}, crSizeWE},
        {{200, 116}, {430, 0}, true, {100, 50, 310, 331}, {100, 50, 310, 331}, crSizeWE},
        {{200, 183}, {250, 400}, false, {100, 50, 250, 331}, {100, 50, 250, 331}, crSizeNWSE},
        {{100, 183}, {20, 300}, false, {200, 50, 20, 300}, {20, 50, 200, 300}, crSizeNESW},
    };
    for (const Case& c : cases) {
        MouseEditor e;
        e.core.setKeepAspectRatio(c.lock);
        e.core.setCropArea(Rect{100, 50, 200, 183});
        e.hover(c.hover.x, c.hover.y);
        e.press(c.hover.x, c.hover.y);
        e.move(c.to.x, c.to.y);
        EXPECT_EQ(e.core.cropArea(), c.during) << c.hover.x << ',' << c.hover.y;
        EXPECT_EQ(e.core.cursor(), c.cursor);
        e.release(c.to.x, c.to.y);
        EXPECT_EQ(e.core.cropArea(), c.after) << c.hover.x << ',' << c.hover.y;
    }
}

TEST(EditorMouse, NoHandlerResamplesThePicture)
{
    MouseEditor e;
    // The address is kept so that the end of the test can tell whether the display copy was
    // replaced.
    const CustomBitmap* display = &e.core.resampledBitmap();
    const Pixel sample = display->getPixel(7, 9);
    for (const Point p : {Point{150, 100}, Point{200, 183}, Point{300, 300}}) {
        e.hover(p.x, p.y);
        e.press(p.x, p.y);
        // Several moves per drag, so every move handler runs, not just the first.
        for (int i = 0; i < 5; ++i)
            e.move(p.x + 13 * i, p.y - 7 * i);
        e.release(p.x, p.y);
    }
    // The display copy is rebuilt only as a new object; the same one is still there.
    EXPECT_EQ(&e.core.resampledBitmap(), display);
    EXPECT_EQ(display->getPixel(7, 9), sample);
}

TEST(EditorMouse, WithoutAPictureMovesOnlySetTheDefaultCursor)
{
    // A bare editor with no picture held, to check that mouse handling still works without one.
    test::Editor e(test::mainWidth, test::mainHeight);
    e.core.mouseMove(0, 200, 200);
    EXPECT_EQ(e.core.cursor(), crDefault);
    e.core.mouseDown(mbLeft, ssLeft, 200, 200);
    // Even without a picture, a press is recorded as held, so the later release ends it.
    EXPECT_TRUE(e.core.buttonHeld());
    // Cleared here so the counts below cover only the move and the release.
    e.host.clear();
    e.core.mouseMove(ssLeft, 300, 300);
    EXPECT_EQ(e.core.cropArea(), Rect{});
    // With no picture, a drag neither builds a frame nor repaints until the button comes up.
    EXPECT_EQ(e.host.repaints, 0);
    e.core.mouseUp(mbLeft, 0, 300, 300);
    EXPECT_FALSE(e.core.buttonHeld());
    EXPECT_EQ(e.host.repaints, 1);
    EXPECT_EQ(e.core.cropArea(), Rect{}); // no picture, so no default frame
}

} // namespace
} // namespace ramkor
