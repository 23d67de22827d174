// SPDX-License-Identifier: GPL-3.0-or-later
// PNG: every colour type and bit depth the reader meets, the writer's choice of colour
// type, round trips and broken files.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/library_codecs.h"

namespace ramkor {
namespace {

using test::ByteVector;
using test::errorOf;
using test::PngLayout;

struct ReadCase {
    const char* name;
    PngLayout layout;
    std::vector<Pixel> expected; // top row first
};

PngLayout layout(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType,
                 std::vector<ByteVector> rows, ByteVector palette = {}, ByteVector trns = {})
{
    PngLayout s;
    s.width = width;
    s.height = height;
    s.bitDepth = depth;
    s.colorType = colorType;
    s.rows = std::move(rows);
    s.palette = std::move(palette);
    s.trns = std::move(trns);
    return s;
}

Pixel grey(std::uint8_t v, std::uint8_t a = 255)
{
    return makePixel(v, v, v, a);
}

TEST(PngReader, ColourTypesAndBitDepths)
{
    const ReadCase cases[] = {
        {"grey 1 bit", layout(3, 1, 1, 0, {{0b10100000}}), {grey(255), grey(0), grey(255)}},
        {"grey 2 bits", layout(4, 1, 2, 0, {{0b00011011}}), {grey(0), grey(85), grey(170), grey(255)}},
        {"grey 4 bits", layout(2, 1, 4, 0, {{0x1F}}), {grey(17), grey(255)}},
        {"grey 16 bits keeps the high byte", layout(1, 1, 16, 0, {{0xAB, 0x12}}), {grey(0xAB)}},
        {"grey with a key", layout(2, 1, 8, 0, {{5, 6}}, {}, {0, 5}), {grey(5, 0), grey(6)}},
        {"grey 16 bits with a key on the whole value",
         layout(2, 1, 16, 0, {{1, 2, 1, 3}}, {}, {1, 2}),
         {grey(1, 0), grey(1)}},
        {"grey and alpha", layout(1, 1, 8, 4, {{100, 50}}), {grey(100, 50)}},
        {"grey and alpha 16 bits", layout(1, 1, 16, 4, {{100, 1, 50, 2}}), {grey(100, 50)}},
        {"rgb", layout(1, 1, 8, 2, {{1, 2, 3}}), {makePixel(1, 2, 3)}},
        {"rgb 16 bits", layout(1, 1, 16, 2, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}), {makePixel(0x12, 0x56, 0x9A)}},
        {"rgb with a key",
         layout(2, 1, 8, 2, {{1, 2, 3, 1, 2, 4}}, {}, {0, 1, 0, 2, 0, 3}),
         {makePixel(1, 2, 3, 0), makePixel(1, 2, 4)}},
        {"rgba", layout(1, 1, 8, 6, {{1, 2, 3, 4}}), {makePixel(1, 2, 3, 4)}},
        {"rgba 16 bits", layout(1, 1, 16, 6, {{1, 9, 2, 9, 3, 9, 4, 9}}), {makePixel(1, 2, 3, 4)}},
        {"palette 2 bits with alpha for some entries",
         layout(3, 1, 2, 3, {{0b00011000}}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}),
         {makePixel(10, 20, 30, 0), makePixel(40, 50, 60, 128), makePixel(70, 80, 90)}},
        {"palette 8 bits",
         layout(2, 2, 8, 3, {{1, 0}, {0, 1}}, {1, 1, 1, 2, 2, 2}),
         {grey(2), grey(1), grey(1), grey(2)}},
    };
    const auto reader = codec::makePngReader();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVector bytes = test::makePng(c.layout);
        ASSERT_TRUE(reader->checkContents(bytes));
        ScreenBitmap b;
        reader->read(bytes, b);
        ASSERT_EQ(b.width(), static_cast<std::int32_t>(c.layout.width));
        ASSERT_EQ(b.height(), static_cast<std::int32_t>(c.layout.height));
        // libpng gives a fully transparent pixel no particular colour; a read normalises it.
        std::vector<Pixel> got = test::pixelsOf(b);
        std::vector<Pixel> want = c.expected;
        for (auto* list : {&got, &want})
            for (Pixel& p : *list)
                if (p.alpha == 0)
                    p = TransparentPixel;
        EXPECT_EQ(got, want);
    }
}

// Colour type byte of the IHDR chunk and whether a tRNS chunk follows.
std::pair<int, bool> pngLayout(const ByteVector& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    return {bytes.at(25), text.find("tRNS") != std::string::npos};
}

