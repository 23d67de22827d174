// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP reader and writer on small hand-made files, one per variant of the format.
#include "picture_io/codec/own_codecs.h"

#include "support/codec_test_util.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace ramkor;
using namespace ramkor::codec;

// The fixtures name only the header fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using test::ByteVec;

// Appends the low 16 bits of x, low byte first, as BMP fields are little-endian; anything above
// bit 15 is dropped, so 0x1234 goes in as 34 12.
void put16(ByteVec& v, std::uint32_t x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
// Low half first, so 0x11223344 is stored as 44 33 22 11.
void put32(ByteVec& v, std::uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// A BMP file: file header, info header of the given size (the Windows fields, cut or
// zero-padded to that size), then extra (masks or palette) and the pixel data.
struct BmpLayout {
    // 12 selects the OS/2 core header with 16-bit width and height; any other value writes the
    // 40-byte Windows field set and then pads or cuts it to this size.
    std::uint32_t headerSize = 40;
    // Cast bit for bit into the header, so -1 goes in as 0xFFFFFFFF, which is what negativeWidth
    // relies on.
    std::int32_t width = 0;
    // A negative height stores rows top-down (pal8TopDown); for RLE the reader must refuse it
    // (rleTopDown).
    std::int32_t height = 0;
    std::uint16_t bitCount = 24;
    // Written as is; the cases use 1 for RLE8, 2 for RLE4, 3 for masks after or inside the header,
    // 5 and 6.
    std::uint32_t compression = 0;
    // 0 leaves the palette size to the reader's own rule for the bit count.
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> headerMasks; // written at offset 40 of the header (V2+)
    ByteVec extra;                          // after the header: masks, palette
    ByteVec pixels;
    // Designated initialisers must follow this declaration order, which is why planesNotOne names
    // .planes after .pixels.
    std::uint16_t planes = 1;
};

// Builds the file in memory; the 40-byte form holds size, width, height, planes, bit count,
// compression, the image size taken from pixels.size() so it always matches the data, two
// resolution fields, colours used and a zero colours-important field.
ByteVec makeBmp(const BmpLayout& s)
{
    ByteVec header;
    // The core form has no compression, palette-size or mask fields, so compression, colorsUsed
    // and headerMasks are ignored on this path.
    if (s.headerSize == 12) {
        put32(header, 12);
        put16(header, static_cast<std::uint32_t>(s.width));
        put16(header, static_cast<std::uint32_t>(s.height));
        put16(header, s.planes);
        put16(header, s.bitCount);
    } else {
        put32(header, s.headerSize);
        put32(header, static_cast<std::uint32_t>(s.width));
        put32(header, static_cast<std::uint32_t>(s.height));
        put16(header, s.planes);
        put16(header, s.bitCount);
        put32(header, s.compression);
        put32(header, static_cast<std::uint32_t>(s.pixels.size()));
        put32(header, 2835);
        put32(header, 2835);
        put32(header, s.colorsUsed);
        put32(header, 0);
        for (const std::uint32_t m : s.headerMasks)
            put32(header, m);
        // Pads with zeros up to headerSize or cuts anything past it; 40 plus four masks is exactly
        // 56, while 64, 108 and 124 get zeros after what was written.
        header.resize(s.headerSize, 0);
    }
    ByteVec file = {'B', 'M'};
    // Pixel data begins after the 14-byte file header, the info header and the extra bytes, e.g.
    // 14 + 40 + 0 = 54 for rgb24.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + header.size() + s.extra.size());
    // bfSize covers the whole file, 58 for a 1 x 1 24-bit picture with its 4-byte padded row;
    // AFileShorterThanItsHeadersSayIsTruncated patches it at offset 2.
    put32(file, static_cast<std::uint32_t>(offset + s.pixels.size()));
    // Two reserved 16-bit fields, written together as zero.
    put32(file, 0);
    // bfOffBits sits at offset 10; the bitmap-array case rewrites its low byte.
    put32(file, offset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), s.extra.begin(), s.extra.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

// Palette entries blue, green, red, 0 from 0xRRGGBB values.
ByteVec palette(std::initializer_list<std::uint32_t> colors, bool threeBytes = false)
{
    // Four bytes per entry in the Windows form, three in the OS/2 core form; R = 0xFF0000 becomes
    // 00 00 FF 00, or 00 00 FF with threeBytes.
    ByteVec v;
    for (const std::uint32_t c : colors) {
        v.push_back(static_cast<std::uint8_t>(c));
        v.push_back(static_cast<std::uint8_t>(c >> 8));
        v.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!threeBytes)
            v.push_back(0);
    }
    return v;
}

// Joins byte vectors in order, used to follow a short palette with zero entries.
ByteVec concat(std::initializer_list<ByteVec> parts)
{
    ByteVec v;
    for (const ByteVec& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Each mask as a 32-bit little-endian field, in the order red, green, blue and, where given,
// alpha; rgb16Bitfields565 confirms the order by reading 0x07E0 as green.
ByteVec masks(std::initializer_list<std::uint32_t> m)
{
    ByteVec v;
    for (const std::uint32_t x : m)
        put32(v, x);
    return v;
}

// Splits a 0xRRGGBB constant into red, green and blue for makePixel, so rgb(B) is (0, 0, 255,
// 255).
Pixel rgb(std::uint32_t c, std::uint8_t alpha = 255)
{
    return makePixel(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c), alpha);
}

// The pixel expected wherever an RLE stream sets nothing, so the reader must leave such pixels
// transparent rather than filling them with palette entry 0.
const Pixel kNone = TransparentPixel;

// Reads with a fresh BMP reader and returns the size through width and height; callers index the
// result as y * width + x.
std::vector<Pixel> decode(const ByteVec& file, std::int32_t& width, std::int32_t& height)
{
    return test::decodeWith(*makeBmpReader(), file, width, height);
}

// One parameter of BmpVariants: a file and the picture it must read as; name becomes the gtest
// test name.
struct VariantCase {
    std::string name;
    ByteVec file;
    std::int32_t width;
    std::int32_t height;
    std::vector<Pixel> expected; // top row first
};

// Palette colours in 0xRRGGBB form: red, green, blue, white and black.
const std::uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

// One file per variant with the pixels it must give; the same list feeds the prefix test, so every
// case here must be a file the reader accepts whole.
std::vector<VariantCase> variantCases()
{
    // Cases are appended in order; each name must stay unique because it becomes a test name.
    std::vector<VariantCase> cases;
    // 1 bit, 3 x 2, bottom-up: the first stored row is the bottom one; rows pad to 4 bytes.
    cases.push_back({"pal1BottomUp",
                     makeBmp({.width = 3,
                              .height = 2,
                              .bitCount = 1,
                              .extra = palette({R, B}),
                              .pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}}),
                     3,
                     2,
                     {rgb(R), rgb(B), rgb(R), rgb(B), rgb(R), rgb(B)}});
    // Four 2-bit indices in one byte, highest bits first: 00, 01, 10, 11 give K, R, G, B; the row
    // pads from 1 byte to 4.
    cases.push_back(
        {"pal2",
         makeBmp(
             {.width = 4, .height = 1, .bitCount = 2, .extra = palette({K, R, G, B}), .pixels = {0b00011011, 0, 0, 0}}),
         4,
         1,
         {rgb(K), rgb(R), rgb(G), rgb(B)}});
    // colorsUsed 3 keeps the palette at 12 bytes; nibbles 1, 2, 0, high nibble first, give G, W,
    // K, and the 2-byte row pads to 4.
    cases.push_back({"pal4",
                     makeBmp({.width = 3,
                              .height = 1,
                              .bitCount = 4,
                              .colorsUsed = 3,
                              .extra = palette({K, G, W}),
                              .pixels = {0x12, 0x00, 0, 0}}),
                     3,
                     1,
                     {rgb(G), rgb(W), rgb(K)}});
    // 8 bits, top-down (negative height).
    cases.push_back({"pal8TopDown",
                     makeBmp({.width = 2,
                              .height = -2,
                              .bitCount = 8,
                              .colorsUsed = 2,
                              .extra = palette({R, G}),
                              .pixels = {0, 1, 0, 0, 1, 1, 0, 0}}),
                     2,
                     2,
                     {rgb(R), rgb(G), rgb(G), rgb(G)}});
    // Pixels are stored blue, green, red, so bytes 1, 2, 3 read as red 3, green 2, blue 1; two pad
    // bytes bring the 6-byte row to 8.
    cases.push_back({"rgb24",
                     makeBmp({.width = 2, .height = 1, .bitCount = 24, .pixels = {1, 2, 3, 4, 5, 6, 0, 0}}),
                     2,
                     1,
                     {makePixel(3, 2, 1), makePixel(6, 5, 4)}});
    // 16 bits without masks: 5-5-5; 0x10 of 31 is level 132 (131.6 rounded).
    cases.push_back({"rgb16Default555",
                     makeBmp({.width = 2, .height = 1, .bitCount = 16, .pixels = {0x00, 0x7C, 0x10, 0x02}}),
                     2,
                     1,
                     {makePixel(255, 0, 0), makePixel(0, 132, 132)}});
    // Compression 3 with a 40-byte header: the three masks follow it in extra, and the word 0x07E0
    // fills the green mask exactly, giving pure green.
    cases.push_back({"rgb16Bitfields565",
                     makeBmp({.width = 1,
                              .height = 1,
                              .bitCount = 16,
                              .compression = 3,
                              .extra = masks({0xF800, 0x07E0, 0x001F}),
                              .pixels = {0xE0, 0x07, 0, 0}}),
                     1,
                     1,
                     {makePixel(0, 255, 0)}});
    // 32 bits BI_RGB: fourth byte all zero means opaque...
    cases.push_back({"rgb32ZeroFourthByte",
                     makeBmp({.width = 2, .height = 1, .bitCount = 32, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}}),
                     2,
                     1,
                     {makePixel(3, 2, 1), makePixel(6, 5, 4)}});
    // ...and any non-zero fourth byte makes it alpha for every pixel.
    cases.push_back({"rgb32FourthByteAlpha",
                     makeBmp({.width = 2, .height = 1, .bitCount = 32, .pixels = {1, 2, 3, 0, 4, 5, 6, 128}}),
                     2,
                     1,
                     {makePixel(3, 2, 1, 0), makePixel(6, 5, 4, 128)}});
    // A 108-byte header carries its masks inside itself at offset 40, so extra stays empty; bytes
    // 10, 20, 30, 40 form 0x281E140A, which the masks split into red 10, green 20, blue 30, alpha
    // 40.
    cases.push_back({"rgba32V4Bitfields",
                     makeBmp({.headerSize = 108,
                              .width = 1,
                              .height = 1,
                              .bitCount = 32,
                              .compression = 3,
                              .headerMasks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
                              .pixels = {10, 20, 30, 40}}),
                     1,
                     1,
                     {makePixel(10, 20, 30, 40)}});
    // A 124-byte header without masks: the bytes past the Windows fields are zero and must leave a
    // plain 24-bit read unchanged.
    cases.push_back({"rgb24V5Header",
                     makeBmp({.headerSize = 124, .width = 1, .height = 1, .bitCount = 24, .pixels = {1, 2, 3, 0}}),
                     1,
                     1,
                     {makePixel(3, 2, 1)}});
    // Compression 6 puts four masks, alpha included, after a 40-byte header; bytes 30, 20, 10, 200
    // form 0xC80A141E, giving red 10, green 20, blue 30, alpha 200.
    cases.push_back({"rgba32AlphaBitfields",
                     makeBmp({.width = 1,
                              .height = 1,
                              .bitCount = 32,
                              .compression = 6,
                              .extra = masks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}),
                              .pixels = {30, 20, 10, 200}}),
                     1,
                     1,
                     {makePixel(10, 20, 30, 200)}});
    // 40 bytes plus four masks is exactly 56; the word 0x805F splits into 4-bit fields red 0,
    // green 5, blue 15, alpha 8, each scaled by 17 (255 / 15) to 0, 85, 255, 136.
    cases.push_back({"rgba16V3Header4444",
                     makeBmp({.headerSize = 56,
                              .width = 1,
                              .height = 1,
                              .bitCount = 16,
                              .compression = 3,
                              .headerMasks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                              .pixels = {0x5F, 0x80, 0, 0}}),
                     1,
                     1,
                     {makePixel(0, 85, 255, 136)}});
    // The core header has no colours-used field, so this 8-bit file carries all 256 three-byte
    // entries: B, R and 254 zero entries; indices 1, 0 give R, B.
    cases.push_back({"os2CoreHeader",
                     makeBmp({.headerSize = 12,
                              .width = 2,
                              .height = 1,
                              .bitCount = 8,
                              .extra = concat({palette({B, R}, true), ByteVec(254 * 3, 0)}),
                              .pixels = {1, 0, 0, 0}}),
                     2,
                     1,
                     {rgb(R), rgb(B)}});
    // A 64-byte header is the 40 Windows fields zero-padded; colorsUsed 2 keeps the palette at two
    // 4-byte entries, and index 1 gives G.
    cases.push_back({"os2V2Header64",
                     makeBmp({.headerSize = 64,
                              .width = 1,
                              .height = 1,
                              .bitCount = 8,
                              .colorsUsed = 2,
                              .extra = palette({W, G}),
                              .pixels = {1, 0, 0, 0}}),
                     1,
                     1,
                     {rgb(G)}});
    // RLE8, 4 x 3: a run and a padded absolute run fill the bottom row; a delta skips the
    // middle row and three pixels; the end of bitmap leaves the rest transparent.
    cases.push_back({"rle8DeltaAndEnd",
                     makeBmp({.width = 4,
                              .height = 3,
                              .bitCount = 8,
                              .compression = 1,
                              .colorsUsed = 3,
                              .extra = palette({R, G, B}),
                              .pixels = {1, 2, 0, 3, 1, 1, 0, 0, 0, 0, 0, 2, 3, 1, 1, 2, 0, 1}}),
                     4,
                     3,
                     {kNone, kNone, kNone, rgb(B), kNone, kNone, kNone, kNone, rgb(B), rgb(G), rgb(G), rgb(R)}});
    // RLE4: a run alternates its two indices; an absolute run of three pads to 16 bits.
    cases.push_back({"rle4RunsAndAbsolute",
                     makeBmp({.width = 5,
                              .height = 2,
                              .bitCount = 4,
                              .compression = 2,
                              .colorsUsed = 3,
                              .extra = palette({R, G, B}),
                              .pixels = {5, 0x12, 0, 0, 0, 3, 0x21, 0x00, 0, 0, 0, 1}}),
                     5,
                     2,
                     {rgb(B), rgb(G), rgb(R), kNone, kNone, rgb(G), rgb(B), rgb(G), rgb(B), rgb(G)}});
    // Runs past the end of their row are cut there, as ImageMagick's runs over each row's
    // padding need: 3 x 2 RLE8, an encoded run of 4 fills the bottom row, an absolute run
    // of 5 the top one; both end their lines with an end-of-line.
    cases.push_back({"rle8RunsPastTheRowEnd",
                     makeBmp({.width = 3,
                              .height = 2,
                              .bitCount = 8,
                              .compression = 1,
                              .colorsUsed = 3,
                              .extra = palette({R, G, B}),
                              .pixels = {4, 1, 0, 0, 0, 5, 2, 0, 1, 0, 0, 0, 0, 0, 0, 1}}),
                     3,
                     2,
                     {rgb(B), rgb(R), rgb(G), rgb(G), rgb(G), rgb(G)}});
    // RLE4, 3 x 2: an encoded run of 4 and an absolute run of 4 cut to three pixels each;
    // a run after the last row is ignored.
    cases.push_back({"rle4RunsPastTheRowEnd",
                     makeBmp({.width = 3,
                              .height = 2,
                              .bitCount = 4,
                              .compression = 2,
                              .colorsUsed = 3,
                              .extra = palette({R, G, B}),
                              .pixels = {4, 0x12, 0, 0, 0, 4, 0x21, 0x00, 0, 0, 6, 0x11, 0, 1}}),
                     3,
                     2,
                     {rgb(B), rgb(G), rgb(R), rgb(G), rgb(B), rgb(G)}});
    // The same in the smallest files: a run of 3 and an absolute run of 3 in a row of 2.
    for (const auto& [name, data] : {std::pair<const char*, ByteVec>{"rle8RunPastRowEnd", {3, 0, 0, 1}},
                                     {"rle8AbsolutePastRowEnd", {0, 3, 0, 0, 0, 0, 0, 1}}})
        cases.push_back({name,
                         makeBmp({.width = 2,
                                  .height = 1,
                                  .bitCount = 8,
                                  .compression = 1,
                                  .colorsUsed = 2,
                                  .extra = palette({R, G}),
                                  .pixels = data}),
                         2,
                         1,
                         {rgb(R), rgb(R)}});
    // An OS/2 bitmap array holding one bitmap: its offsets count from the array's start.
    {
        // A normal 1 x 1 24-bit file whose bfOffBits of 54 counts from its own start.
        ByteVec inner = makeBmp({.width = 1, .height = 1, .bitCount = 24, .pixels = {9, 8, 7, 0}});
        // The array header is the 'BA' tag and twelve zero bytes, 14 bytes in all, ahead of the
        // inner file.
        ByteVec file = {'B', 'A'};
        put32(file, 0);
        put32(file, 0);
        put32(file, 0);
        // Pixels lie after the array header, the inner file header and the 40-byte info header: 14
        // + 14 + 40 = 68.
        const std::uint32_t offset = 14 + 14 + 40;
        // Only the low byte of the inner bfOffBits at offset 10 changes; 68 fits in it, and the
        // upper three bytes are already zero from 54.
        inner[10] = static_cast<std::uint8_t>(offset);
        file.insert(file.end(), inner.begin(), inner.end());
        cases.push_back({"os2BitmapArray", file, 1, 1, {makePixel(7, 8, 9)}});
    }
    return cases;
}

