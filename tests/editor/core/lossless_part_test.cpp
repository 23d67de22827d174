// SPDX-License-Identifier: GPL-3.0-or-later
// The part on a JPEG's block grid: the rule as a table, and the editor's part while its
// lossless switch is on (after the mapping, under the lock, after turns), with the
// pictures given a JPEG source of their own so that no file is needed.
#include "support/editor_test_support.h"

#include "editor/core/lossless_part.h"
#include "raster/core/jpeg_source.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

namespace ramkor {
namespace {

using test::Editor;
using test::mainHeight;
using test::mainWidth;

struct GridCase {
    const char* name;
    Rect part;
    Size grid;
    Size picture;
    std::int32_t ax, ay;
    std::optional<Rect> expected;
};

void PrintTo(const GridCase& c, std::ostream* out)
{
    *out << c.name;
}

class OnBlockGrid : public testing::TestWithParam<GridCase> {};

TEST_P(OnBlockGrid, MovesTheCornerDownAndGrowsToTheRatio)
{
    const GridCase& c = GetParam();
    EXPECT_EQ(partOnBlockGrid(c.part, c.grid, c.picture, c.ax, c.ay), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnBlockGrid,
    testing::Values(
        GridCase{"unlocked floors left and top", {19, 37, 100, 90}, {16, 16}, {800, 600}, 0, 0, Rect{16, 32, 100, 90}},
        GridCase{"unlocked on the grid stays", {32, 16, 33, 17}, {16, 8}, {800, 600}, 0, 0, Rect{32, 16, 33, 17}},
        GridCase{"unlocked wide blocks", {15, 15, 20, 20}, {16, 8}, {800, 600}, 0, 0, Rect{0, 8, 20, 20}},
        // 30 x 40 at (19, 37) grows to 33 x 45 at (16, 32), then to k = 12: 36 x 48.
        GridCase{"locked grows right and down", {19, 37, 49, 77}, {16, 16}, {800, 600}, 3, 4, Rect{16, 32, 52, 80}},
        // At the right edge the grown part moves left to the last start on the grid.
        GridCase{"locked at the right edge", {770, 10, 800, 50}, {16, 16}, {800, 600}, 3, 4, Rect{752, 0, 791, 52}},
        GridCase{"locked at the bottom edge", {10, 580, 25, 600}, {8, 8}, {800, 600}, 3, 4, Rect{8, 576, 26, 600}},
        GridCase{"locked, no part fits", {1, 1, 49, 65}, {16, 16}, {50, 66}, 3, 4, std::nullopt},
        GridCase{"no grid", {1, 1, 5, 5}, {0, 0}, {50, 66}, 0, 0, std::nullopt}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A picture that says it was decoded from a JPEG of the given block size, stored as
// `stored` and turned to what it holds by `transform`.
void giveJpegSource(CustomBitmap& picture, Size mcu, BlockTransform transform = BlockTransform::none,
                    std::optional<Size> stored = std::nullopt)
{
    auto file = std::make_shared<JpegFile>();
    file->bytes = std::shared_ptr<const std::uint8_t[]>(new std::uint8_t[1]{0});
    file->byteCount = 1;
    file->mcu = mcu;
    file->stored = stored                      ? *stored
                   : exchangesSides(transform) ? Size{picture.height(), picture.width()}
                                               : Size{picture.width(), picture.height()};
    auto metadata = std::make_shared<PictureMetadata>();
    metadata->jpeg = JpegSource{file, transform, Rect{0, 0, picture.width(), picture.height()}};
    picture.setMetadata(metadata);
}

class FrameHost : public test::RecordingHost {
  public:
    void frameChanged() override { ++changes; }
    int changes = 0;
};

struct JpegEditor : Editor {
    JpegEditor(std::int32_t w, std::int32_t h, Size mcu, BlockTransform transform = BlockTransform::none,
               std::optional<Size> stored = std::nullopt)
        : Editor(mainWidth, mainHeight)
    {
        core.setKeepAspectRatio(false);
        const auto picture = test::makePicture(w, h);
        giveJpegSource(*picture, mcu, transform, stored);
        core.setBitmap(*picture);
    }
};

bool onGrid(Rect r, Size grid)
{
    return r.left % grid.width == 0 && r.top % grid.height == 0;
}

TEST(LosslessCrop, UnlockedTheCornerMovesToTheGridAndTheFarEdgesStay)
{
    JpegEditor e(800, 600, {16, 16}); // displayed 442 x 331
    for (const Rect frame : {Rect{100, 50, 200, 183}, Rect{1, 1, 441, 330}, Rect{37, 200, 90, 211}}) {
        SCOPED_TRACE(std::to_string(frame.left) + "," + std::to_string(frame.top));
        e.core.setCropArea(frame);
        e.core.setLosslessCrop(false);
        const CropPart today = e.core.cropPart();
        EXPECT_EQ(today.lossless, onGrid(today.rect, {16, 16})) << "a part on the grid is written losslessly anyway";
        e.core.setLosslessCrop(true);
        const CropPart part = e.core.cropPart();
        EXPECT_TRUE(part.lossless);
        EXPECT_TRUE(onGrid(part.rect, {16, 16}));
        EXPECT_EQ(part.rect.right, today.rect.right);
        EXPECT_EQ(part.rect.bottom, today.rect.bottom);
        EXPECT_LE(part.rect.left, today.rect.left);
        EXPECT_GT(part.rect.left + 16, today.rect.left);
        EXPECT_LE(part.rect.top, today.rect.top);
        EXPECT_GT(part.rect.top + 16, today.rect.top);
        EXPECT_EQ(e.core.cropRect(), part.rect) << "Save cropped writes the part the label shows";
    }
}

// A typed part is written as typed: never moved onto the grid, without loss only where it
// already lies on it.
TEST(LosslessCrop, ATypedPartStaysAsTyped)
{
    JpegEditor e(800, 600, {16, 16});
    e.core.setLosslessCrop(true);
    for (const Rect typed : {Rect{17, 33, 417, 333}, Rect{16, 33, 416, 333}, Rect{16, 32, 403, 301},
                             Rect{0, 0, 800, 600}, Rect{784, 592, 800, 600}}) {
        SCOPED_TRACE(std::to_string(typed.left) + "," + std::to_string(typed.top));
        e.core.setTypedPart(typed);
        const CropPart part = e.core.cropPart();
        EXPECT_EQ(part.rect, typed);
        EXPECT_EQ(part.lossless, onGrid(typed, {16, 16}));
        EXPECT_EQ(e.core.cropRect(), typed);
    }
}

TEST(LosslessCrop, UnderTheLockThePartIsProportionalOnTheGrid)
{
    JpegEditor e(800, 600, {16, 8});
    e.core.setKeepAspectRatio(true); // 3:4
    for (const Rect frame : {Rect{100, 50, 200, 183}, Rect{300, 200, 441, 330}, Rect{5, 5, 50, 70}}) {
        SCOPED_TRACE(std::to_string(frame.left) + "," + std::to_string(frame.top));
        e.core.setCropArea(frame);
        e.core.setLosslessCrop(false);
        const Rect today = e.core.cropRect();
        e.core.setLosslessCrop(true);
        const CropPart part = e.core.cropPart();
        EXPECT_TRUE(part.lossless);
        EXPECT_TRUE(onGrid(part.rect, {16, 8}));
        EXPECT_EQ(part.rect.width() * 4, part.rect.height() * 3);
        EXPECT_LE(part.rect.right, 800);
        EXPECT_LE(part.rect.bottom, 600);
        // The smallest such part: one block of the ratio less would not hold the snapped part.
        const std::int32_t k = part.rect.width() / 3;
        const Rect snapped = snapToGrid(today, {16, 8});
        EXPECT_TRUE((k - 1) * 3 < snapped.width() || (k - 1) * 4 < snapped.height());
    }
}

TEST(LosslessCrop, WhereNoProportionalPartFitsTheLocksPartIsReencoded)
{
    JpegEditor e(50, 66, {16, 16});
    e.core.setKeepAspectRatio(true); // 3:4: the lock's part is 48 x 64 inside 50 x 66
    e.core.setCropArea(Rect{0, 0, 10000, 10000});
    e.core.setLosslessCrop(false);
    const CropPart today = e.core.cropPart();
    e.core.setLosslessCrop(true);
    const CropPart part = e.core.cropPart();
    EXPECT_EQ(part.rect, today.rect);
    EXPECT_EQ(part.lossless, onGrid(part.rect, {16, 16}));
}

TEST(LosslessCrop, TheGridIsThatOfThePictureAsItIsTurned)
{
    // 4:2:2 blocks are 16 x 8 as stored, 8 x 16 once turned a quarter.
    JpegEditor e(800, 608, {16, 8});
    e.core.setLosslessCrop(true);
    e.core.rotateRight();
    ASSERT_EQ(e.core.bitmap().width(), 608);
    for (const Rect frame : {Rect{100, 50, 200, 183}, Rect{13, 27, 200, 300}}) {
        e.core.setCropArea(frame);
        const CropPart part = e.core.cropPart();
        EXPECT_TRUE(part.lossless);
        EXPECT_TRUE(onGrid(part.rect, {8, 16})) << part.rect.left << "," << part.rect.top;
    }
}

TEST(LosslessCrop, NothingMovesWithoutAPerfectJpegSource)
{
    // No source; and a mirror whose partial right-hand blocks would come to the left.
    JpegEditor imperfect(801, 600, {16, 16}, BlockTransform::mirror);
    Editor plain(mainWidth, mainHeight);
    plain.core.setKeepAspectRatio(false);
    plain.hold(801, 600);
    for (Editor* e : {static_cast<Editor*>(&imperfect), &plain}) {
        e->core.setCropArea(Rect{100, 50, 200, 183});
        e->core.setLosslessCrop(false);
        const Rect today = e->core.cropRect();
        e->core.setLosslessCrop(true);
        EXPECT_EQ(e->core.cropRect(), today);
        EXPECT_FALSE(e->core.cropPart().lossless);
    }
}

TEST(LosslessCrop, TheSwitchTellsTheHostAndATurnKeepsTheSource)
{
    FrameHost host;
    CropEditorCore core(&host);
    core.resize(mainWidth, mainHeight);
    const auto picture = test::makePicture(800, 600);
    giveJpegSource(*picture, {8, 8});
    core.setBitmap(*picture);
    const int before = host.changes;
    core.setLosslessCrop(true);
    EXPECT_GT(host.changes, before);
    core.rotateLeft();
    core.rotateLeft();
    ASSERT_TRUE(jpegSourceOf(core.bitmap()));
    EXPECT_EQ(jpegSourceOf(core.bitmap())->transform, BlockTransform::halfTurn);
}

} // namespace
} // namespace ramkor
