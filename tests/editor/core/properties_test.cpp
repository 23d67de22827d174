// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, the validating setters and their messages, ComputeGCD and the ratio text
// of a picture.
#include "support/editor_test_support.h"

#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace ramkor {
namespace {

using test::Editor;

// A default Editor starts at 320 x 240 with border 2, so its work area is 316 x 236, the upper
// values in the size limits. The frame starts as an empty Rect and the minimum as 0 x 0, and the
// reduced ratio equals the typed 3:4 with gcd 1.
TEST(EditorConstruction, StartsInTheDocumentedState)
{
    Editor e;
    const CropEditorCore& c = e.core;
    EXPECT_EQ(c.anchorSize(), 11);
    EXPECT_EQ(c.anchorHalfSize(), 5);
    EXPECT_EQ(c.borderSize(), 2);
    EXPECT_EQ(c.aspectRatio(), "3:4");
    EXPECT_TRUE(c.keepAspectRatio());
    EXPECT_EQ(c.minWidth(), 0);
    EXPECT_EQ(c.minHeight(), 0);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.gcd(), 1);
    EXPECT_EQ(c.ratio(), (AspectPair{3, 4}));
    EXPECT_EQ(c.sizeLimits(), (SizeLimits{3, 316, 4, 236}));
    EXPECT_EQ(c.cropArea(), Rect{});
    EXPECT_EQ(c.bitmap().width(), 0);
    EXPECT_EQ(c.virtualScreen().width(), 320);
    EXPECT_EQ(c.virtualScreen().height(), 240);
    EXPECT_EQ(c.background().width(), 320);
    EXPECT_EQ(c.cursor(), crDefault);
    EXPECT_EQ(e.host.cursor, crDefault);
    EXPECT_FALSE(c.buttonHeld());
    EXPECT_EQ(c.anchorSelected(), dirNone);
}

// Runs the action and expects it to throw E, or a type derived from it, with exactly the given
// text. No throw, or any other std::exception, is recorded as a failure with its type name.
// Anything not derived from std::exception passes out of the helper.
template <typename E> void expectError(auto&& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.what(), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error type " << typeid(e).name() << ": " << e.what();
    }
}

// One setter call: whether the value is taken and, if not, which error type and text it must
// raise.
struct ByteCase {
    int value;
    bool accepted;
    bool range; // RangeError, else InvalidArgument
    const char* message;
};

// Each case runs on a fresh editor whose anchor size is 11. The range is checked before oddness,
// so 10 reports a range error although it is also even, while 4 and 8, inside 3..9, fail as not
// odd. A refused value must leave 11 in place.
TEST(EditorAnchorSize, ChecksInOrderAndChangesNothingOnError)
{
    const ByteCase cases[] = {
        {11, true, false, ""}, // equal to the current value: accepted although out of range
        {1, false, true, "Anchor size is too small. 1 is not within the valid range of 3..9"},
        {0, false, true, "Anchor size is too small. 0 is not within the valid range of 3..9"},
        {10, false, true, "Anchor size is too large. 10 is not within the valid range of 3..9"},
        {4, false, false, "Anchor size is invalid. 4 is not an odd number."},
        {8, false, false, "Anchor size is invalid. 8 is not an odd number."},
        {3, true, false, ""},
        {9, true, false, ""},
        {7, true, false, ""},
        {300, false, true, "Anchor size is too large. 300 is not within the valid range of 3..9"},
        {-1, false, true, "Anchor size is too small. -1 is not within the valid range of 3..9"},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.value);
        Editor e;
        e.host.clear();
        if (c.accepted) {
            e.core.setAnchorSizeFrom(c.value);
            EXPECT_EQ(e.core.anchorSize(), c.value);
            // An unchanged value does not even repaint.
            EXPECT_EQ(e.host.repaints, c.value == 11 ? 0 : 1);
        } else if (c.range) {
            expectError<RangeError>([&] { e.core.setAnchorSizeFrom(c.value); }, c.message);
            EXPECT_EQ(e.core.anchorSize(), 11);
        } else {
            expectError<InvalidArgument>([&] { e.core.setAnchorSizeFrom(c.value); }, c.message);
            EXPECT_EQ(e.core.anchorSize(), 11);
        }
    }
}