// Empty fixture: each VariantCase runs once through every TEST_P below.
class BmpVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(BmpVariants, ReadsEveryPixel)
{
    const VariantCase& c = GetParam();
    // expectPicture reads c.file and checks its size and each pixel against c.expected, top row
    // first.
    test::expectPicture(*makeBmpReader(), c.file, c.width, c.height, c.expected);
}

// Every prefix of a good file either reads or fails with ImageError: nothing else escapes
// and nothing is read outside the data (the sanitizer build watches that). Each prefix is
// also tried with the header's size fields cleared, so that the cut is found by the
// decoding itself rather than by the declared sizes.
TEST_P(BmpVariants, EveryPrefixFailsCleanlyOrReads)
{
    // Only strict prefixes, from the empty file to one byte short; reading the whole file is
    // ReadsEveryPixel's job.
    const ByteVec& file = GetParam().file;
    for (std::size_t n = 0; n < file.size(); ++n) {
        ByteVec prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        // Pass 0 reads the prefix as cut; pass 1 zeroes its size fields in place, which is why the
        // untouched pass must come first.
        for (int cleared = 0; cleared < 2; ++cleared) {
            // Only a 'BM' file has bfSize at offset 2, and biSizeImage ends at byte 37, so a
            // prefix under 38 bytes is read again unchanged; the bitmap array is never cleared.
            if (cleared && file[0] == 'B' && file[1] == 'M' && n >= 38) {
                std::fill(prefix.begin() + 2, prefix.begin() + 6, 0); // bfSize
                // Offset 14 is the low byte of the header size; a 12-byte core header has no size
                // field at 34, where palette bytes lie, so that case is left alone.
                if (file[14] >= 40)
                    std::fill(prefix.begin() + 34, prefix.begin() + 38, 0); // biSizeImage
            }
            // A new bitmap per read, so nothing from an earlier partial read carries over.
            DefaultBitmap b;
            try {
                // Any exception other than ImageError propagates and fails the test; no result is
                // checked, since a prefix may read successfully.
                makeBmpReader()->read(prefix, b);
            } catch (const ImageError&) {
            }
        }
    }
}

