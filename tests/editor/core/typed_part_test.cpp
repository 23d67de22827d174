// SPDX-License-Identifier: GPL-3.0-or-later
// The typed part: numbers in picture pixels that Save cropped writes exactly, clamped to
// the picture, in whole ratio blocks under the lock, turned with the picture, and given
// up for the frame's own mapping when the frame is worked.
#include "support/editor_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ramkor {
namespace {

using test::Editor;
using test::mainHeight;
using test::mainWidth;

// An 800 x 600 picture on the window's editor: displayed 442 x 331.
struct PartEditor : Editor {
    explicit PartEditor(std::optional<std::string> lockRatio = std::nullopt) : Editor(mainWidth, mainHeight)
    {
        // The lock follows whether a ratio was given, so a null ratio in the table means an
        // unlocked editor.
        core.setKeepAspectRatio(lockRatio.has_value());
        if (lockRatio)
            core.setAspectRatio(*lockRatio);
        // The picture is held only after the lock and ratio are set, so each case starts from the
        // lock it names.
        hold(800, 600);
    }
};

struct TypedCase {
    const char* name;
    // The field is applied after start only when it is set; value is read only then.
    const char* lockRatio; // null: unlocked
    Rect start;            // given to setTypedPart first
    std::optional<PartField> field;
    std::int32_t value;
    Rect expected;
};

// Shorthand for the table: a case with none is checked on setTypedPart's result alone.
constexpr std::optional<PartField> none = std::nullopt;

// Under the lock the part is a whole number of ratio blocks, rounded to the nearest and cut to the
// room left. For 3:4 and width 101: 101 / 3 = 33.7, so 34 blocks, giving 102 x 136. For width 100:
// 33.3, so 33 blocks, giving 99 x 132. At x 700 there are 100 pixels of room, so 33 blocks end at
// 799. Height 5000 is capped by the picture: min(800 / 3, 600 / 4) = 150 blocks, giving 450 x 600.
// At y 590 there are 10 rows, so 2 blocks give 6 x 8.
const TypedCase typedCases[] = {
    {"inside, as typed", nullptr, {100, 200, 300, 400}, none, 0, {100, 200, 300, 400}},
    {"reversed corners taken in order", nullptr, {300, 400, 100, 200}, none, 0, {100, 200, 300, 400}},
    {"larger than the picture", nullptr, {-10, -20, 900, 700}, none, 0, {0, 0, 800, 600}},
    {"past the right and bottom: cut at the edges", nullptr, {750, 580, 850, 630}, none, 0, {750, 580, 800, 600}},
    {"left of and above the picture", nullptr, {-50, -60, 100, 100}, none, 0, {0, 0, 150, 160}},
    {"no size: one pixel", nullptr, {799, 599, 799, 599}, none, 0, {799, 599, 800, 600}},
    {"x kept, the width cut at the edge", nullptr, {100, 0, 300, 100}, PartField::x, 700, {700, 0, 800, 100}},
    {"x past the picture", nullptr, {100, 0, 300, 100}, PartField::x, 5000, {799, 0, 800, 100}},
    {"negative x", nullptr, {100, 0, 300, 100}, PartField::x, -5, {0, 0, 200, 100}},
    {"y kept, the height cut at the edge", nullptr, {0, 100, 100, 300}, PartField::y, 599, {0, 599, 100, 600}},
    {"width up to the right edge", nullptr, {700, 0, 800, 100}, PartField::width, 500, {700, 0, 800, 100}},
    {"zero width: one pixel", nullptr, {100, 0, 300, 100}, PartField::width, 0, {100, 0, 101, 100}},
    {"height up to the bottom", nullptr, {0, 500, 100, 550}, PartField::height, 1000, {0, 500, 100, 600}},
    {"height alone", nullptr, {10, 20, 30, 40}, PartField::height, 77, {10, 20, 30, 97}},
    // Under the lock: whole blocks of the reduced ratio, the width setting the height and
    // the other way round.
    {"lock: the largest blocks inside", "3:4", {0, 0, 100, 100}, none, 0, {0, 0, 75, 100}},
    {"lock: reduced ratio", "6:8", {0, 0, 100, 100}, none, 0, {0, 0, 75, 100}},
    {"lock: width to the nearest block", "3:4", {0, 0, 3, 4}, PartField::width, 101, {0, 0, 102, 136}},
    {"lock: width rounds down", "3:4", {0, 0, 3, 4}, PartField::width, 100, {0, 0, 99, 132}},
    {"lock: height sets the width", "3:4", {0, 0, 3, 4}, PartField::height, 10, {0, 0, 9, 12}},
    {"lock: at least one block", "3:4", {0, 0, 30, 40}, PartField::width, 0, {0, 0, 3, 4}},
    {"lock: no further than the edge", "3:4", {700, 0, 703, 4}, PartField::width, 300, {700, 0, 799, 132}},
    {"lock: no further than the bottom", "3:4", {0, 500, 3, 504}, PartField::width, 300, {0, 500, 75, 600}},
    {"lock: at most the picture", "3:4", {0, 0, 3, 4}, PartField::height, 5000, {0, 0, 450, 600}},
    {"lock: y kept, the blocks cut", "3:4", {0, 0, 75, 100}, PartField::y, 590, {0, 590, 6, 598}},
    {"lock: y with room for one block", "3:4", {0, 0, 75, 100}, PartField::y, 599, {0, 596, 3, 600}},
    {"lock: past the corner", "3:4", {790, 590, 900, 700}, none, 0, {790, 590, 796, 598}},
    {"lock: 16:9 width", "16:9", {0, 0, 16, 9}, PartField::width, 640, {0, 0, 640, 360}},
};

class TypedPart : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedPart, IsClampedAsTheFieldsShowIt)
{
    const TypedCase& c = GetParam();
    // A null lockRatio becomes nullopt, so PartEditor leaves the lock off.
    PartEditor e(c.lockRatio ? std::optional<std::string>(c.lockRatio) : std::nullopt);
    // setTypedPart returns the part after clamping; when no field follows, that result is the one
    // compared.
    Rect held = e.core.setTypedPart(c.start);
    if (c.field)
        held = e.core.typePartField(*c.field, c.value);
    EXPECT_EQ(held, c.expected) << held.left << ',' << held.top << ',' << held.right << ',' << held.bottom;
    // The part is dereferenced on the next line, so a missing part stops the case here.
    ASSERT_TRUE(e.core.typedPart());
    EXPECT_EQ(*e.core.typedPart(), held);
    // The label, crop-rect and Save cropped all take it as it stands.
    EXPECT_EQ(e.core.cropRect(), held);
    EXPECT_EQ(e.core.cropPart().rect, held);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of the case name becomes '_'.
std::string caseName(const testing::TestParamInfo<TypedCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedPart, testing::ValuesIn(typedCases), caseName);

// The issue's own check, on a 6000 x 4000 photo.
TEST(TypedPartCheck, ExactPartOnASixThousandPixelPhotoAndTheFourFiveLock)
{
    Editor e(mainWidth, mainHeight);
    e.core.setKeepAspectRatio(false);
    const auto photo = test::makePicture(6000, 4000);
    // The fields are typed after the picture is set; each call changes one field and leaves the
    // others as they stand.
    e.core.setBitmap(*photo);
    e.core.typePartField(PartField::x, 100);
    e.core.typePartField(PartField::y, 200);
    e.core.typePartField(PartField::width, 1080);
    // Only after the height is typed is the part the full 1080 x 1080 at (100, 200).
    EXPECT_EQ(e.core.typePartField(PartField::height, 1080), (Rect{100, 200, 1180, 1280}));
    const auto part = e.core.croppedBitmap();
    ASSERT_EQ(part->width(), 1080);
    ASSERT_EQ(part->height(), 1080);
    // Every 7th row and 5th column is compared, matching each cropped pixel with the photo pixel
    // offset by (100, 200).
    for (std::int32_t y = 0; y < 1080; y += 7)
        for (std::int32_t x = 0; x < 1080; x += 5)
            ASSERT_EQ(part->getPixel(x, y), photo->getPixel(100 + x, 200 + y)) << x << ',' << y;

    // With the 4:5 lock, the width and height fields step by whole blocks, while x and y still
    // step by one pixel.
    e.core.setKeepAspectRatio(true);
    e.core.setAspectRatio("4:5");
    EXPECT_EQ(e.core.partFieldStep(PartField::width), 4);
    EXPECT_EQ(e.core.partFieldStep(PartField::height), 5);
    EXPECT_EQ(e.core.partFieldStep(PartField::x), 1);
    // 1080 is 270 blocks of 4, so the height becomes 270 x 5 = 1350; from y 200 it ends at 1550,
    // inside the 4000 rows.
    const Rect r = e.core.typePartField(PartField::width, 1080);
    EXPECT_EQ(r.width(), 1080);
    EXPECT_EQ(r.height(), 1350);
    EXPECT_EQ(e.core.cropRect(), r);
}

TEST(TypedPartSteps, OnePixelUnlockedOrWithoutRoomForABlock)
{
    PartEditor unlocked;
    for (const PartField f : {PartField::x, PartField::y, PartField::width, PartField::height})
        EXPECT_EQ(unlocked.core.partFieldStep(f), 1);
    PartEditor locked("16:9");
    EXPECT_EQ(locked.core.partFieldStep(PartField::width), 16);
    EXPECT_EQ(locked.core.partFieldStep(PartField::height), 9);
    EXPECT_EQ(locked.core.partFieldStep(PartField::y), 1);
    // Without a picture, the width step stays 1 and setTypedPart keeps nothing, returning an empty
    // Rect.
    Editor empty(mainWidth, mainHeight);
    EXPECT_EQ(empty.core.partFieldStep(PartField::width), 1);
    EXPECT_EQ(empty.core.setTypedPart(Rect{0, 0, 10, 10}), Rect{});
    EXPECT_FALSE(empty.core.typedPart());
}

TEST(TypedPartFrame, ShownAtTheNearestDisplayRectangle)
{
    PartEditor e;
    e.core.setTypedPart(Rect{100, 200, 300, 400});
    // 100 x 442 / 800 = 55.25, 300 x 442 / 800 = 165.75, 200 x 331 / 600 = 110.33,
    // 400 x 331 / 600 = 220.67.
    EXPECT_EQ(e.core.cropArea(), (Rect{55, 110, 166, 221}));
    // A part thinner than a display pixel still has a frame of one.
    e.core.setTypedPart(Rect{799, 0, 800, 1});
    // 799 x 442 / 800 = 441.45 rounds to 441 and 800 maps to 442. The bottom is 331 / 600 = 0.55,
    // so the frame is 1 x 1.
    EXPECT_EQ(e.core.cropArea(), (Rect{441, 0, 442, 1}));
    // A new control size shows the same part at the new scale.
    e.core.setTypedPart(Rect{100, 200, 300, 400});
    // Adding 442 x 331 to the control size doubles the displayed picture, and the assertion on the
    // next line checks that scale.
    e.core.resize(mainWidth + 442, mainHeight + 331); // displayed 884 x 663
    ASSERT_EQ(e.core.displayRect(), (Rect{0, 0, 884, 663}));
    // 110.5 and 331.5 go up.
    EXPECT_EQ(e.core.cropArea(), (Rect{111, 221, 332, 442}));
    // The resize changes only the frame on screen; the typed part in picture pixels stays as it
    // was.
    EXPECT_EQ(e.core.cropRect(), (Rect{100, 200, 300, 400}));
}

TEST(TypedPartTurn, TurnsWithThePictureAndKeepsItsPixels)
{
    for (const bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        PartEditor e;
        // This part is 200 x 50 on the 800 x 600 picture.
        e.core.setTypedPart(Rect{100, 200, 300, 250});
        const auto before = e.core.croppedBitmap();
        const auto expected = clockwise ? before->rotatedClockwise() : before->rotatedCounterClockwise();
        clockwise ? e.core.rotateRight() : e.core.rotateLeft();
        ASSERT_TRUE(e.core.typedPart());
        // Clockwise, (x, y) maps to (600 - y, x): the part becomes left 350, top 100, right 400,
        // bottom 300. Counter-clockwise, (x, y) maps to (y, 800 - x): the part becomes 200, 500,
        // 250, 700.
        EXPECT_EQ(*e.core.typedPart(), clockwise ? (Rect{350, 100, 400, 300}) : (Rect{200, 500, 250, 700}));
        const auto after = e.core.croppedBitmap();
        // The pixels cropped after the turn must equal the earlier crop turned the same way.
        EXPECT_TRUE(test::sameBlock(*after, *expected));
        // Turned back, the part is the one typed.
        clockwise ? e.core.rotateLeft() : e.core.rotateRight();
        EXPECT_EQ(e.core.typedPart(), (Rect{100, 200, 300, 250}));
    }
}

TEST(TypedPartGivesWay, ToTheMouseTheKeysTheRatioTheLockAndANewPicture)
{
    const Rect typed{101, 203, 307, 401};
    // Each case builds a new editor and types the same part, so no change carries into the next
    // case.
    const auto check = [&](const char* what, auto&& change, bool kept) {
        SCOPED_TRACE(what);
        PartEditor e;
        e.core.setTypedPart(typed);
        change(e.core);
        EXPECT_EQ(e.core.typedPart().has_value(), kept);
        if (!kept) { // the frame's own mapping again
            EXPECT_EQ(e.core.cropRect(), CropEditorCore::mapCropPart(e.core.cropArea(), 442, 331, 800, 600,
                                                                     e.core.keepAspectRatio(), e.core.ratio())
                                             .rect);
        }
    };
    // The frame shows at {56, 112, 170, 221}; (110, 160) in control coordinates is inside.
    check(
        "a move by the mouse",
        [](CropEditorCore& c) {
            // The press at (110, 160) falls inside the frame, so the drag moves the frame.
            c.mouseMove(0, 110, 160);
            c.mouseDown(mbLeft, ssLeft, 110, 160);
            c.mouseMove(ssLeft, 130, 170);
            c.mouseUp(mbLeft, 0, 130, 170);
        },
        false);
    check(
        "a new frame drawn",
        [](CropEditorCore& c) {
            // (300, 300) is off the frame, so this press and drag draw a new frame.
            c.mouseMove(0, 300, 300);
            c.mouseDown(mbLeft, ssLeft, 300, 300);
            c.mouseMove(ssLeft, 400, 320);
            c.mouseUp(mbLeft, 0, 400, 320);
        },
        false);
    check(
        "a click without a move",
        [](CropEditorCore& c) {
            // A press and release at one point changes nothing, so the typed part is kept.
            c.mouseMove(0, 110, 160);
            c.mouseDown(mbLeft, ssLeft, 110, 160);
            c.mouseUp(mbLeft, 0, 110, 160);
        },
        true);
    check(
        "an arrow key", [](CropEditorCore& c) { c.keyDown(FrameKey::left, 0); }, false);
    check(
        "an anchor key", [](CropEditorCore& c) { c.keyDown(FrameKey::down, ssAlt); }, false);
    check(
        "a refused key", [](CropEditorCore& c) { c.keyDown(FrameKey::down, ssCtrl); }, true);
    check(
        "the lock", [](CropEditorCore& c) { c.setKeepAspectRatio(true); }, false);
    check(
        "the ratio", [](CropEditorCore& c) { c.setAspectRatio("16:9"); }, false);
    check(
        "the same ratio", [](CropEditorCore& c) { c.setAspectRatio("3:4"); }, true);
    check(
        "a new picture",
        [](CropEditorCore& c) {
            // Even a new picture of the same 800 x 600 size drops the typed part.
            const auto p = test::makePicture(800, 600);
            c.setBitmap(*p);
        },
        false);
    check(
        "the lossless switch", [](CropEditorCore& c) { c.setLosslessCrop(true); }, true);
}

} // namespace
} // namespace ramkor