// Once the size is 7 (half size 7 / 2 = 3), 11 no longer equals the current value. The range check
// therefore applies and refuses it.
TEST(EditorAnchorSize, ElevenIsRefusedOnceChanged)
{
    Editor e;
    e.core.setAnchorSize(7);
    EXPECT_EQ(e.core.anchorHalfSize(), 3);
    expectError<RangeError>([&] { e.core.setAnchorSize(11); },
                            "Anchor size is too large. 11 is not within the valid range of 3..9");
    EXPECT_EQ(e.core.anchorSize(), 7);
}

// The work area is the 320 x 240 editor inset by the border on every side, so a border of 5 gives
// Rect{5, 5, 315, 235}. A refused border must leave 2.
TEST(EditorBorderSize, ChecksAndRefitsTheWorkArea)
{
    const ByteCase cases[] = {
        {1, false, true, "Border size is too small. 1 is not within the valid range of 2..10"},
        {11, false, true, "Border size is too large. 11 is not within the valid range of 2..10"},
        {256, false, true, "Border size is too large. 256 is not within the valid range of 2..10"},
        {2, true, false, ""},
        {10, true, false, ""},
        {5, true, false, ""},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.value);
        Editor e;
        if (c.accepted) {
            e.core.setBorderSizeFrom(c.value);
            EXPECT_EQ(e.core.borderSize(), c.value);
            EXPECT_EQ(e.core.computeWorkArea(), (Rect{c.value, c.value, 320 - c.value, 240 - c.value}));
        } else {
            expectError<RangeError>([&] { e.core.setBorderSizeFrom(c.value); }, c.message);
            EXPECT_EQ(e.core.borderSize(), 2);
        }
    }
}

TEST(EditorBorderSize, TenRefitsTheHeldPicture)
{
    Editor e;
    e.hold(400, 300);
    EXPECT_EQ(e.core.resampledBitmap().width(), 314); // 316 x 236 work area: 236 * 400 / 300
    e.core.setBorderSize(10);
    // Work area 300 x 220: 300 * 300 / 400 = 225 > 220, so 220 * 400 / 300 = 293.
    EXPECT_EQ(e.core.resampledBitmap().width(), 293);
    EXPECT_EQ(e.core.resampledBitmap().height(), 220);
}

// x and y are the numbers as typed, and gcd is their greatest common divisor. h and v are the
// reduced pair, and minW and minH the minimum frame that follows from it.
struct RatioCase {
    const char* text;
    int x, y, gcd, h, v, minW, minH;
};

// The pair is reduced by its gcd (1920:1080 by 120 to 16:9), while the text is stored as typed.
// The minimum frame is the reduced pair times ten for 16:9, 3:4, 1:1 and 3:2. It is taken unscaled
// for 16:15 and for 2147483647:2147483646.
TEST(EditorAspectRatio, ParsesReducesAndSetsTheMinimumFrame)
{
    const RatioCase cases[] = {
        {"16:9", 16, 9, 1, 16, 9, 160, 90},
        {"1920:1080", 1920, 1080, 120, 16, 9, 160, 90},
        {"16:15", 16, 15, 1, 16, 15, 16, 15},
        {"003:004", 3, 4, 1, 3, 4, 30, 40},
        {"1:1", 1, 1, 1, 1, 1, 10, 10},
        {"30:20", 30, 20, 10, 3, 2, 30, 20},
        {"2147483647:2147483646", 2147483647, 2147483646, 1, 2147483647, 2147483646, 2147483647, 2147483646},
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.text);
        Editor e;
        e.core.setAspectRatio(c.text);
        EXPECT_EQ(e.core.aspectRatio(), c.text);
        EXPECT_EQ(e.core.aspectX(), c.x);
        EXPECT_EQ(e.core.aspectY(), c.y);
        EXPECT_EQ(e.core.gcd(), c.gcd);
        EXPECT_EQ(e.core.ratio(), (AspectPair{c.h, c.v}));
        EXPECT_EQ(e.core.minWidth(), c.minW);
        EXPECT_EQ(e.core.minHeight(), c.minH);
        // The limits never follow the ratio.
        EXPECT_EQ(e.core.sizeLimits(), (SizeLimits{3, 316, 4, 236}));
    }
}