// Each case's name becomes its test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Bmp, BmpVariants, testing::ValuesIn(variantCases()),
                         [](const testing::TestParamInfo<VariantCase>& test) { return test.param.name; });

// A file the reader must refuse; name labels it in the failure output.
struct BadCase {
    std::string name;
    ByteVec file;
};

// Each file differs from a good one in the one respect its name gives.
std::vector<BadCase> badCases()
{
    // Two entries, so index 2 is one past the end, and the RLE cases may use only indices 0 and 1.
    const ByteVec pal2 = palette({R, G});
    // E.g. pixelDataCut needs four rows of 12 bytes, 48 in all, against 40 given;
    // rle8DeltaPastPicture moves 3 right in a row of 2; rle8WithoutEnd runs out after one row of
    // two with no end-of-bitmap; 0xF00F has a gap between its set bits.
    return {
        {"planesNotOne", makeBmp({.width = 1, .height = 1, .pixels = {0, 0, 0, 0}, .planes = 2})},
        {"bitCount7", makeBmp({.width = 1, .height = 1, .bitCount = 7, .pixels = {0, 0, 0, 0}})},
        {"bitCount64", makeBmp({.width = 1, .height = 1, .bitCount = 64, .pixels = ByteVec(8, 0)})},
        {"negativeWidth", makeBmp({.width = -1, .height = 1, .pixels = {0, 0, 0, 0}})},
        {"headerSize66", makeBmp({.headerSize = 66, .width = 1, .height = 1, .pixels = {0, 0, 0, 0}})},
        {"paletteIndexBeyondPalette",
         makeBmp({.width = 1, .height = 1, .bitCount = 8, .colorsUsed = 2, .extra = pal2, .pixels = {2, 0, 0, 0}})},
        {"paletteLargerThanFile", makeBmp({.width = 1,
                                           .height = 1,
                                           .bitCount = 8,
                                           .colorsUsed = 0x12341234,
                                           .extra = pal2,
                                           .pixels = {0, 0, 0, 0}})},
        {"pixelDataCut", makeBmp({.width = 4, .height = 4, .bitCount = 24, .pixels = ByteVec(40, 0)})},
        {"emptyColourMask", makeBmp({.width = 1,
                                     .height = 1,
                                     .bitCount = 16,
                                     .compression = 3,
                                     .extra = masks({0xFF00, 0x00FF, 0}),
                                     .pixels = {0, 0, 0, 0}})},
        {"colourMaskBeyondSixteenBits", makeBmp({.width = 1,
                                                 .height = 1,
                                                 .bitCount = 16,
                                                 .compression = 3,
                                                 .extra = masks({0x10000, 0x00F0, 0x000F}),
                                                 .pixels = {0, 0, 0, 0}})},
        {"gappedColourMask", makeBmp({.width = 1,
                                      .height = 1,
                                      .bitCount = 16,
                                      .compression = 3,
                                      .extra = masks({0xF00F, 0x0F00, 0x00F0}),
                                      .pixels = {0, 0, 0, 0}})},
        {"rle8DeltaPastPicture", makeBmp({.width = 2,
                                          .height = 1,
                                          .bitCount = 8,
                                          .compression = 1,
                                          .colorsUsed = 2,
                                          .extra = pal2,
                                          .pixels = {0, 2, 3, 0, 0, 1}})},
        {"rle8WithoutEnd", makeBmp({.width = 2,
                                    .height = 2,
                                    .bitCount = 8,
                                    .compression = 1,
                                    .colorsUsed = 2,
                                    .extra = pal2,
                                    .pixels = {2, 0, 0, 0}})},
        {"rleTopDown", makeBmp({.width = 1,
                                .height = -1,
                                .bitCount = 8,
                                .compression = 1,
                                .colorsUsed = 2,
                                .extra = pal2,
                                .pixels = {0, 1}})},
        {"rle8WithFourBits", makeBmp({.width = 1,
                                      .height = 1,
                                      .bitCount = 4,
                                      .compression = 1,
                                      .colorsUsed = 2,
                                      .extra = pal2,
                                      .pixels = {0, 1}})},
        {"embeddedPng", makeBmp({.width = 1, .height = 1, .bitCount = 0, .compression = 5, .pixels = {0}})},
        {"notBmp", {'B', 'N', 0, 0}},
    };
}

