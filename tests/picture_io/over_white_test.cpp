// SPDX-License-Identifier: GPL-3.0-or-later
// Formats without alpha get the picture as it looks over white; formats with alpha keep it.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/library_codecs.h"
#include "picture_io/codec/own_codecs.h"
#include "raster/draw/over_white.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>

namespace ramkor {
namespace {

using test::ByteVector;
using test::ScratchFolder;

TEST(OverWhite, EveryChannelAndAlphaAgainstTheRealFormula)
{
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            // c * a/255 + 255 * (1 - a/255), to the nearest integer.
            const double exact = (c * a + 255.0 * (255 - a)) / 255.0;
            ASSERT_EQ(channelOverWhite(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(a)),
                      static_cast<int>(std::floor(exact + 0.5)))
                << "c=" << c << " a=" << a;
        }
}

TEST(OverWhite, Pixels)
{
    struct Case {
        Pixel in;
        Pixel out;
    };
    const Case cases[] = {
        {TransparentPixel, makePixel(255, 255, 255)},
        {makePixel(10, 20, 30, 0), makePixel(255, 255, 255)},
        {makePixel(10, 20, 30), makePixel(10, 20, 30)},
        {makePixel(0, 0, 0, 128), makePixel(127, 127, 127)},   // 127.0 exactly
        {makePixel(0, 0, 0, 127), makePixel(128, 128, 128)},   // 128.0
        {makePixel(255, 0, 100, 1), makePixel(255, 254, 254)}, // 254.0, 254.39
        {makePixel(200, 100, 50, 200), makePixel(212, 133, 94)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overWhite(c.in), c.out) << int{c.in.red} << " " << int{c.in.alpha};
}

TEST(OverWhite, AnOpaqueRowIsHandedBackWithoutACopy)
{
    const Pixel opaque[3] = {makePixel(1, 2, 3), makePixel(4, 5, 6), makePixel(7, 8, 9)};
    Pixel buffer[3] = {};
    EXPECT_EQ(rowOverWhite(opaque, 3, buffer), opaque);
    const Pixel mixed[3] = {makePixel(1, 2, 3), TransparentPixel, makePixel(0, 0, 0, 128)};
    const Pixel* out = rowOverWhite(mixed, 3, buffer);
    EXPECT_EQ(out, buffer);
    EXPECT_EQ(out[0], makePixel(1, 2, 3));
    EXPECT_EQ(out[1], makePixel(255, 255, 255));
    EXPECT_EQ(out[2], makePixel(127, 127, 127));
}

// A picture with every kind of pixel: opaque, clear, half clear, nearly clear, and rows
// that are wholly opaque beside rows that are not.
std::unique_ptr<ScreenBitmap> transparentPicture()
{
    auto picture = std::make_unique<ScreenBitmap>(19, 6);
    ScreenBitmap& b = *picture;
    for (std::int32_t y = 0; y < b.height(); ++y)
        for (std::int32_t x = 0; x < b.width(); ++x) {
            const auto v = static_cast<std::uint8_t>(x * 13 + y * 29);
            const std::uint8_t alpha = y == 2 ? 255 : static_cast<std::uint8_t>((x * 37 + y * 71) % 256);
            b.setPixel(x, y, makePixel(v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), alpha));
        }
    b.setPixel(0, 0, TransparentPixel);
    b.setPixel(1, 0, makePixel(0, 0, 0, 0));
    return picture;
}

std::unique_ptr<ScreenBitmap> composedByHand(const CustomBitmap& source)
{
    auto out = std::make_unique<ScreenBitmap>(source.width(), source.height());
    for (std::int32_t y = 0; y < source.height(); ++y)
        for (std::int32_t x = 0; x < source.width(); ++x)
            out->setPixel(x, y, overWhite(source.getPixel(x, y)));
    return out;
}

ByteVector encoded(std::unique_ptr<codec::ImageWriter> writer, const CustomBitmap& picture)
{
    ByteVector out;
    writer->write(picture, out);
    return out;
}

// Each writer without alpha makes of a transparent picture exactly the file it makes of
// that picture composed over white, and of an opaque picture the same file as before.
TEST(OverWhite, WritersWithoutAlphaWriteThePictureOverWhite)
{
    const auto held = transparentPicture();
    const ScreenBitmap& picture = *held;
    const auto composed = composedByHand(picture);
    const ScreenBitmap& flat = *composed;
    EXPECT_EQ(encoded(codec::makeJpegWriter(), picture), encoded(codec::makeJpegWriter(), flat));
    EXPECT_EQ(encoded(codec::makePcxWriter(), picture), encoded(codec::makePcxWriter(), flat));
    EXPECT_EQ(encoded(codec::makePbmWriter(), picture), encoded(codec::makePbmWriter(), flat));
}

TEST(OverWhite, SavedFilesReadBackWhiteWhereThePictureWasClear)
{
    ScratchFolder folder;
    const auto held = transparentPicture();
    const ScreenBitmap& picture = *held;
    const auto composed = composedByHand(picture);
    const ScreenBitmap& flat = *composed;
    // PCX keeps the composed values exactly (JPEG's are proven above, byte for byte).
    saveToFile(picture, folder.file("a.pcx"));
    ScreenBitmap pcx;
    loadFromFile(pcx, folder.file("a.pcx"));
    ASSERT_EQ(pcx.width(), picture.width());
    ASSERT_EQ(pcx.height(), picture.height());
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x)
            EXPECT_EQ(pcx.getPixel(x, y), flat.getPixel(x, y)) << x << "," << y;
    // A clear area of a JPEG is white, not black.
    ScreenBitmap clear(16, 16);
    saveToFile(clear, folder.file("clear.jpg"));
    ScreenBitmap back;
    loadFromFile(back, folder.file("clear.jpg"));
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 16; ++x)
            EXPECT_GE(back.getPixel(x, y).green, 250) << x << "," << y;
}

