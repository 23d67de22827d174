// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli and JPEG files: rotate and crop move the blocks where they can, crop
// --lossless snaps the part to the block grid, info tells a JPEG's own facts, and the
// script's lossless switch reaches the editor's part.
#include "picture_io/picture_file.h"
#include "support/cli_test_util.h"
#include "support/picture_file_test_util.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace ramkor {
namespace {

using test::CliRun;
using test::run;
using test::ScratchFolder;

const std::string Data = std::string(RAMKOR_TEST_DATA) + "/../../picture_io/data/lossless/";

bool haveJpegtran()
{
    static const bool have = std::system("command -v jpegtran >/dev/null 2>&1") == 0;
    return have;
}

#define REQUIRE_JPEGTRAN()                                                                                             \
    if (!haveJpegtran())                                                                                               \
    GTEST_SKIP() << "jpegtran (Debian package libjpeg-turbo-progs) is not installed"

bool jpegtran(const std::string& options, const std::string& in, const std::string& out)
{
    const std::string command = "jpegtran -copy none -perfect " + options + " " + test::shellQuoted(in) + " > " +
                                test::shellQuoted(out) + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

bool sameDecodedPixels(const std::string& a, const std::string& b)
{
    ScreenBitmap x, y;
    loadFromFile(x, a);
    loadFromFile(y, b);
    return x.width() == y.width() && x.height() == y.height() && test::pixelsOf(x) == test::pixelsOf(y);
}

TEST(CliLossless, InfoTellsTheFilesBlocks)
{
    ScratchFolder folder;
    const std::pair<std::string, std::string> cases[] = {
        {"grid-420-progressive.jpg", "48x32 empty=no transparent=no jpeg=48x32,MCU=16x16,quality=88,progressive=yes\n"},
        {"odd-422.jpg", "43x29 empty=no transparent=no jpeg=43x29,MCU=16x8,quality=85,progressive=no\n"},
        {"odd-grey.jpg", "43x29 empty=no transparent=no jpeg=43x29,MCU=8x8,quality=60,progressive=no\n"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(run({"info", Data + name}, folder).out, expected);
}

TEST(CliLossless, RotateMovesTheBlocksWhereTheTurnIsPerfect)
{
    REQUIRE_JPEGTRAN();
    ScratchFolder folder;
    ASSERT_EQ(run({"rotate", "right", Data + "grid-422.jpg", folder.file("right.jpg")}, folder).exitCode, 0);
    ASSERT_TRUE(jpegtran("-rotate 90", Data + "grid-422.jpg", folder.file("reference.jpg")));
    EXPECT_TRUE(sameDecodedPixels(folder.file("right.jpg"), folder.file("reference.jpg")));
    // 43 columns are no whole number of 16-pixel blocks: the turn to the left is encoded
    // again, at the source's quality, with 4:2:2 turned into 4:4:0.
    ASSERT_EQ(run({"rotate", "left", Data + "odd-422.jpg", folder.file("left.jpg")}, folder).exitCode, 0);
    EXPECT_FALSE(jpegtran("-rotate 270", Data + "odd-422.jpg", folder.file("none.jpg")));
    EXPECT_EQ(run({"info", folder.file("left.jpg")}, folder).out,
              "29x43 empty=no transparent=no jpeg=29x43,MCU=8x16,quality=85,progressive=no\n");
}

TEST(CliLossless, CropLosslessSnapsThePartAndSaysWhatItWrote)
{
    REQUIRE_JPEGTRAN();
    ScratchFolder folder;
    const CliRun r =
        run({"crop", "--lossless", "21", "19", "45", "30", Data + "grid-420.jpg", folder.file("part.jpg")}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "rect=16,16,45,30 lossless=yes\n");
    ASSERT_TRUE(jpegtran("-crop 29x14+16+16", Data + "grid-420.jpg", folder.file("reference.jpg")));
    EXPECT_TRUE(sameDecodedPixels(folder.file("part.jpg"), folder.file("reference.jpg")));

    // Into another format the part is snapped the same, and written as that format.
    EXPECT_EQ(
        run({"crop", "--lossless", "21", "19", "45", "30", Data + "grid-420.jpg", folder.file("part.png")}, folder).out,
        "rect=16,16,45,30 lossless=no\n");
    // Without --lossless the part is the one given, encoded again, and nothing is printed.
    const CliRun plain = run({"crop", "21", "19", "45", "30", Data + "grid-420.jpg", folder.file("plain.jpg")}, folder);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(run({"info", folder.file("plain.jpg")}, folder).out,
              "24x11 empty=no transparent=no jpeg=24x11,MCU=16x16,quality=75,progressive=no\n");
    // A rectangle outside the picture is refused as given, before any snapping.
    const CliRun outside =
        run({"crop", "--lossless", "-3", "0", "10", "10", Data + "grid-420.jpg", folder.file("x.jpg")}, folder);
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_THAT(outside.err, testing::HasSubstr("48x32"));
}

TEST(CliLossless, TheScriptsSwitchMovesThePartOntoTheGrid)
{
    ScratchFolder folder;
    const std::string script = "control 446 458\nlock off\nopen " + Data + "grid-420.jpg\n" +
                               "press 100 50\nmove 300 250\nrelease 300 250\n" +
                               "crop-rect\nlossless on\ncrop-rect\nlossless maybe\n";
    test::writeFile(folder.file("s.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
    const CliRun r = run({"run", folder.file("s.txt")}, folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "line 10: lossless takes on or off\n");
    int a[4] = {}, b[4] = {};
    char yesNo[2][4] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str(), "rect=%d,%d,%d,%d lossless=%3s\nrect=%d,%d,%d,%d lossless=%3s", &a[0], &a[1],
                          &a[2], &a[3], yesNo[0], &b[0], &b[1], &b[2], &b[3], yesNo[1]),
              10)
        << r.out;
    EXPECT_NE(a[0] % 16 == 0 && a[1] % 16 == 0, std::string(yesNo[0]) == "no");
    EXPECT_EQ(std::string(yesNo[1]), "yes");
    EXPECT_EQ(b[0] % 16, 0);
    EXPECT_EQ(b[1] % 16, 0);
    EXPECT_EQ(b[2], a[2]);
    EXPECT_EQ(b[3], a[3]);
}

} // namespace
} // namespace ramkor