TEST(BmpReader, RejectsMalformedFilesWithImageError)
{
    // EXPECT_THROW fails the case if read returns or throws anything but ImageError, and the name
    // says which case it was.
    for (const BadCase& c : badCases()) {
        DefaultBitmap b;
        EXPECT_THROW(makeBmpReader()->read(c.file, b), ImageError) << c.name;
    }
}

// Writers often store sizes that are too small (or 0), never ones that are too large: a
// file shorter than its headers say has lost its end.
TEST(BmpReader, AFileShorterThanItsHeadersSayIsTruncated)
{
    // 58 bytes: 14 + 40 header bytes and one 4-byte padded row whose blue, green and red are 1, 2
    // and 3.
    const ByteVec good = makeBmp({.width = 1, .height = 1, .bitCount = 24, .pixels = {1, 2, 3, 0}});
    struct Case {
        const char* name;
        std::size_t at; // 2: bfSize, 34: biSizeImage
        std::uint32_t value;
        bool reads;
    };
    // Sizes larger than the real ones (59 for a 58-byte file, 5 for 4 pixel bytes) must fail; 54,
    // the headers alone, 0 and 1 must still read, since only a size claiming more than is present
    // means truncation.
    for (const Case c : {Case{"file size one byte more", 2, static_cast<std::uint32_t>(good.size() + 1), false},
                         Case{"image size one byte more", 34, 5, false},
                         Case{"file size of the headers only", 2, 54, true}, Case{"file size 0", 2, 0, true},
                         Case{"image size 0", 34, 0, true}, Case{"image size too small", 34, 1, true}}) {
        ByteVec file = good;
        // Writes the value little-endian over the four bytes of the chosen field.
        for (int i = 0; i < 4; ++i)
            file[c.at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.value >> (8 * i));
        DefaultBitmap b;
        // A file that reads must still give its one pixel, so a small stored size must not have
        // cut the pixel data.
        if (c.reads) {
            EXPECT_NO_THROW(makeBmpReader()->read(file, b)) << c.name;
            EXPECT_EQ(b.getPixel(0, 0), makePixel(3, 2, 1)) << c.name;
        } else {
            EXPECT_THROW(makeBmpReader()->read(file, b), ImageError) << c.name;
        }
    }
}

