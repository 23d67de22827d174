// SPDX-License-Identifier: GPL-3.0-or-later
// The portable anymap family: P1 (plain bitmap), P2 (plain greymap), P3 (plain pixmap)
// and their raw forms P4, P5, P6. Any maxval from 1 to 65535; samples are scaled to 16
// bits and keep their high byte, like every codec colour. Greys become r = g = b; in
// bitmaps 1 is black. Only the first picture of a file is read.
//
// The writer makes raw PBM (P4).
#include "picture_io/codec/own_codecs.h"
#include "raster/core/progress.h"

#include "raster/draw/over_white.h"

#include <algorithm>
#include <cstring>

namespace ramkor::codec {

namespace {

const char* const kTruncated = "PNM file is truncated";

[[noreturn]] void fail(const std::string& message)
{
    throw ImageError(message);
}

bool isSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text part of a file: header fields, and the samples of the plain forms.
class Tokens {
  public:
    explicit Tokens(Bytes data, std::size_t pos) : m_data(data), m_pos(pos) {}

    std::size_t position() const { return m_pos; }

    // Skips any run of white space and comments; a comment runs from '#' to the end of its line,
    // and the line break that ends it is then eaten as white space on the next pass.
    void skipSpaceAndComments()
    {
        while (m_pos < m_data.size()) {
            const std::uint8_t c = m_data[m_pos];
            if (c == '#') {
                while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                    ++m_pos;
            } else if (isSpace(c)) {
                ++m_pos;
            } else {
                break;
            }
        }
    }

    // An unsigned decimal number; values above limit are an error named by what.
    std::uint32_t number(std::uint32_t limit, const char* what)
    {
        skipSpaceAndComments();
        if (m_pos >= m_data.size())
            fail(kTruncated);
        if (m_data[m_pos] < '0' || m_data[m_pos] > '9')
            fail(std::string("PNM ") + what + " is not a number");
        std::uint64_t v = 0;
        while (m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            v = v * 10 + (m_data[m_pos] - '0');
            // Checking against limit on every digit keeps v at most 0xFFFFFFFF before each step,
            // so v * 10 + 9 cannot overflow the 64-bit accumulator however many digits follow.
            if (v > limit)
                fail(std::string("PNM ") + what + " is out of range");
            ++m_pos;
        }
        return static_cast<std::uint32_t>(v);
    }

    // One digit 0 or 1 of a plain bitmap; the digits need not be separated.
    bool bit()
    {
        skipSpaceAndComments();
        if (m_pos >= m_data.size())
            fail(kTruncated);
        const std::uint8_t c = m_data[m_pos++];
        if (c != '0' && c != '1')
            fail("PNM bitmap holds something other than 0 and 1");
        return c == '1';
    }

    // Stays valid because every advance of m_pos is guarded by a bounds check, so m_pos never
    // passes the end.
    std::size_t remaining() const { return m_data.size() - m_pos; }

  private:
    Bytes m_data;
    std::size_t m_pos;
};

class PnmReader : public ImageReader {
  public:
    bool checkContents(Bytes data) const override
    {
        // Only the two-byte magic is examined; everything after it is checked by read.
        return data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6';
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        if (!checkContents(data))
            fail("Not a PNM file");
        const int kind = data[1] - '0';
        Tokens tokens(data, 2);
        // The magic must be followed by white space or a comment, so "P12" is rejected instead of
        // being read as P1 with width 2.
        if (tokens.remaining() == 0 || !(isSpace(data[2]) || data[2] == '#'))
            fail("Not a PNM file");
        const std::uint32_t width = tokens.number(0x7FFFFFFF, "width");
        const std::uint32_t height = tokens.number(0x7FFFFFFF, "height");
        std::uint32_t maxval = 1;
        // Bitmaps carry no maxval; it stays 1 and the scale table stays empty, which is fine
        // because level is never called for kinds 1 and 4.
        if (kind != 1 && kind != 4) {
            maxval = tokens.number(65535, "maxval");
            if (maxval == 0)
                fail("PNM maxval is 0");
        }
        const int channels = (kind == 3 || kind == 6) ? 3 : 1;
        const std::int64_t samples = std::int64_t{width} * height * channels;

        // Check that the samples can be in the file before any memory is taken.
        std::size_t dataStart = 0;
        if (kind >= 4) {
            // The raw samples begin after exactly one white-space byte, not after a run of them,
            // because the first sample byte may itself look like white space or '#'.
            if (tokens.remaining() == 0 || !isSpace(data[tokens.position()]))
                fail(kTruncated);
            dataStart = tokens.position() + 1; // exactly one white-space byte
            const std::int64_t rowBytes =
                kind == 4 ? (std::int64_t{width} + 7) / 8 : std::int64_t{width} * channels * (maxval > 255 ? 2 : 1);
            // Subtracting cannot wrap, because the check just above guarantees dataStart is at
            // most data.size().
            if (checkedByteCount(rowBytes, height) > data.size() - dataStart)
                fail(kTruncated);
        } else {
            // A plain sample takes at least one character, and all but P1's a separator.
            const std::int64_t minChars = kind == 1 ? samples : 2 * samples - 1;
            if (samples > 0 && static_cast<std::uint64_t>(minChars) > tokens.remaining())
                fail(kTruncated);
        }
        // This comes after the truncation checks, and zero sizes pass those trivially since they
        // ask for no bytes.
        if (width == 0 || height == 0)
            fail("PNM picture has no pixels");
        setPictureSize(target, width, height);

        std::vector<std::uint8_t> scale;
        if (kind != 1 && kind != 4) {
            scale.resize(maxval + 1);
            for (std::uint32_t v = 0; v <= maxval; ++v)
                scale[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 255 + maxval / 2) / maxval);
        }
        auto level = [&](std::uint32_t v) {
            if (v > maxval)
                fail("PNM sample is above maxval");
            // Plain samples are parsed with the full 32-bit limit, so a sample that is too large
            // is reported here as above maxval rather than as out of range.
            return scale[v];
        };

