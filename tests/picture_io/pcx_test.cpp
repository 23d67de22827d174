// SPDX-License-Identifier: GPL-3.0-or-later
// The PCX reader and writer on small hand-made files.
#include "picture_io/codec/own_codecs.h"

#include "support/codec_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ramkor;
using namespace ramkor::codec;

// The fixtures name only the header fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using test::ByteVec;

// A 128-byte header, then the (already encoded) body.
struct PcxLayout {
    std::uint8_t bits = 8;
    std::uint8_t planes = 1;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint16_t bytesPerLine = 0; // 0: the least that holds a row
    std::uint8_t encoding = 1;
    std::uint8_t version = 5;
    std::vector<std::uint32_t> headerPalette; // up to 16 colours 0xRRGGBB
    ByteVec body;
    std::vector<std::uint32_t> vgaPalette; // appended after 0x0C when not empty
};

ByteVec makePcx(const PcxLayout& s)
{
    ByteVec f(128, 0);
    f[0] = 0x0A;
    f[1] = s.version;
    f[2] = s.encoding;
    f[3] = s.bits;
    f[8] = static_cast<std::uint8_t>(s.width - 1);
    f[9] = static_cast<std::uint8_t>((s.width - 1) >> 8);
    f[10] = static_cast<std::uint8_t>(s.height - 1);
    f[11] = static_cast<std::uint8_t>((s.height - 1) >> 8);
    for (std::size_t i = 0; i < s.headerPalette.size(); ++i) {
        f[16 + i * 3] = static_cast<std::uint8_t>(s.headerPalette[i] >> 16);
        f[17 + i * 3] = static_cast<std::uint8_t>(s.headerPalette[i] >> 8);
        f[18 + i * 3] = static_cast<std::uint8_t>(s.headerPalette[i]);
    }
    f[65] = s.planes;
    const std::uint16_t bpl = s.bytesPerLine ? s.bytesPerLine : static_cast<std::uint16_t>((s.width * s.bits + 7) / 8);
    f[66] = static_cast<std::uint8_t>(bpl);
    f[67] = static_cast<std::uint8_t>(bpl >> 8);
    f[68] = 1;
    f.insert(f.end(), s.body.begin(), s.body.end());
    if (!s.vgaPalette.empty()) {
        f.push_back(0x0C);
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t c = i < s.vgaPalette.size() ? s.vgaPalette[i] : 0;
            f.insert(f.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                               static_cast<std::uint8_t>(c)});
        }
    }
    return f;
}

std::vector<Pixel> decode(const ByteVec& file, std::int32_t& width, std::int32_t& height)
{
    return test::decodeWith(*makePcxReader(), file, width, height);
}

Pixel rgb(std::uint32_t c, std::uint8_t alpha = 255)
{
    return makePixel(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c), alpha);
}

const std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000, Y = 0xFFFF00;

struct VariantCase {
    std::string name;
    ByteVec file;
    std::int32_t width;
    std::int32_t height;
    std::vector<Pixel> expected;
};

std::vector<VariantCase> variantCases()
{
    return {
        // One bit in one plane is black and white whatever the header palette says.
        {"mono",
         makePcx({.bits = 1,
                  .width = 3,
                  .height = 2,
                  .bytesPerLine = 2,
                  .headerPalette = {R, G},
                  .body = {0b10100000, 0, 0b01000000, 0}}),
         3,
         2,
         {rgb(W), rgb(K), rgb(W), rgb(K), rgb(W), rgb(K)}},
        // One bit in four planes: plane p gives bit p of the index into the header palette.
        {"planar16",
         makePcx({.bits = 1,
                  .planes = 4,
                  .width = 2,
                  .headerPalette = {K, R, G, Y, B, W, K, K, K, K, K, K, K, K, K, W},
                  .body = {0xC1, 0b11000000, 0xC1, 0b11000000, 0b01000000, 0b01000000}}),
         2,
         1,
         {rgb(Y), rgb(W)}},
        {"planar8",
         makePcx({.bits = 1, .planes = 3, .width = 1, .headerPalette = {K, R, G, Y, B}, .body = {0, 0, 0x80}}),
         1,
         1,
         {rgb(B)}},
        {"twoBitsCga",
         makePcx({.bits = 2, .width = 4, .headerPalette = {K, G, R, Y}, .body = {0b00011011}}),
         4,
         1,
         {rgb(K), rgb(G), rgb(R), rgb(Y)}},
        {"fourBits",
         makePcx({.bits = 4, .width = 3, .headerPalette = {K, R, G, B}, .body = {0x31, 0x20}}),
         3,
         1,
         {rgb(B), rgb(R), rgb(G)}},
        // 8 bits with the VGA palette; 0xC3 0x01 is a run of three index-1 bytes, and the
        // run carries over into the next line.
        {"vga256",
         makePcx({.bits = 8, .width = 2, .height = 2, .body = {0x02, 0xC3, 0x01}, .vgaPalette = {K, R, G}}),
         2,
         2,
         {rgb(G), rgb(R), rgb(R), rgb(R)}},
        // Without the palette marker the indices are grey levels.
        {"eightBitsGrey",
         makePcx({.bits = 8, .width = 2, .body = {0x10, 0x80}}),
         2,
         1,
         {makePixel(0x10, 0x10, 0x10), makePixel(0x80, 0x80, 0x80)}},
        // Three planes: a line holds all the red bytes, then green, then blue; a line may be
        // longer than the width (bytes per line 4 for 3 pixels).
        {"rgbPlanes",
         makePcx({.bits = 8, .planes = 3, .width = 3, .bytesPerLine = 4, .body = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}}),
         3,
         1,
         {makePixel(1, 4, 7), makePixel(2, 5, 8), makePixel(3, 6, 9)}},
        {"rgbaPlanes",
         makePcx({.bits = 8, .planes = 4, .width = 1, .body = {10, 20, 30, 40}}),
         1,
         1,
         {makePixel(10, 20, 30, 40)}},
        // A byte from 0xC0 up must come as a run of one; a run of zero length gives nothing.
        {"highBytesAsRuns",
         makePcx({.bits = 8, .planes = 3, .width = 1, .body = {0xC1, 0xC8, 0xC0, 0x55, 0xC1, 0xFF, 0x01}}),
         1,
         1,
         {makePixel(0xC8, 0xFF, 0x01)}},
        {"stored",
         makePcx({.bits = 8, .planes = 3, .width = 1, .encoding = 0, .body = {0xC8, 0xC9, 0xCA}}),
         1,
         1,
         {makePixel(0xC8, 0xC9, 0xCA)}},
    };
}

class PcxVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(PcxVariants, ReadsEveryPixel)
{
    const VariantCase& c = GetParam();
    test::expectPicture(*makePcxReader(), c.file, c.width, c.height, c.expected);
}

TEST_P(PcxVariants, EveryPrefixFailsCleanlyOrReads)
{
    const ByteVec& file = GetParam().file;
    test::readEveryPrefix(*makePcxReader(), file);
}

INSTANTIATE_TEST_SUITE_P(Pcx, PcxVariants, testing::ValuesIn(variantCases()),
                         [](const testing::TestParamInfo<VariantCase>& test) { return test.param.name; });

TEST(PcxReader, RejectsMalformedFilesWithImageError)
{
    ByteVec reversed = makePcx({.width = 2, .body = {1, 2}});
    reversed[4] = 5; // xMin beyond xMax
    const ByteVec whole = makePcx({});
    const std::vector<std::pair<std::string, ByteVec>> cases = {
        {"line shorter than the width", makePcx({.bits = 1, .width = 447, .bytesPerLine = 52, .body = ByteVec(60, 0)})},
        {"data ends early", makePcx({.bits = 8, .planes = 3, .width = 4, .height = 2, .body = {0xC8, 1}})},
        {"three bits", makePcx({.bits = 3, .width = 1, .body = {0}})},
        {"eight bits in two planes", makePcx({.bits = 8, .planes = 2, .width = 1, .body = {0, 0}})},
        {"four bits in four planes", makePcx({.bits = 4, .planes = 4, .width = 1, .body = {0, 0, 0, 0}})},
        {"reversed bounds", reversed},
        {"header only", ByteVec(whole.begin(), whole.begin() + 100)},
        {"bad encoding", makePcx({.encoding = 32, .body = {0}})},
        {"not pcx", ByteVec{0x0B, 5, 1, 8}},
    };
    for (const auto& [name, file] : cases) {
        DefaultBitmap b;
        EXPECT_THROW(makePcxReader()->read(file, b), ImageError) << name;
    }
}

TEST(PcxReader, RefusesAPictureItsDataCannotHold)
{
    // 65535 x 65535 at 24 bits cannot come from 4 bytes even at the best run length.
    DefaultBitmap b;
    EXPECT_THROW(makePcxReader()->read(
                     makePcx({.bits = 8, .planes = 3, .width = 65535, .height = 65535, .body = {0xFF, 0, 0xFF, 0}}), b),
                 ImageError);
    EXPECT_EQ(b.width(), 0);
}

std::unique_ptr<DefaultBitmap> pattern(std::int32_t w, std::int32_t h)
{
    auto b = std::make_unique<DefaultBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            // Long equal runs (beyond 63) and bytes from 0xC0 up, which need run coding.
            b->setPixel(x, y,
                        makePixel(x < 70 ? 0xC5 : static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 50),
                                  static_cast<std::uint8_t>(0xC0 + (x + y) % 64)));
    return b;
}

TEST(PcxWriter, RoundTripsEveryPixel)
{
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{130, 3}, std::pair{77, 5}}) {
        const auto source = pattern(w, h);
        ByteVec file;
        makePcxWriter()->write(*source, file);
        EXPECT_EQ(file[65], 3) << "planes";
        EXPECT_EQ((file[66] | file[67] << 8) % 2, 0) << "bytes per line must be even";
        std::int32_t rw = 0, rh = 0;
        const std::vector<Pixel> got = decode(file, rw, rh);
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                EXPECT_EQ(got[static_cast<std::size_t>(y * w + x)], source->getPixel(x, y)) << x << "," << y;
    }
}

// PCX keeps no alpha: the picture is written as it looks over white.
TEST(PcxWriter, LaysTransparencyOverWhite)
{
    DefaultBitmap source(2, 1);
    source.setPixel(0, 0, makePixel(10, 20, 30, 100));
    source.setPixel(1, 0, TransparentPixel);
    ByteVec file;
    makePcxWriter()->write(source, file);
    std::int32_t w = 0, h = 0;
    const std::vector<Pixel> got = decode(file, w, h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], makePixel(159, 163, 167));
    EXPECT_EQ(got[1], makePixel(255, 255, 255));
}

// PCX bounds always cover at least one pixel: an empty picture is refused, not written
// as a 1 x 1 one.
TEST(PcxWriter, RefusesAnEmptyPicture)
{
    ByteVec file;
    EXPECT_THROW(makePcxWriter()->write(DefaultBitmap(), file), ImageError);
}

} // namespace