TEST(BmpReader, RefusesSizesBeforeTakingMemory)
{
    // 100000 x 100000 at 24 bits with four bytes of data: refused as truncated.
    DefaultBitmap b;
    // One row alone needs 300000 bytes against 4 present, so the reader must refuse before sizing
    // the bitmap; width 0 after the throw shows it never was sized.
    EXPECT_THROW(makeBmpReader()->read(makeBmp({.width = 100000, .height = 100000, .pixels = {0, 0, 0, 0}}), b),
                 ImageError);
    EXPECT_EQ(b.width(), 0);
    // A broken RLE stream for a 40000 x 40000 picture fails before the picture is sized.
    EXPECT_THROW(makeBmpReader()->read(makeBmp({.width = 40000,
                                                .height = 40000,
                                                .bitCount = 8,
                                                .compression = 1,
                                                .colorsUsed = 1,
                                                .extra = palette({R}),
                                                .pixels = {0, 0, 0, 0, 9}}),
                                       b),
                 ImageError);
    // 40000 x 40000 is 1.6 billion pixels, inside 32 bits, so here the stream must fail: two
    // end-of-lines, then a lone 9 with no second byte, caught before the bitmap is sized.
    EXPECT_EQ(b.width(), 0);
    // RLE may describe a huge picture in a few bytes; beyond the 32-bit pixel count it is
    // "Image too big".
    try {
        // 70000 x 70000 is 4.9 billion pixels, beyond 2^32 (about 4.29 billion); the stream {0, 1}
        // is an immediate end-of-bitmap and valid, leaving the size as the only reason to refuse.
        makeBmpReader()->read(makeBmp({.width = 70000,
                                       .height = 70000,
                                       .bitCount = 8,
                                       .compression = 1,
                                       .colorsUsed = 1,
                                       .extra = palette({R}),
                                       .pixels = {0, 1}}),
                              b);
        // Reached only if read returns; an ImageError instead of OutOfMemory would escape the
        // catch and fail the test too.
        FAIL() << "a 70000 x 70000 picture was accepted";
    } catch (const OutOfMemory& e) {
        // Both the exception type and its exact message are checked.
        EXPECT_STREQ(e.what(), "Image too big");
    }
}