// Only a text that differs from the stored one counts as a change. "3:4" again leaves the 0 x 0
// minimum, while "003:004" and then "3:4" each recompute it, so the minimum width of 100 set
// between them is replaced by 30 x 40.
TEST(EditorAspectRatio, TheDefaultTextWithZerosIsAChange)
{
    Editor e;
    e.core.setAspectRatio("3:4"); // unchanged: the minimum stays 0 x 0
    EXPECT_EQ(e.core.minWidth(), 0);
    e.core.setAspectRatio("003:004");
    e.core.setMinWidth(100);
    e.core.setAspectRatio("3:4");
    EXPECT_EQ(e.core.minWidth(), 30);
    EXPECT_EQ(e.core.minHeight(), 40);
}

// Every malformed text must leave the ratio, its reduced pair, the minimum and the frame as they
// were, and must ask for no invalidate. Texts with a second colon, and numbers beyond 32 bits,
// fail while converting a part to an integer, with a ConvertError naming that part. The rest fail
// as InvalidArgument quoting the whole text.
TEST(EditorAspectRatio, RefusesMalformedTextsBeforeStoringAnything)
{
    struct Bad {
        const char* text;
        bool convert; // ConvertError, else InvalidArgument
        const char* message;
    };
    const auto ratioMessage = [](const std::string& t) {
        return "Aspect ratio value is invalid. " + t + " contain invalid number.";
    };
    const Bad cases[] = {
        {"3 :4", false, nullptr},
        {"3/4", false, nullptr},
        {"-3:4", false, nullptr},
        {"+3:4", false, nullptr},
        {"a:4", false, nullptr},
        {"34", false, nullptr},
        {"34:", false, nullptr},
        {"", false, nullptr},
        {":", false, nullptr},
        {"3:4:5", true, "\"4:5\" is an invalid integer"},
        {":4:5", true, "\":4\" is an invalid integer"},
        {"99999999999:1", true, "\"99999999999\" is an invalid integer"},
        {"1:99999999999", true, "\"99999999999\" is an invalid integer"},
        // A zero number leaves nothing to keep the frame to.
        {"0:5", false, nullptr},
        {"4:0", false, nullptr},
        {":4", false, nullptr},
        {"0:0", false, nullptr},
        {"000:7", false, nullptr},
        // Ten times the small side would not fit in 32 bits.
        {"1:2000000000", false, nullptr},
        {"300000000:1", false, nullptr},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        Editor e;
        e.hold(80, 60);
        const Rect frame = e.core.cropArea();
        e.host.clear();
        if (c.convert)
            expectError<ConvertError>([&] { e.core.setAspectRatio(c.text); }, c.message);
        else
            expectError<InvalidArgument>([&] { e.core.setAspectRatio(c.text); }, ratioMessage(c.text));
        EXPECT_EQ(e.core.aspectRatio(), "3:4");
        EXPECT_EQ(e.core.aspectX(), 3);
        EXPECT_EQ(e.core.aspectY(), 4);
        EXPECT_EQ(e.core.ratio(), (AspectPair{3, 4}));
        EXPECT_EQ(e.core.minWidth(), 0);
        EXPECT_EQ(e.core.cropArea(), frame);
        EXPECT_EQ(e.host.invalidates, 0);
    }
}

TEST(EditorAspectRatio, ThresholdFollowsTheAnchorSize)
{
    Editor e;
    e.core.setAnchorSize(3); // half size 1: threshold 11
    e.core.setAspectRatio("12:11");
    EXPECT_EQ(e.core.minWidth(), 12);
    EXPECT_EQ(e.core.minHeight(), 11);
    e.core.setAspectRatio("12:10");
    EXPECT_EQ(e.core.minWidth(), 60); // reduced 6 : 5, both below 11
    EXPECT_EQ(e.core.minHeight(), 50);
}

// While a picture is held, a new ratio drops the user frame for a new one, invalidating once
// without a repaint. On the 442 x 331 display, a 1:1 frame is bounded by the 331 height.
TEST(EditorAspectRatio, ANewRatioReplacesTheFrameWhileAPictureIsHeld)
{
    Editor e(test::mainWidth, test::mainHeight);
    e.hold(800, 600);
    e.core.setCropArea(Rect{10, 10, 50, 50});
    e.host.clear();
    e.core.setAspectRatio("1:1");
    // Display 442 x 331; the largest 1:1 frame from the top-left corner.
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 331, 331}));
    EXPECT_EQ(e.host.invalidates, 1);
    EXPECT_EQ(e.host.repaints, 0);
}