        const std::int32_t w = static_cast<std::int32_t>(width);
        std::vector<Pixel> row(width);
        const std::uint8_t* src = data.data() + dataStart;
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(height); ++y) {
            Pixel* out = row.data();
            switch (kind) {
            case 1:
                for (std::int32_t x = 0; x < w; ++x)
                    out[x] = tokens.bit() ? makePixel(0, 0, 0) : makePixel(255, 255, 255);
                break;
            case 2:
                for (std::int32_t x = 0; x < w; ++x) {
                    const std::uint8_t g = level(tokens.number(0xFFFFFFFF, "sample"));
                    out[x] = makePixel(g, g, g);
                }
                break;
            case 3:
                for (std::int32_t x = 0; x < w; ++x) {
                    const std::uint8_t r = level(tokens.number(0xFFFFFFFF, "sample"));
                    const std::uint8_t g = level(tokens.number(0xFFFFFFFF, "sample"));
                    const std::uint8_t b = level(tokens.number(0xFFFFFFFF, "sample"));
                    out[x] = makePixel(r, g, b);
                }
                break;
            case 4:
                for (std::int32_t x = 0; x < w; ++x)
                    out[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? makePixel(0, 0, 0) : makePixel(255, 255, 255);
                src += (width + 7) / 8;
                break;
            case 5:
                if (maxval > 255) {
                    for (std::int32_t x = 0; x < w; ++x, src += 2) {
                        // Two-byte samples are big-endian.
                        const std::uint8_t g = level(std::uint32_t(src[0] << 8 | src[1]));
                        out[x] = makePixel(g, g, g);
                    }
                } else {
                    for (std::int32_t x = 0; x < w; ++x, ++src) {
                        const std::uint8_t g = level(*src);
                        out[x] = makePixel(g, g, g);
                    }
                }
                break;
            case 6:
                if (maxval > 255) {
                    for (std::int32_t x = 0; x < w; ++x, src += 6)
                        out[x] = makePixel(level(std::uint32_t(src[0] << 8 | src[1])),
                                           level(std::uint32_t(src[2] << 8 | src[3])),
                                           level(std::uint32_t(src[4] << 8 | src[5])));
                } else if (maxval == 255) {
                    // With maxval 255 the scale table is the identity, so the bytes are placed in
                    // the pixel directly, without level.
                    for (std::int32_t x = 0; x < w; ++x, src += 3)
                        out[x] = Pixel{src[2], src[1], src[0], 255};
                } else {
                    for (std::int32_t x = 0; x < w; ++x, src += 3)
                        out[x] = makePixel(level(src[0]), level(src[1]), level(src[2]));
                }
                break;
            }
            progress::step(y, target.height());
            // The single row buffer is filled again for every y and handed over one row at a time,
            // so the whole picture is never held as a second copy.
            target.writeCodecRow(y, row.data(), w);
        }
    }
};

class PbmWriter : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const std::int32_t width = source.width();
        const std::int32_t height = source.height();
        // The writer emits no maxval, because PBM has none.
        const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
        out.insert(out.end(), header.begin(), header.end());
        const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
        // PBM keeps no alpha: the picture is judged as it looks over white.
        std::vector<Pixel> overWhiteRow(static_cast<std::size_t>(width));
        for (std::int32_t y = 0; y < height; ++y) {
            progress::step(y, height);
            const Pixel* src = rowOverWhite(source.scanline(y), width, overWhiteRow.data());
            const std::size_t at = out.size();
            // The new row bytes start at zero, so only the bits of dark pixels need setting.
            out.resize(at + rowBytes, 0);
            std::uint8_t* dst = out.data() + at;
            for (std::int32_t x = 0; x < width; ++x) {
                // Rec. 601 luminance of the pixel over white.
                const unsigned luminance = (77u * src[x].red + 150u * src[x].green + 29u * src[x].blue) >> 8;
                // Pixels darker than mid-grey become set bits, which PBM reads as black.
                if (luminance < 128)
                    dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }
};

} // namespace

std::unique_ptr<ImageReader> makePnmReader()
{
    return std::make_unique<PnmReader>();
}

std::unique_ptr<ImageWriter> makePbmWriter()
{
    return std::make_unique<PbmWriter>();
}

} // namespace ramkor::codec