TEST(BmpReader, RecognisesItsSignatureOnly)
{
    const auto reader = makeBmpReader();
    // The two bytes 'BM' are enough; no header fields are needed to recognise the format.
    EXPECT_TRUE(reader->checkContents(ByteVec{'B', 'M'}));
    EXPECT_FALSE(reader->checkContents(ByteVec{'B'}));
    // A PPM's 'P6' signature must not be claimed.
    EXPECT_FALSE(reader->checkContents(ByteVec{'P', '6', '\n'}));
    EXPECT_FALSE(reader->checkContents(ByteVec{}));
}

// A picture of distinct pixels, w x h, with or without transparency.
std::unique_ptr<DefaultBitmap> pattern(std::int32_t w, std::int32_t h, bool transparency)
{
    // Colours come from x and y, wrapping modulo 256 through uint8_t, so neighbouring pixels
    // differ; e.g. (1, 0) is red 37, green 1, blue 7.
    auto b = std::make_unique<DefaultBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            std::uint8_t alpha = 255;
            // With transparency, pixels where x + y is a multiple of 3 get alpha 0 and the rest 40
            // + 13x + y, e.g. 53 at (1, 0), at most 108 in the 6 x 4 case.
            if (transparency)
                alpha = (x + y) % 3 == 0 ? 0 : static_cast<std::uint8_t>(40 + 13 * x + y);
            const Pixel p = makePixel(static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 91 + x),
                                      static_cast<std::uint8_t>(x * y + 7), alpha);
            // A fully transparent pixel is stored as TransparentPixel, so its colour channels take
            // that one value and the round trip compares against it.
            b->setPixel(x, y, alpha == 0 ? TransparentPixel : p);
        }
    return b;
}