// Turning the lock on replaces the frame with the default 3:4 one, 248 x 331 on this display.
// Turning it off keeps the current frame but still repaints, so there are two repaints in all.
// Setting the value it already has does nothing.
TEST(EditorKeepAspectRatio, OnReplacesTheUserFrameOffKeepsIt)
{
    Editor e(test::mainWidth, test::mainHeight);
    e.hold(800, 600);
    e.core.setKeepAspectRatio(false);
    e.core.setCropArea(Rect{10, 20, 30, 40});
    e.host.clear();
    e.core.setKeepAspectRatio(false); // unchanged: nothing at all
    EXPECT_EQ(e.host.repaints, 0);
    e.core.setKeepAspectRatio(true);
    EXPECT_EQ(e.core.cropArea(), (Rect{0, 0, 248, 331}));
    EXPECT_EQ(e.host.repaints, 1);
    e.core.setCropArea(Rect{10, 20, 30, 40});
    e.core.setKeepAspectRatio(false);
    EXPECT_EQ(e.core.cropArea(), (Rect{10, 20, 30, 40}));
    EXPECT_EQ(e.host.repaints, 2);
}

// Values are clamped to 3..316 for the width and 4..236 for the height. With the lock on, the
// other side follows 3:4 and is truncated, not clamped: width 316 gives 316 * 4 / 3 = 421.3, kept
// as 421, and width 100 gives 133. A value equal to the current 0 skips both the clamp and the
// invalidate.
TEST(EditorMinimumSize, ClampsToTheConstructionLimitsAndFollowsTheRatio)
{
    struct Case {
        bool height; // which setter
        bool lock;
        int value;
        int minW, minH;
    };
    const Case cases[] = {
        {true, true, 1000, 177, 236},                         // Trunc(3 / 4 * 236)
        {true, false, 1000, 0, 236},   {true, true, 1, 3, 4}, // clamped up to the limit, then 3 / 4 * 4
        {false, true, 2000, 316, 421}, {false, false, -5, 3, 0},
        {false, true, 100, 100, 133},  {true, true, 0, 0, 0}, // equal to the current 0: no clamp
        {false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << ' ' << c.lock << ' ' << c.value);
        Editor e;
        e.core.setKeepAspectRatio(c.lock);
        e.host.clear();
        if (c.height)
            e.core.setMinHeight(c.value);
        else
            e.core.setMinWidth(c.value);
        EXPECT_EQ(e.core.minWidth(), c.minW);
        EXPECT_EQ(e.core.minHeight(), c.minH);
        EXPECT_EQ(e.host.invalidates, c.value == 0 ? 0 : 1);
    }
}

// Although this editor is 1000 x 800, a minimum width of 900 is clamped to 316, the same limit as
// the 320 x 240 default editor.
TEST(EditorMinimumSize, LimitsStayThoseOfConstruction)
{
    Editor e(1000, 800);
    e.core.setKeepAspectRatio(false);
    e.core.setMinWidth(900);
    EXPECT_EQ(e.core.minWidth(), 316);
}

// The pairs with a zero show the edge cases: gcd(0, n) is n and gcd(0, 0) is 0. Coprime neighbours
// such as 1001 and 1000 give 1.
TEST(EditorGcd, IsEuclid)
{
    const int cases[][3] = {{3, 4, 1}, {1920, 1080, 120}, {0, 4, 4},  {5, 0, 5},
                            {0, 0, 0}, {1001, 1000, 1},   {12, 18, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(CropEditorCore::computeGCD(c[0], c[1]), c[2]) << c[0] << ", " << c[1];
}

// Each size is divided by its gcd, so 1024 x 768 is divided by 256 to give 4:3. A 0 x 0 picture
// has gcd 0 and is written as "0:0". One editor serves every case to show that the call leaves it
// untouched.
TEST(EditorAspectRatioFromPicture, ReducesThePictureSize)
{
    struct Case {
        int w, h;
        const char* text;
    };
    const Case cases[] = {{1024, 768, "4:3"},  {1920, 1080, "16:9"}, {600, 800, "3:4"}, {1001, 1000, "1001:1000"},
                          {3000, 2000, "3:2"}, {500, 500, "1:1"},    {0, 0, "0:0"}};
    Editor e;
    for (const Case& c : cases) {
        const ScreenBitmap b(c.w, c.h);
        EXPECT_EQ(e.core.aspectRatioFromPicture(b), c.text);
    }
    EXPECT_TRUE(e.core.empty()); // it changes nothing
}

} // namespace
} // namespace ramkor