TEST(PngWriter, AlphaExactlyWhenAPixelIsNotOpaque)
{
    struct Case {
        const char* name;
        std::vector<Pixel> pixels; // 2 x 2
        int colorType;
        bool key;
    };
    const Pixel o = makePixel(10, 20, 30);
    const Case cases[] = {
        {"opaque", {o, o, makePixel(0, 0, 0), o}, 2, false},
        {"half transparent", {o, o, makePixel(1, 2, 3, 77), o}, 6, false},
        {"fully transparent pixels of one unused colour", {o, TransparentPixel, TransparentPixel, o}, 2, true},
        {"fully transparent pixels whose colour an opaque one uses",
         {makePixel(0, 0, 0), TransparentPixel, o, o},
         6,
         false},
        {"fully transparent pixels of two colours", {o, TransparentPixel, makePixel(5, 5, 5, 0), o}, 6, false},
    };
    test::ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenBitmap b(2, 2);
        for (int i = 0; i < 4; ++i)
            b.setPixel(i % 2, i / 2, c.pixels[static_cast<std::size_t>(i)]);
        ByteVector bytes;
        codec::makePngWriter()->write(b, bytes);
        EXPECT_EQ(pngLayout(bytes), std::make_pair(c.colorType, c.key));
        // Every pixel comes back, a fully transparent one as the transparent colour.
        ScreenBitmap back;
        codec::makePngReader()->read(bytes, back);
        for (int i = 0; i < 4; ++i) {
            const Pixel got = back.getPixel(i % 2, i / 2);
            const Pixel want = c.pixels[static_cast<std::size_t>(i)];
            if (want.alpha == 0)
                EXPECT_EQ(got.alpha, 0);
            else
                EXPECT_EQ(got, want);
        }
    }
}

TEST(PngWriter, EveryPixelSurvivesAFileRoundTrip)
{
    ScreenBitmap b(37, 23);
    std::uint32_t state = 12345;
    for (std::int32_t y = 0; y < b.height(); ++y)
        for (std::int32_t x = 0; x < b.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            Pixel p = pixelFromWord(state);
            if (p.alpha == 0)
                p = TransparentPixel; // what a read gives back for alpha 0
            b.setPixel(x, y, p);
        }
    test::ScratchFolder folder;
    saveToFile(b, folder.file("round.png"));
    ScreenBitmap back;
    loadFromFile(back, folder.file("round.png"));
    EXPECT_EQ(test::pixelsOf(back), test::pixelsOf(b));
}

TEST(PngReader, EveryTruncationFailsWithAMessage)
{
    PngLayout s = layout(16, 16, 8, 2, std::vector<ByteVector>(16, ByteVector(48, 7)));
    const ByteVector whole = test::makePng(s);
    const auto reader = codec::makePngReader();
    // Without the IEND chunk the picture is still complete; everything shorter is not.
    for (std::size_t n = 0; n + 12 < whole.size(); ++n) {
        const ByteVector part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        ScreenBitmap b;
        EXPECT_NE(errorOf([&] { reader->read(part, b); }), "(no error)") << n << " bytes";
    }
}

TEST(PngReader, ASizeTheImageDataCannotHoldIsRefusedFirst)
{
    // 20000 x 20000 pixels from one row of data: no deflate stream expands that far.
    PngLayout s = layout(20000, 20000, 8, 6, {ByteVector(80000, 0)});
    const ByteVector bytes = test::makePng(s);
    ScreenBitmap b;
    EXPECT_EQ(errorOf([&] { codec::makePngReader()->read(bytes, b); }),
              "PNG image data is too short for the picture's size");
    EXPECT_EQ(b.width(), 0); // nothing was sized
    // The same picture with all its (highly compressible) rows reads.
    PngLayout full = layout(2000, 2000, 8, 0, std::vector<ByteVector>(2000, ByteVector(2000, 9)));
    ScreenBitmap c;
    codec::makePngReader()->read(test::makePng(full), c);
    EXPECT_EQ(c.getPixel(1999, 1999), grey(9));
}

TEST(PngReader, BrokenChunksFailWithLibpngsMessage)
{
    ByteVector badCrc = test::makePng(layout(1, 1, 8, 2, {{1, 2, 3}}));
    badCrc[29] ^= 0xFF; // IHDR's CRC
    ByteVector badDepth = test::makePng(layout(1, 1, 3, 2, {{1, 2, 3}}));
    const auto reader = codec::makePngReader();
    for (const ByteVector& bytes : {badCrc, badDepth}) {
        ScreenBitmap b;
        const std::string message = errorOf([&] { reader->read(bytes, b); });
        EXPECT_NE(message, "(no error)");
        EXPECT_FALSE(message.empty());
    }
}

} // namespace
} // namespace ramkor
