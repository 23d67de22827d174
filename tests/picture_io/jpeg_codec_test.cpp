// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG: what the reader takes (baseline, progressive, restart markers, greyscale, CMYK,
// YCCK), what it refuses, and what the writer writes.
#include "support/picture_file_test_util.h"

#include "picture_io/codec/library_codecs.h"

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

namespace ramkor {
namespace {

using test::ByteVector;
using test::errorOf;

// The settings for encode. `input` and `components` describe the samples given in; `fileSpace` is
// the colour space stored in the file; `restartRows` is libjpeg's restart interval in MCU rows,
// with 0 meaning no restart markers.
struct EncodeOptions {
    J_COLOR_SPACE input = JCS_RGB;
    int components = 3;
    J_COLOR_SPACE fileSpace = JCS_YCbCr;
    bool progressive = false;
    int restartRows = 0;
};

// Encodes rows of samples with libjpeg directly, for files our writer does not make.
ByteVector encode(int width, int height, const std::vector<std::uint8_t>& samples, const EncodeOptions& o)
{
    // The compressor uses libjpeg's standard error manager, so a libjpeg error here is not turned
    // into a thrown exception.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer and reports its size; the buffer is copied out and
    // released with free once compression has finished.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    // The input colour space and component count must be set before jpeg_set_defaults, because the
    // defaults are chosen from them; the stored colour space is set afterwards.
    c.input_components = o.components;
    c.in_color_space = o.input;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, o.fileSpace);
    jpeg_set_quality(&c, 95, TRUE);
    if (o.progressive)
        jpeg_simple_progression(&c);
    c.restart_in_rows = o.restartRows;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Each row starts at next_scanline * width * components; for example, row 5 of a 40-wide
        // RGB image starts at sample 600.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * static_cast<std::size_t>(width) *
                                                                 static_cast<std::size_t>(o.components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    ByteVector bytes(out, out + size);
    std::free(out);
    return bytes;
}

std::vector<std::uint8_t> gradient(int width, int height, int components)
{
    std::vector<std::uint8_t> s;
    // Sample value (x * 4 + y * 2 + k * 60) & 0xFF; for example, x = 10, y = 3, k = 1 gives 106.
    // Each channel is shifted by 60, so the channels differ from one another.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                s.push_back(static_cast<std::uint8_t>((x * 4 + y * 2 + k * 60) & 0xFF));
    return s;
}

std::unique_ptr<ScreenBitmap> decode(const ByteVector& bytes)
{
    auto b = std::make_unique<ScreenBitmap>();
    codec::makeJpegReader()->read(bytes, *b);
    return b;
}

TEST(JpegReader, ProgressiveAndRestartMarkersGiveTheBaselinePixels)
{
    const auto samples = gradient(40, 24, 3);
    // The baseline file, with default settings, is the reference that the progressive and
    // restart-marker files must match pixel for pixel.
    const auto baseline = decode(encode(40, 24, samples, {}));
    EncodeOptions progressive;
    progressive.progressive = true;
    EncodeOptions restarts;
    restarts.restartRows = 1;
    for (const EncodeOptions& o : {progressive, restarts}) {
        const auto other = decode(encode(40, 24, samples, o));
        EXPECT_EQ(test::pixelsOf(*other), test::pixelsOf(*baseline));
    }
    // And the pixels are near what was encoded.
    for (int i = 0; i < 40 * 24; i += 37) {
        const Pixel p = baseline->getPixel(i % 40, i / 40);
        EXPECT_NEAR(p.red, samples[static_cast<std::size_t>(i) * 3], 12) << i;
        EXPECT_EQ(p.alpha, 255);
    }
}

TEST(JpegReader, GreyscaleGivesEqualChannels)
{
    EncodeOptions o;
    o.input = JCS_GRAYSCALE;
    o.components = 1;
    o.fileSpace = JCS_GRAYSCALE;
    const auto samples = gradient(16, 16, 1);
    const auto b = decode(encode(16, 16, samples, o));
    for (int i = 0; i < 256; ++i) {
        const Pixel p = b->getPixel(i % 16, i / 16);
        EXPECT_EQ(p.red, p.green);
        EXPECT_EQ(p.red, p.blue);
        EXPECT_NEAR(p.red, samples[static_cast<std::size_t>(i)], 6);
    }
}

TEST(JpegReader, AdobeCmykAndYcckAreInvertedInk)
{
    // Adobe's convention: the file holds 255 - ink. Red is no cyan, full magenta and yellow,
    // no black; blue is full cyan and magenta.
    const std::vector<std::uint8_t> redThenBlue = [] {
        std::vector<std::uint8_t> s;
        for (int i = 0; i < 64; ++i) {
            const bool red = (i % 16) < 8;
            const std::uint8_t ink[4] = {static_cast<std::uint8_t>(red ? 0 : 255), 255,
                                         static_cast<std::uint8_t>(red ? 255 : 0), 0};
            for (std::uint8_t v : ink)
                s.push_back(static_cast<std::uint8_t>(255 - v));
        }
        return s;
    }();
    for (J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        EncodeOptions o;
        o.input = JCS_CMYK;
        o.components = 4;
        o.fileSpace = space;
        const auto b = decode(encode(16, 4, redThenBlue, o));
        // Column 2 lies in the red half and column 13 in the blue half, both away from the edge
        // where the two colours meet.
        const Pixel red = b->getPixel(2, 1);
        const Pixel blue = b->getPixel(13, 1);
        EXPECT_GT(red.red, 240) << space;
        EXPECT_LT(red.green, 16) << space;
        EXPECT_LT(red.blue, 16) << space;
        EXPECT_LT(blue.red, 16) << space;
        EXPECT_LT(blue.green, 16) << space;
        EXPECT_GT(blue.blue, 240) << space;
    }
}

// Our writer's file with its start-of-frame segment changed.
ByteVector withFrame(std::uint8_t marker, std::uint8_t precision)
{
    // The 8 x 8 picture has one flat colour, so the frame header is the only thing each case
    // changes.
    ScreenBitmap b(8, 8, makePixel(9, 9, 9));
    ByteVector bytes;
    codec::makeJpegWriter()->write(b, bytes);
    // The search starts after the two-byte start marker. Byte i + 4 is the precision byte, after
    // the marker's two bytes and the two-byte segment length. Only the first baseline frame marker
    // is changed; without one, the bytes are returned unchanged.
    for (std::size_t i = 2; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 1] = marker;
            bytes[i + 4] = precision;
            break;
        }
    return bytes;
}

TEST(JpegReader, ModesTheDecoderDoesNotTakeAreRefusedPlainly)
{
    // The marker byte picks the frame kind named in each message, and the precision byte is set to
    // 12 for the 12-bit cases; each must be refused with exactly its message.
    const std::pair<ByteVector, std::string> cases[] = {
        {withFrame(0xC0, 12), "12-bit JPEG files are not supported"},
        {withFrame(0xC1, 12), "12-bit JPEG files are not supported"},
        {withFrame(0xC3, 8), "Lossless JPEG files are not supported"},
        {withFrame(0xF7, 8), "JPEG-LS files are not supported"},
    };
    // The lambda captures a plain reference: clang 14 cannot capture a structured binding.
    for (const auto& [bytesOfCase, message] : cases) {
        const ByteVector& bytes = bytesOfCase;
        ScreenBitmap b;
        EXPECT_EQ(errorOf([&] { codec::makeJpegReader()->read(bytes, b); }), message);
    }
}

TEST(JpegReader, EveryTruncationFailsWithAMessage)
{
    const ByteVector whole = encode(24, 24, gradient(24, 24, 3), {});
    // Lengths 0, 7, 14 and so on are tried, stopping before the final two bytes; each cut-off file
    // must end in an error message rather than a silent read.
    for (std::size_t n = 0; n + 2 < whole.size(); n += 7) {
        const ByteVector part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        ScreenBitmap b;
        EXPECT_NE(errorOf([&] { codec::makeJpegReader()->read(part, b); }), "(no error)") << n << " bytes";
    }
}

TEST(JpegWriter, WritesQuality90AndReadsBackClose)
{
    // Red is x * 5 (at most 235) and green is y * 7 (at most 217), so neither wraps past 255.
    ScreenBitmap b(48, 32);
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 48; ++x)
            b.setPixel(x, y, makePixel(static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 7), 128));
    ByteVector bytes;
    codec::makeJpegWriter()->write(b, bytes);
    // The first quantisation value is the DC step of the luminance table: 16 at quality
    // 50, scaled by (200 - 2 * 90) / 100 and rounded, 3 at quality 90.
    bool seen = false;
    // After the quantisation-table marker come two length bytes and the table's
    // precision-and-index byte, so byte i + 5 is the table's first value.
    for (std::size_t i = 2; i + 5 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDB) {
            EXPECT_EQ(bytes[i + 5], 3);
            seen = true;
            break;
        }
    EXPECT_TRUE(seen);
    const auto back = decode(bytes);
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 48; ++x) {
            const Pixel got = back->getPixel(x, y);
            const Pixel want = b.getPixel(x, y);
            EXPECT_NEAR(got.red, want.red, 10);
            EXPECT_NEAR(got.green, want.green, 10);
            EXPECT_NEAR(got.blue, want.blue, 10);
        }
}

} // namespace
} // namespace ramkor
