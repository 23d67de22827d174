// SPDX-License-Identifier: GPL-3.0-or-later
// Palette BMPs as ImageMagick writes them (RLE8 whose runs cover each row's padding, and
// plain 8-bit rows) open with ImageMagick's own pixels, at every width from 1 to 64.
// Skipped where ImageMagick's `convert` is not installed.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/library_codecs.h"

#include <cstdlib>
#include <memory>

namespace ramkor {
namespace {

using test::ByteVector;
using test::ScratchFolder;

bool haveConvert()
{
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// Twenty colours, in rows that are one run, runs of three, and no runs at all, so that
// the writer uses encoded and absolute runs alike.
std::unique_ptr<ScreenBitmap> pattern(std::int32_t width)
{
    constexpr std::int32_t height = 5;
    auto b = std::make_unique<ScreenBitmap>(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const int index = y == 0 ? 4 : y == 1 ? (x / 3) % 20 : (x * 3 + y * 7) % 20;
            b->setPixel(x, y,
                        makePixel(std::uint8_t(index * 12), std::uint8_t(255 - index * 11), std::uint8_t(index * 5)));
        }
    return b;
}

TEST(BmpFromImageMagick, PaletteFilesOfEveryWidthOpenWithItsOwnPixels)
{
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchFolder folder;
    const std::string png = folder.file("in.png");
    const std::string bmp = folder.file("out.bmp");
    const std::string raw = folder.file("out.rgba");
    // ImageMagick's default for an 8-bit palette picture is RLE8; narrow pictures with few
    // colours get fewer bits and no compression.
    int runLengthFiles = 0;
    for (const char* options : {"-type palette", "-type palette -compress None"})
        for (std::int32_t width = 1; width <= 64; ++width) {
            SCOPED_TRACE(std::string(options) + ", width " + std::to_string(width));
            saveToFile(*pattern(width), png);
            const std::string write = "convert " + quoted(png) + " " + options + " BMP3:" + quoted(bmp);
            const std::string decode = "convert " + quoted(bmp) + " -depth 8 RGBA:" + quoted(raw);
            ASSERT_EQ(std::system(write.c_str()), 0);
            ASSERT_EQ(std::system(decode.c_str()), 0);
            const ByteVector file = test::readFile(bmp);
            ASSERT_GE(file.size(), 34u);
            if (file[30] == 1)
                ++runLengthFiles;

            ScreenBitmap read;
            loadFromFile(read, bmp);
            const ByteVector expected = test::readFile(raw);
            ASSERT_EQ(read.width(), width);
            ASSERT_EQ(expected.size(), std::size_t(width) * read.height() * 4);
            int wrong = 0;
            for (std::int32_t y = 0; y < read.height(); ++y)
                for (std::int32_t x = 0; x < width; ++x) {
                    const std::uint8_t* e = &expected[(std::size_t(y) * width + x) * 4];
                    if (read.getPixel(x, y) != makePixel(e[0], e[1], e[2], e[3]))
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
    EXPECT_GE(runLengthFiles, 50) << "ImageMagick wrote too few RLE8 files to test them";
}

} // namespace
} // namespace ramkor
