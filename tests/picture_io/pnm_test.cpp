// SPDX-License-Identifier: GPL-3.0-or-later
// The PNM reader (P1 to P6) and the PBM writer on small hand-made files.
#include "picture_io/codec/own_codecs.h"

#include "support/codec_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ramkor;
using namespace ramkor::codec;

namespace {

using test::ByteVec;

using test::bytes;

// Runs a fresh PNM reader on the bytes and returns the pixels row by row, setting width and
// height.
std::vector<Pixel> decode(const ByteVec& file, std::int32_t& width, std::int32_t& height)
{
    return test::decodeWith(*makePnmReader(), file, width, height);
}

Pixel grey(std::uint8_t v)
{
    return makePixel(v, v, v);
}

// In P1 and P4 a set bit means black.
const Pixel kBlack = grey(0);
const Pixel kWhite = grey(255);

// One accepted file with the size and row-by-row pixels it must decode to. name becomes the test's
// suffix.
struct VariantCase {
    std::string name;
    ByteVec file;
    std::int32_t width;
    std::int32_t height;
    std::vector<Pixel> expected;
};

// Samples scale to 0..255 as v * 255 / maxval, rounded half up. Maxval 15: 15 gives 255. Maxval
// 65535: 32896 gives 128 and 257 gives 1. Maxval 3: 2 gives 170 and 1 gives 85. Maxval 1000: 500
// gives 127.5, so 128. Sixteen-bit raw samples are two bytes, high byte first, so 0x80 0x00 is
// 32768 of 65535, or 128.
std::vector<VariantCase> variantCases()
{
    // In p4 a 10-pixel row takes two bytes. 10000000 01 makes pixels 0 and 9 black, and the last
    // six bits are padding. In p5DataStartsWithSpace only one separator follows the maxval, so the
    // second '\n' is the sample 10.
    return {
        // Plain bitmap: 1 is black; digits may run together; comments anywhere in the header.
        {"p1", bytes("P1\n# comment\n3 2\n1 0 1\n010\n"), 3, 2, {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
        {"p2Maxval15", bytes("P2 2 1 15\n0 15\n"), 2, 1, {grey(0), grey(255)}},
        // Maxval 10: 5 of 10 is level 128 (127.5 rounded up), 3 of 10 is 77 (76.5).
        {"p2Maxval10", bytes("P2\n2 1\n10\n5 3"), 2, 1, {grey(128), grey(77)}},
        {"p3", bytes("P3\n2 1\n255\n255 0 0  0 128 255\n"), 2, 1, {makePixel(255, 0, 0), makePixel(0, 128, 255)}},
        {"p3Maxval65535", bytes("P3 1 1 65535 65535 32896 257"), 1, 1, {makePixel(255, 128, 1)}},
        // Raw bitmap: rows pad to whole bytes.
        {"p4",
         ByteVec{'P', '4', '\n', '1', '0', ' ', '2', '\n', 0b10000000, 0b01000000, 0b01111111, 0b11000000},
         10,
         2,
         {kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack,
          kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}},
        {"p5", ByteVec{'P', '5', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 7, 200}, 2, 1, {grey(7), grey(200)}},
        {"p5Sixteen",
         ByteVec{'P', '5', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', '\n', 0x80, 0x00},
         1,
         1,
         {grey(128)}},
        {"p6",
         ByteVec{'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3, 4, 5, 6},
         2,
         1,
         {makePixel(1, 2, 3), makePixel(4, 5, 6)}},
        {"p6Maxval3", ByteVec{'P', '6', ' ', '1', ' ', '1', ' ', '3', '\n', 3, 2, 1}, 1, 1, {makePixel(255, 170, 85)}},
        {"p6Sixteen",
         ByteVec{'P', '6', ' ', '1', ' ', '1', ' ', '1', '0', '0', '0', '\n', 0x03, 0xE8, 0x01, 0xF4, 0x00, 0x00},
         1,
         1,
         {makePixel(255, 128, 0)}},
        // A raw file's data may start with a byte that looks like white space.
        {"p5DataStartsWithSpace",
         ByteVec{'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', '\n'},
         1,
         1,
         {grey('\n')}},
    };
}

class PnmVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(PnmVariants, ReadsEveryPixel)
{
    const VariantCase& c = GetParam();
    // Decodes with a fresh reader and checks the size and every pixel against the case.
    test::expectPicture(*makePnmReader(), c.file, c.width, c.height, c.expected);
}

TEST_P(PnmVariants, EveryPrefixFailsCleanlyOrReads)
{
    const ByteVec& file = GetParam().file;
    // Hands test::readEveryPrefix the file, so the reader also meets every truncated copy of a
    // valid file.
    test::readEveryPrefix(*makePnmReader(), file);
}

// gtest allows only letters, digits and underscores in generated names, which every case name
// keeps to.
INSTANTIATE_TEST_SUITE_P(Pnm, PnmVariants, testing::ValuesIn(variantCases()),
                         [](const testing::TestParamInfo<VariantCase>& test) { return test.param.name; });

TEST(PnmReader, RejectsMalformedFilesWithImageError)
{
    // "P21 1 255 0" has no white space between the magic and the width. Maxval is limited to
    // 1..65535. The last case's width does not fit in 32 bits.
    const std::vector<std::pair<std::string, ByteVec>> cases = {
        {"P7", bytes("P7\n1 1\n")},
        {"no separator after the magic", bytes("P21 1 255 0")},
        {"negative width", bytes("P2 -1 1 255 0")},
        {"zero width", bytes("P6 0 0 255\n")},
        {"maxval 0", bytes("P2 1 1 0 0")},
        {"maxval above 65535", bytes("P2 1 1 65536 0")},
        {"sample above maxval", bytes("P2 1 1 10 11")},
        {"raw sample above maxval", ByteVec{'P', '5', ' ', '1', ' ', '1', ' ', '9', '\n', 10}},
        {"plain bitmap digit 2", bytes("P1 2 1 1 2")},
        {"letters for samples", bytes("P3 1 1 255 a b c")},
        {"raw data cut", ByteVec{'P', '6', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 1, 2, 3, 4, 5}},
        {"plain data cut", bytes("P2 3 1 255 1 2")},
        {"width beyond 32 bits", bytes("P2 99999999999 1 255 0")},
    };
    for (const auto& [name, file] : cases) {
        // A new bitmap for each case. The thrown type must be ImageError itself, not any other
        // exception.
        DefaultBitmap b;
        EXPECT_THROW(makePnmReader()->read(file, b), ImageError) << name;
    }
}

TEST(PnmReader, RefusesDeclaredSizesTheDataCannotHold)
{
    // 60000 x 60000 raw pixels in a few bytes: refused before the pixel block is taken.
    DefaultBitmap b;
    // 60000 x 60000 x 3 samples would need about 10.8 billion bytes, against three given. The
    // plain form needs at least one digit per sample, so it is refused too.
    EXPECT_THROW(makePnmReader()->read(bytes("P6 60000 60000 255\nabc"), b), ImageError);
    EXPECT_THROW(makePnmReader()->read(bytes("P3 60000 60000 255\n1 2 3"), b), ImageError);
    // After the refusals the bitmap is still empty.
    EXPECT_EQ(b.width(), 0);
}

TEST(PnmReader, RecognisesSixMagicNumbers)
{
    const auto reader = makePnmReader();
    for (const char* magic : {"P1", "P2", "P3", "P4", "P5", "P6"})
        EXPECT_TRUE(reader->checkContents(bytes(magic))) << magic;
    for (const char* other : {"P7", "P0", "p6", "P", "BM"})
        EXPECT_FALSE(reader->checkContents(bytes(other))) << other;
}

TEST(PbmWriter, WritesBlackBelowMiddleLuminanceAndReadsBack)
{
    // Colours on either side of the middle grey, by luminance rather than by any channel.
    const std::vector<Pixel> row = {makePixel(0, 0, 0),       makePixel(255, 255, 255), makePixel(127, 127, 127),
                                    makePixel(129, 129, 129), makePixel(0, 255, 0),     makePixel(0, 0, 255),
                                    makePixel(255, 0, 0),     makePixel(255, 255, 0),   makePixel(10, 10, 10)};
    const std::vector<bool> black = {true, false, true, false, false, true, true, false, true};
    // Two equal rows of nine pixels. Each row fills two bytes with seven padding bits, so the
    // second row checks that padding is skipped.
    DefaultBitmap source(static_cast<std::int32_t>(row.size()), 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < row.size(); ++x)
            source.setPixel(static_cast<std::int32_t>(x), y, row[x]);
    ByteVec file;
    makePbmWriter()->write(source, file);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], 'P');
    EXPECT_EQ(file[1], '4');
    std::int32_t w = 0, h = 0;
    const std::vector<Pixel> got = decode(file, w, h);
    ASSERT_EQ(w, static_cast<std::int32_t>(row.size()));
    ASSERT_EQ(h, 2);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], black[i % row.size()] ? kBlack : kWhite) << "pixel " << i;
}

} // namespace
