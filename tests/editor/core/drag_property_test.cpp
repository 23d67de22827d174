// SPDX-License-Identifier: GPL-3.0-or-later
// Random drags over random pictures, ratios and locks. After every release the frame must
// be in order, inside the bounds the drag respects, and, under the lock, of the locked
// ratio to within the one pixel that truncation allows.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace ramkor {
namespace {

// The derived side d of a side s at the ratio a : b is never larger than s * a / b and
// at most one pixel smaller (truncation, and extended precision at exact multiples).
bool derivedWithinOnePixel(std::int64_t s, std::int64_t d, std::int64_t a, std::int64_t b)
{
    const std::int64_t excess = s * a - d * b;
    return excess >= 0 && excess <= b;
}

struct Drag {
    bool drawing = false; // a new frame or an anchor, not a move
    bool moving = false;
    bool moved = false; // at least one move arrived while the button was held
    bool fromAnchor = false;
    bool originInside = false; // the fixed corner lies on the displayed picture
    Rect before;               // the frame when the drag started
};

TEST(EditorDragProperty, FramesStayInOrderInBoundsAndInRatio)
{
    const char* ratios[] = {"3:4", "16:9", "1:1", "5:7", "4:3", "2:1", "1:3", "10:11", "7:5", "21:20"};
    std::mt19937 random(4242);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int checkedRatios = 0;
    int checkedReleases = 0;
    for (int sequence = 0; sequence < 3000; ++sequence) {
        test::Editor e(pick(40, 160), pick(40, 160));
        e.core.setKeepAspectRatio(pick(0, 3) != 0);
        e.core.setAspectRatio(ratios[pick(0, 9)]);
        if (pick(0, 1) == 0) {
            e.core.setMinWidth(pick(0, 30));
            e.core.setMinHeight(pick(0, 30));
        }
        e.hold(pick(1, 90), pick(1, 90));
        const Rect area = e.core.computeWorkArea();
        const std::int32_t dw = e.core.resampledBitmap().width(), dh = e.core.resampledBitmap().height();
        const AspectPair ratio = e.core.ratio();
        std::ostringstream log;
        log << "sequence " << sequence << " control " << e.core.width() << 'x' << e.core.height() << " ratio "
            << e.core.aspectRatio() << " lock " << e.core.keepAspectRatio() << " min " << e.core.minWidth() << 'x'
            << e.core.minHeight() << " display " << dw << 'x' << dh << ':';
        Drag drag;
        for (int event = 0; event < 30; ++event) {
            // Mostly inside the work area, sometimes well outside the control.
            const bool far = pick(0, 9) == 0;
            const int x = far ? pick(-40, area.right + 40) : pick(area.left, area.right);
            const int y = far ? pick(-40, area.bottom + 40) : pick(area.top, area.bottom);
            const int kind = pick(0, 9);
            if (kind <= 2) {
                e.core.mouseMove(e.core.buttonHeld() ? ssLeft : 0, x, y);
                log << " m" << x << ',' << y;
                if (e.core.buttonHeld())
                    drag.moved = true;
            } else if (kind <= 4 && !e.core.buttonHeld()) {
                const bool right = pick(0, 7) == 0, twice = pick(0, 7) == 0;
                drag = Drag{};
                drag.before = e.core.cropArea();
                const Direction hovered = e.core.anchorSelected();
                e.core.mouseDown(right ? mbRight : mbLeft, twice ? ssDouble : ssLeft, x, y);
                log << " p" << x << ',' << y << (right ? "r" : "") << (twice ? "d" : "");
                drag.moving = hovered == dirAll;
                drag.drawing = !drag.moving;
                drag.fromAnchor = hovered != dirNone && hovered != dirAll;
                const Point o = e.core.dragOrigin();
                drag.originInside = o.x >= 0 && o.y >= 0 && o.x <= dw && o.y <= dh;
            } else if (kind <= 6) {
                const bool wasHeld = e.core.buttonHeld();
                e.core.mouseUp(pick(0, 5) == 0 ? mbRight : mbLeft, 0, x, y);
                log << " r" << x << ',' << y;
                if (!wasHeld)
                    continue;
                ++checkedReleases;
                const Rect f = e.core.cropArea();
                SCOPED_TRACE(log.str());
                ASSERT_FALSE(e.core.buttonHeld());
                ASSERT_EQ(e.core.anchorSelected(), dirNone);
                ASSERT_EQ(e.core.moveOffset(), (Point{0, 0}));
                ASSERT_LE(f.left, f.right);
                ASSERT_LE(f.top, f.bottom);
                ASSERT_FALSE(f.left == f.right && f.top == f.bottom) << "a point survived the composition";
                const bool minimumFits = e.core.minWidth() <= dw && e.core.minHeight() <= dh;
                const bool beforeInside = drag.before.left >= 0 && drag.before.top >= 0 && drag.before.right <= dw &&
                                          drag.before.bottom <= dh;
                if (drag.moving && beforeInside) {
                    // Moved frames stay on the displayed picture, shape unchanged.
                    ASSERT_GE(f.left, 0);
                    ASSERT_GE(f.top, 0);
                    ASSERT_LE(f.right, dw);
                    ASSERT_LE(f.bottom, dh);
                    ASSERT_EQ(f.width(), drag.before.width());
                    ASSERT_EQ(f.height(), drag.before.height());
                }
                if (drag.drawing && drag.moved && minimumFits) {
                    // The moving corner is held to the display; so is the whole frame when
                    // the fixed corner (and, for an anchor, the frame it came from) lies on
                    // it. A fixed corner off the picture is not tested against any bound,
                    // and a side derived back from a cut one is not tested again.
                    if (drag.originInside && (!drag.fromAnchor || beforeInside)) {
                        ASSERT_GE(f.left, 0);
                        ASSERT_GE(f.top, 0);
                        ASSERT_LE(f.right, dw);
                        ASSERT_LE(f.bottom, dh);
                    }
                    const bool minimumApplied = f.width() <= e.core.minWidth() || f.height() <= e.core.minHeight();
                    if (e.core.keepAspectRatio() && !minimumApplied && f.width() > 0 && f.height() > 0) {
                        ++checkedRatios;
                        const bool ok =
                            derivedWithinOnePixel(f.width(), f.height(), ratio.vertical, ratio.horizontal) ||
                            derivedWithinOnePixel(f.height(), f.width(), ratio.horizontal, ratio.vertical);
                        ASSERT_TRUE(ok) << "frame " << f.left << ',' << f.top << ',' << f.right << ',' << f.bottom;
                    }
                }
            } else if (!e.core.buttonHeld()) {
                // Hover, with an occasional change of the lock between drags.
                if (kind == 9 && pick(0, 3) == 0) {
                    e.core.setKeepAspectRatio(!e.core.keepAspectRatio());
                    log << " lock" << e.core.keepAspectRatio();
                }
                e.core.mouseMove(0, x, y);
                log << " h" << x << ',' << y;
            }
        }
    }
    // The generator must reach the interesting cases, or the test proves little.
    EXPECT_GT(checkedReleases, 5000);
    EXPECT_GT(checkedRatios, 500);
}

} // namespace
} // namespace ramkor
