// SPDX-License-Identifier: GPL-3.0-or-later
// ZSoft PC Paintbrush pictures.
//
// Reading: 1 bit in one plane (0 black, 1 white); 1 bit in 2 to 4 planes, 2 and 4 bits
// in one plane (indices into the 16-colour palette of the header); 8 bits in one plane
// with the 256-colour palette at the end of the file (grey levels when it is missing);
// 8 bits in three planes (red, green, blue) or four (with alpha). Run-length encoded or
// stored; a run may carry over from one scan line to the next, as some writers do.
//
// Writing: 8 bits in three planes, run-length encoded. Alpha is not kept.
#include "picture_io/codec/own_codecs.h"
#include "raster/core/progress.h"

#include "raster/draw/over_white.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ramkor::codec {

namespace {

const char* const kTruncated = "PCX file is truncated";
constexpr std::size_t kHeaderSize = 128;

[[noreturn]] void fail(const std::string& message)
{
    throw ImageError(message);
}

std::uint16_t u16At(Bytes data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

// Fills scan lines from the run-length stream.
class ScanlineDecoder {
  public:
    ScanlineDecoder(Bytes data, bool encoded)
        : m_next(data.data()), m_end(data.data() + data.size()), m_encoded(encoded)
    {
    }

    void next(std::uint8_t* line, std::size_t size)
    {
        if (!m_encoded) {
            if (static_cast<std::size_t>(m_end - m_next) < size)
                fail(kTruncated);
            std::memcpy(line, m_next, size);
            m_next += size;
            return;
        }
        std::size_t filled = std::min(m_runLeft, size);
        std::memset(line, m_runValue, filled); // a run carried over from the last line
        m_runLeft -= filled;
        while (filled < size) {
            // Literal bytes, the common case in noisy pictures, in a tight loop.
            const std::size_t room = std::min(size - filled, static_cast<std::size_t>(m_end - m_next));
            std::size_t i = 0;
            while (i < room && m_next[i] < 0xC0) {
                line[filled + i] = m_next[i];
                ++i;
            }
            filled += i;
            m_next += i;
            if (filled == size)
                break;
            if (m_end - m_next < 2)
                fail(kTruncated);
            const std::size_t count = m_next[0] & 0x3F;
            const std::uint8_t value = m_next[1];
            m_next += 2;
            const std::size_t n = std::min(count, size - filled);
            for (std::size_t k = 0; k < n; ++k)
                line[filled + k] = value;
            filled += n;
            m_runLeft = count - n;
            m_runValue = value;
        }
    }

  private:
    const std::uint8_t* m_next;
    const std::uint8_t* m_end;
    bool m_encoded;
    std::size_t m_runLeft = 0;
    std::uint8_t m_runValue = 0;
};

class PcxReader : public ImageReader {
  public:
    bool checkContents(Bytes data) const override
    {
        return data.size() >= 3 && data[0] == 0x0A && (data[1] <= 5 && data[1] != 1) && data[2] <= 1;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        if (!checkContents(data))
            fail("Not a PCX file");
        if (data.size() < kHeaderSize)
            fail(kTruncated);
        const int version = data[1];
        const bool encoded = data[2] == 1;
        const int bits = data[3];
        const std::int64_t xMin = u16At(data, 4);
        const std::int64_t yMin = u16At(data, 6);
        const std::int64_t xMax = u16At(data, 8);
        const std::int64_t yMax = u16At(data, 10);
        const int planes = data[65];
        const std::int64_t bytesPerLine = u16At(data, 66);
        if (xMax < xMin || yMax < yMin)
            fail("PCX picture bounds are reversed");
        const std::int64_t width = xMax - xMin + 1;
        const std::int64_t height = yMax - yMin + 1;

        enum class Layout { mono, indexed, paletted256, rgb, rgba };
        Layout layout;
        if (bits == 1 && planes == 1)
            layout = Layout::mono;
        else if ((bits == 1 && planes >= 2 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1))
            layout = Layout::indexed;
        else if (bits == 8 && planes == 1)
            layout = Layout::paletted256;
        else if (bits == 8 && planes == 3)
            layout = Layout::rgb;
        else if (bits == 8 && planes == 4)
            layout = Layout::rgba;
        else
            fail("Unsupported PCX layout: " + std::to_string(bits) + " bits in " + std::to_string(planes) + " planes");

        if (bytesPerLine < (width * bits + 7) / 8)
            fail("PCX line size is too small for the picture width");
        const std::size_t lineBytes = checkedByteCount(bytesPerLine, planes);
        const Bytes body = data.subspan(kHeaderSize);
        // A two-byte run gives at most 63 bytes: the stream must be long enough for the
        // lines it claims before any memory is taken.
        const std::size_t needed = checkedByteCount(static_cast<std::int64_t>(lineBytes), height);
        if (encoded ? needed / 63 * 2 > body.size() : needed > body.size())
            fail(kTruncated);

        std::array<Pixel, 256> palette{};
        if (layout == Layout::indexed) {
            for (int i = 0; i < 16; ++i)
                palette[i] = makePixel(data[16 + i * 3], data[17 + i * 3], data[18 + i * 3]);
        } else if (layout == Layout::paletted256) {
            if (version >= 5 && data.size() >= kHeaderSize + 769 && data[data.size() - 769] == 0x0C) {
                const std::uint8_t* p = data.data() + data.size() - 768;
                for (int i = 0; i < 256; ++i)
                    palette[i] =
                        makePixel(p[std::ptrdiff_t{3} * i], p[std::ptrdiff_t{3} * i + 1], p[std::ptrdiff_t{3} * i + 2]);
            } else {
                for (int i = 0; i < 256; ++i)
                    palette[i] = makePixel(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i));
            }
        }

        setPictureSize(target, width, height);
        if (width == 0 || height == 0)
            return;
        const std::int32_t w = static_cast<std::int32_t>(width);
        std::vector<std::uint8_t> line(lineBytes);
        std::vector<Pixel> row(static_cast<std::size_t>(w));
        ScanlineDecoder decoder(body, encoded);
        const std::size_t bpl = static_cast<std::size_t>(bytesPerLine);
        for (std::int32_t y = 0; y < static_cast<std::int32_t>(height); ++y) {
            decoder.next(line.data(), line.size());
            const std::uint8_t* l = line.data();
            switch (layout) {
            case Layout::mono:
                for (std::int32_t x = 0; x < w; ++x)
                    row[x] = (l[x >> 3] & (0x80 >> (x & 7))) ? makePixel(255, 255, 255) : makePixel(0, 0, 0);
                break;
            case Layout::indexed:
                if (bits == 1) {
                    for (std::int32_t x = 0; x < w; ++x) {
                        unsigned index = 0;
                        for (int p = 0; p < planes; ++p)
                            if (l[p * bpl + (x >> 3)] & (0x80 >> (x & 7)))
                                index |= 1u << p;
                        row[x] = palette[index];
                    }
                } else {
                    const int perByte = 8 / bits;
                    const unsigned mask = (1u << bits) - 1;
                    for (std::int32_t x = 0; x < w; ++x)
                        row[x] = palette[(l[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask];
                }
                break;
            case Layout::paletted256:
                for (std::int32_t x = 0; x < w; ++x)
                    row[x] = palette[l[x]];
                break;
            case Layout::rgb:
                for (std::int32_t x = 0; x < w; ++x)
                    row[x] = Pixel{l[2 * bpl + x], l[bpl + x], l[x], 255};
                break;
            case Layout::rgba:
                for (std::int32_t x = 0; x < w; ++x)
                    row[x] = Pixel{l[2 * bpl + x], l[bpl + x], l[x], l[3 * bpl + x]};
                break;
            }
            progress::step(y, target.height());
            target.writeCodecRow(y, row.data(), w);
        }
    }
};

void putU16(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// One plane's line: runs of up to 63 equal bytes, and single bytes below 0xC0 as they are.
void encodeLine(const std::uint8_t* line, std::size_t size, std::vector<std::uint8_t>& out)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t v = line[i];
        std::size_t n = 1;
        while (i + n < size && n < 63 && line[i + n] == v)
            ++n;
        if (n > 1 || v >= 0xC0)
            out.push_back(static_cast<std::uint8_t>(0xC0 | n));
        out.push_back(v);
        i += n;
    }
}

class PcxWriter : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const std::int32_t width = source.width();
        const std::int32_t height = source.height();
        if (width > 65536 || height > 65536)
            throw ImageError("Picture is too big for a PCX file");
        // PCX bounds always cover at least one pixel: an empty picture has no PCX form.
        if (width == 0 || height == 0)
            throw ImageError("An empty picture cannot be written as PCX");
        const std::size_t bpl = (static_cast<std::size_t>(width) + 1) & ~std::size_t{1}; // even, as the format asks

        std::uint8_t header[kHeaderSize] = {};
        header[0] = 0x0A;
        header[1] = 5;
        header[2] = 1;
        header[3] = 8;
        putU16(header + 8, static_cast<std::uint32_t>(width - 1));
        putU16(header + 10, static_cast<std::uint32_t>(height - 1));
        putU16(header + 12, 72);
        putU16(header + 14, 72);
        header[65] = 3;
        putU16(header + 66, static_cast<std::uint32_t>(bpl));
        putU16(header + 68, 1); // colour
        out.insert(out.end(), header, header + kHeaderSize);

        std::vector<std::uint8_t> plane(bpl, 0);
        // PCX keeps no alpha: the picture is written as it looks over white.
        std::vector<Pixel> overWhiteRow(static_cast<std::size_t>(width));
        for (std::int32_t y = 0; y < height; ++y) {
            progress::step(y, height);
            const Pixel* src = rowOverWhite(source.scanline(y), width, overWhiteRow.data());
            for (int p = 0; p < 3; ++p) {
                for (std::int32_t x = 0; x < width; ++x)
                    plane[x] = p == 0 ? src[x].red : p == 1 ? src[x].green : src[x].blue;
                encodeLine(plane.data(), bpl, out);
            }
        }
    }
};

} // namespace

std::unique_ptr<ImageReader> makePcxReader()
{
    return std::make_unique<PcxReader>();
}

std::unique_ptr<ImageWriter> makePcxWriter()
{
    return std::make_unique<PcxWriter>();
}

} // namespace ramkor::codec