TEST(BmpWriter, RoundTripsEveryPixel)
{
    struct Case {
        std::int32_t w, h;
        bool transparency;
        std::uint16_t bitCount; // what the writer must choose
    };
    // Opaque pictures must be written at 24 bits and ones with transparency at 32; 5 x 3 also pads
    // its 15-byte rows to 16.
    for (const Case c : {Case{5, 3, false, 24}, Case{1, 1, false, 24}, Case{6, 4, true, 32}, Case{3, 7, true, 32}}) {
        const auto source = pattern(c.w, c.h, c.transparency);
        ByteVec file;
        makeBmpWriter()->write(*source, file);
        // Bytes 28 and 29 hold the bit count: 14 file-header bytes, then header size, width and
        // height at 4 bytes each and planes at 2.
        EXPECT_EQ(file[28] | file[29] << 8, c.bitCount) << c.w << "x" << c.h;
        std::int32_t w = 0, h = 0;
        const std::vector<Pixel> got = decode(file, w, h);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        // Every pixel, the fully transparent ones included, must come back equal.
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                EXPECT_EQ(got[static_cast<std::size_t>(y * w + x)], source->getPixel(x, y)) << x << "," << y;
    }
}

TEST(BmpWriter, WritesAnEmptyPictureThatReadsBackEmpty)
{
    ByteVec file;
    // A default DefaultBitmap has no pixels; the writer must still produce a file the reader
    // accepts.
    makeBmpWriter()->write(DefaultBitmap(), file);
    // Starting at -1 shows that the decode itself set both to 0.
    std::int32_t w = -1, h = -1;
    decode(file, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

} // namespace
