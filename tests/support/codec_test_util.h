// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the tests of our own codecs.
#pragma once

#include "picture_io/codec/codec.h"
#include "raster/core/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ramkor::codec::test {

using ByteVec = std::vector<std::uint8_t>;

inline ByteVec bytes(const std::string& text)
{
    return ByteVec(text.begin(), text.end());
}

// Reads a file as a picture file read does (pixels stored as they come) and returns its
// pixels row by row.
inline std::vector<Pixel> decodeWith(ImageReader& reader, const ByteVec& file, std::int32_t& width,
                                     std::int32_t& height)
{
    DefaultBitmap b;
    b.setPixelWriteMode(dmSet);
    reader.read(file, b);
    width = b.width();
    height = b.height();
    std::vector<Pixel> out;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            out.push_back(b.getPixel(x, y));
    return out;
}

// The file reads as a picture of the given size with exactly these pixels, row by row.
inline void expectPicture(ImageReader& reader, const ByteVec& file, std::int32_t width, std::int32_t height,
                          const std::vector<Pixel>& expected)
{
    std::int32_t w = 0, h = 0;
    const std::vector<Pixel> got = decodeWith(reader, file, w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "pixel " << i % w << "," << i / w;
}

// Every prefix of a file cut short reads or fails with ImageError; anything else (another
// exception, a crash, a read past the buffer under the sanitizers) fails the test.
inline void readPrefix(ImageReader& reader, const ByteVec& file, std::size_t length)
{
    const ByteVec prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    DefaultBitmap b;
    try {
        reader.read(prefix, b);
    } catch (const ImageError&) {
    }
}

inline void readEveryPrefix(ImageReader& reader, const ByteVec& file)
{
    for (std::size_t n = 0; n < file.size(); ++n)
        readPrefix(reader, file, n);
}

} // namespace ramkor::codec::test