TEST(OverWhite, PbmJudgesThePixelAsItLooksOverWhite)
{
    ScratchFolder folder;
    // Black but clear, black half clear (grey 127: black), black nearly clear (white).
    ScreenBitmap b(4, 1, makePixel(0, 0, 0));
    b.setPixel(1, 0, TransparentPixel);
    b.setPixel(2, 0, makePixel(0, 0, 0, 129));
    b.setPixel(3, 0, makePixel(0, 0, 0, 127));
    saveToFile(b, folder.file("a.pbm"));
    const ByteVector bytes = test::readFile(folder.file("a.pbm"));
    const std::string header = "P4\n4 1\n";
    ASSERT_EQ(bytes.size(), header.size() + 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_EQ(bytes.back(), 0xA0); // pixels 0 and 2 black
}

TEST(OverWhite, FormatsWithAlphaKeepIt)
{
    ScratchFolder folder;
    const auto held = transparentPicture();
    const ScreenBitmap& picture = *held;
    for (const char* name : {"a.png", "a.bmp"}) {
        SCOPED_TRACE(name);
        saveToFile(picture, folder.file(name));
        ScreenBitmap back;
        loadFromFile(back, folder.file(name));
        for (std::int32_t y = 0; y < picture.height(); ++y)
            for (std::int32_t x = 0; x < picture.width(); ++x) {
                const Pixel want = picture.getPixel(x, y);
                EXPECT_EQ(back.getPixel(x, y), want.alpha == 0 ? TransparentPixel : want) << x << "," << y;
            }
    }
    // XPM keeps clear pixels as None.
    ScreenBitmap clear(2, 1, makePixel(9, 9, 9));
    clear.setPixel(0, 0, TransparentPixel);
    saveToFile(clear, folder.file("a.xpm"));
    ScreenBitmap back;
    loadFromFile(back, folder.file("a.xpm"));
    EXPECT_EQ(back.getPixel(0, 0), TransparentPixel);
    EXPECT_EQ(back.getPixel(1, 0), makePixel(9, 9, 9));
}

} // namespace
} // namespace ramkor
