// SPDX-License-Identifier: GPL-3.0-or-later
// Windows and OS/2 bitmaps.
//
// Reading takes 1, 2, 4, 8, 16, 24 and 32 bits per pixel, RLE4, RLE8 and the OS/2 RLE24,
// bit-field masks (BI_BITFIELDS, BI_ALPHABITFIELDS and the masks of the V2 to V5 headers),
// top-down and bottom-up rows, the OS/2 1.x (12-byte) and 2.x (16 to 64-byte) headers,
// and the first picture of an OS/2 bitmap array.
//
// Choices where the format leaves room:
// - 32 bits without masks (BI_RGB): the fourth byte is alpha, unless it is 0 in every
//   pixel, in which case the picture is opaque (most writers leave it 0).
// - RLE pixels that a "delta" or an early end of line or bitmap skips stay transparent.
// - A palette index beyond the palette and a colour mask without bits are errors rather
//   than guesses.
// - An RLE run (encoded or absolute) that passes the end of its row is cut there: common
//   writers (ImageMagick among them) let runs cover each row's padding to four bytes.
//   Data past the picture's last row is ignored.
// - The file and image sizes in the headers are often wrong, but only ever too small:
//   a file shorter than either says is truncated; a size that is too small is ignored
//   and the pixel data itself must be in the file.
//
// Writing: 24-bit BI_RGB when every pixel is opaque, else 32-bit BI_BITFIELDS with a
// BITMAPV4HEADER carrying an alpha mask, so alpha survives. Rows are stored bottom-up.
#include "picture_io/codec/own_codecs.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace ramkor::codec {

namespace {

const char* const kTruncated = "BMP file is truncated";

enum : std::uint32_t {
    biRgb = 0,
    biRle8 = 1,
    biRle4 = 2,
    biBitfields = 3, // Huffman 1D in an OS/2 2.x header
    biJpeg = 4,      // RLE24 in an OS/2 2.x header
    biPng = 5,
    biAlphaBitfields = 6,
};

[[noreturn]] void fail(const std::string& message)
{
    throw ImageError(message);
}

// One channel of a bit-field pixel: where its bits are and how they scale to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t maxValue = 0;

    void set(std::uint32_t m)
    {
        mask = m;
        if (m == 0)
            return;
        shift = std::countr_zero(m);
        const std::uint32_t bits = m >> shift;
        if ((bits & (bits + 1)) != 0)
            fail("BMP bit-field mask is not contiguous");
        maxValue = bits;
    }
    // Scaled to the nearest of the 256 levels.
    std::uint8_t value(std::uint32_t word) const
    {
        const std::uint64_t v = (word & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + maxValue / 2) / maxValue);
    }
};

struct Header {
    std::uint32_t headerSize = 0;
    bool os2 = false;
    std::int64_t width = 0;
    std::int64_t height = 0; // positive
    bool topDown = false;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = biRgb;
    std::uint32_t imageSize = 0; // biSizeImage, 0 when not given
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
    bool hasMasks = false;
};

std::int32_t asSigned(std::uint32_t v)
{
    return static_cast<std::int32_t>(v);
}

class BmpReader : public ImageReader {
  public:
    bool checkContents(Bytes data) const override { return isBitmap(data, 0) || isArray(data); }

    void read(Bytes data, CustomBitmap& target) override
    {
        if (!checkContents(data))
            fail("Not a BMP file");
        ByteReader in(data, kTruncated);
        // An OS/2 bitmap array: the first bitmap follows the array header; its offsets
        // count from the start of the file.
        const bool array = isArray(data);
        in.skip(array ? 14 + 2 : 2);
        const std::uint32_t fileSize = in.u32le();
        in.skip(4);
        const std::uint32_t pixelOffset = in.u32le();
        Header h = readInfoHeader(in);
        // (In an array the size is that of the array's first entry, not of the file.)
        if (!array && fileSize > data.size())
            fail(kTruncated);
        if (h.imageSize != 0 && std::uint64_t{pixelOffset} + h.imageSize > data.size())
            fail(kTruncated);
        readPalette(in, h, pixelOffset);
        std::size_t start = pixelOffset;
        if (start == 0 || start < in.position())
            start = in.position(); // a zero or overlapping offset: the pixels follow the palette
        if (start > data.size())
            fail(kTruncated);
        const Bytes pixels = data.subspan(start);

        const bool rle = (h.compression == biRle8 || h.compression == biRle4 ||
                          (h.os2 && h.compression == biJpeg && h.bitCount == 24));
        if (rle) {
            if (h.topDown)
                fail("BMP: compressed bitmaps cannot be top-down");
            readRle(pixels, h, target);
        } else {
            readUncompressed(pixels, h, target);
        }
    }

  private:
    static bool isBitmap(Bytes data, std::size_t at)
    {
        return data.size() >= at + 2 && data[at] == 'B' && data[at + 1] == 'M';
    }
    static bool isArray(Bytes data)
    {
        return data.size() >= 2 && data[0] == 'B' && data[1] == 'A' && isBitmap(data, 14);
    }

    Header readInfoHeader(ByteReader& in)
    {
        Header h;
        h.headerSize = in.u32le();
        const std::uint32_t size = h.headerSize;
        if (size == 12) {
            h.os2 = true;
            h.width = in.u16le();
            h.height = in.u16le();
            h.planes = in.u16le();
            h.bitCount = in.u16le();
        } else if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124 || (size >= 16 && size <= 64)) {
            // A 40-byte header may also be a shortened OS/2 2.x header; the two agree on
            // everything this reader uses except compression 3 and 4, which are rare.
            h.os2 = !(size == 40 || size == 52 || size == 56 || size == 108 || size == 124);
            const Bytes header = in.bytes(size - 4);
            auto field = [&](std::size_t offset, std::size_t bytes) -> std::uint32_t {
                // Fields past a shortened header read as 0.
                std::uint32_t v = 0;
                for (std::size_t i = 0; i < bytes; ++i)
                    if (offset + i < header.size())
                        v |= std::uint32_t{header[offset + i]} << (8 * i);
                return v;
            };
            const std::int32_t width = asSigned(field(0, 4));
            const std::int32_t height = asSigned(field(4, 4));
            h.planes = static_cast<std::uint16_t>(field(8, 2));
            h.bitCount = static_cast<std::uint16_t>(field(10, 2));
            h.compression = field(12, 4);
            h.imageSize = field(16, 4);
            h.colorsUsed = field(28, 4);
            if (width < 0)
                fail("BMP width is negative");
            if (height == std::numeric_limits<std::int32_t>::min())
                fail("Invalid BMP height");
            h.width = width;
            h.topDown = height < 0;
            h.height = height < 0 ? -std::int64_t{height} : height;
            if (!h.os2) {
                if (size >= 52) {
                    h.masks = {field(36, 4), field(40, 4), field(44, 4), size >= 56 ? field(48, 4) : 0};
                    h.hasMasks = h.compression == biBitfields || h.compression == biAlphaBitfields;
                } else if (h.compression == biBitfields || h.compression == biAlphaBitfields) {
                    // A 40-byte header keeps the masks right after it.
                    h.masks[0] = in.u32le();
                    h.masks[1] = in.u32le();
                    h.masks[2] = in.u32le();
                    if (h.compression == biAlphaBitfields)
                        h.masks[3] = in.u32le();
                    h.hasMasks = true;
                }
            }
        } else {
            fail("Unsupported BMP header size " + std::to_string(size));
        }
        if (h.planes != 1)
            fail("BMP plane count must be 1");
        if (h.os2 && h.compression == biBitfields)
            fail("Huffman-compressed OS/2 bitmaps are not supported");
        if (!h.os2 && (h.compression == biJpeg || h.compression == biPng))
            fail("BMP files holding JPEG or PNG data are not supported");
        switch (h.bitCount) {
        case 1:
        case 2:
        case 4:
        case 8:
            if (h.compression == biRle8 && h.bitCount != 8)
                fail("RLE8 needs 8 bits per pixel");
            if (h.compression == biRle4 && h.bitCount != 4)
                fail("RLE4 needs 4 bits per pixel");
            if (h.compression != biRgb && h.compression != biRle8 && h.compression != biRle4)
                fail("Unsupported BMP compression " + std::to_string(h.compression));
            break;
        case 16:
        case 32:
            if (h.compression != biRgb && !h.hasMasks)
                fail("Unsupported BMP compression " + std::to_string(h.compression));
            break;
        case 24:
            if (h.compression != biRgb && !(h.os2 && h.compression == biJpeg))
                fail("Unsupported BMP compression " + std::to_string(h.compression));
            break;
        default:
            fail("Unsupported BMP bit count " + std::to_string(h.bitCount));
        }
        return h;
    }

    void readPalette(ByteReader& in, const Header& h, std::uint32_t pixelOffset)
    {
        m_palette.clear();
        if (h.bitCount > 8)
            return;
        const std::size_t entrySize = h.headerSize == 12 ? 3 : 4;
        const std::size_t fullSize = std::size_t{1} << h.bitCount;
        std::size_t count = fullSize;
        if (h.headerSize == 12) {
            // OS/2 1.x has no colour count: the palette runs up to the pixels.
            if (pixelOffset > in.position())
                count = std::min(fullSize, (pixelOffset - in.position()) / entrySize);
        } else if (h.colorsUsed != 0) {
            if (h.colorsUsed > in.remaining() / entrySize)
                fail("BMP palette is larger than the file");
            count = std::min<std::size_t>(h.colorsUsed, fullSize);
        }
        const Bytes table = in.bytes(count * entrySize);
        if (h.headerSize != 12 && h.colorsUsed > count)
            in.skip((h.colorsUsed - count) * entrySize);
        m_palette.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = table.data() + i * entrySize;
            m_palette[i] = makePixel(e[2], e[1], e[0]);
        }
    }

    Pixel paletteColor(std::uint32_t index) const
    {
        if (index >= m_palette.size())
            fail("BMP palette index out of range");
        return m_palette[index];
    }

    void readUncompressed(Bytes pixels, const Header& h, CustomBitmap& target)
    {
        const std::int64_t rowBytes = ((h.width * h.bitCount + 31) / 32) * 4;
        const std::size_t dataBytes = checkedByteCount(rowBytes, h.height);
        // The last row needs only its pixels, not its padding.
        const std::size_t lastRow = static_cast<std::size_t>((h.width * h.bitCount + 7) / 8);
        if (h.height > 0 && h.width > 0 && pixels.size() < dataBytes - static_cast<std::size_t>(rowBytes) + lastRow)
            fail(kTruncated);
        setPictureSize(target, h.width, h.height);
        if (h.width == 0 || h.height == 0)
            return;

        const std::int32_t width = static_cast<std::int32_t>(h.width);
        const std::int32_t height = static_cast<std::int32_t>(h.height);
        std::vector<Pixel> row(static_cast<std::size_t>(width));

        Channel channels[4];
        bool fourthByteAlpha = false;
        if (h.bitCount == 16 || h.bitCount == 32) {
            std::array<std::uint32_t, 4> masks = h.masks;
            if (!h.hasMasks)
                masks = h.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                         : std::array<std::uint32_t, 4>{0xFF0000, 0x00FF00, 0x0000FF, 0};
            if (h.bitCount == 16)
                for (std::uint32_t& m : masks)
                    m &= 0xFFFF; // bits beyond the pixel select nothing
            if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
                fail("BMP colour mask is empty");
            for (int c = 0; c < 4; ++c)
                channels[c].set(masks[c]);
            if (h.bitCount == 32 && !h.hasMasks) {
                // Alpha in the fourth byte only when some pixel has it set.
                for (std::int32_t y = 0; y < height && !fourthByteAlpha; ++y) {
                    const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(y) * rowBytes;
                    for (std::int32_t x = 0; x < width; ++x)
                        if (src[static_cast<std::size_t>(x) * 4 + 3] != 0) {
                            fourthByteAlpha = true;
                            break;
                        }
                }
            }
        }

        for (std::int32_t fileRow = 0; fileRow < height; ++fileRow) {
            const std::uint8_t* src = pixels.data() + static_cast<std::size_t>(fileRow) * rowBytes;
            Pixel* out = row.data();
            switch (h.bitCount) {
            case 1:
            case 2:
            case 4: {
                const int bits = h.bitCount;
                const int perByte = 8 / bits;
                const std::uint32_t valueMask = (1u << bits) - 1;
                for (std::int32_t x = 0; x < width; ++x) {
                    const int shift = 8 - bits * (x % perByte + 1);
                    out[x] = paletteColor((src[x / perByte] >> shift) & valueMask);
                }
                break;
            }
            case 8:
                for (std::int32_t x = 0; x < width; ++x)
                    out[x] = paletteColor(src[x]);
                break;
            case 24:
                for (std::int32_t x = 0; x < width; ++x, src += 3)
                    out[x] = Pixel{src[0], src[1], src[2], 255};
                break;
            case 16:
                for (std::int32_t x = 0; x < width; ++x, src += 2)
                    out[x] = maskedPixel(channels, static_cast<std::uint32_t>(src[0] | (src[1] << 8)));
                break;
            case 32:
                if (!h.hasMasks) {
                    for (std::int32_t x = 0; x < width; ++x, src += 4)
                        out[x] = Pixel{src[0], src[1], src[2], fourthByteAlpha ? src[3] : std::uint8_t{255}};
                } else {
                    for (std::int32_t x = 0; x < width; ++x, src += 4)
                        out[x] =
                            maskedPixel(channels, std::uint32_t{src[0]} | (std::uint32_t{src[1]} << 8) |
                                                      (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[3]} << 24));
                }
                break;
            }
            progress::step(fileRow, height);
            target.writeCodecRow(h.topDown ? fileRow : height - 1 - fileRow, row.data(), width);
        }
    }

    static Pixel maskedPixel(const Channel* c, std::uint32_t word)
    {
        return Pixel{c[2].value(word), c[1].value(word), c[0].value(word),
                     c[3].mask != 0 ? c[3].value(word) : std::uint8_t{255}};
    }

    // Run-length data, decoded a row at a time: rows are only ever left behind, never
    // revisited, so each is handed over once it is finished. A few bytes may describe a
    // huge picture, so the whole stream is checked first, before the picture is sized.
    void readRle(Bytes pixels, const Header& h, CustomBitmap& target)
    {
        if (h.width > 0 && h.height > 0)
            decodeRle(pixels, h, nullptr);
        setPictureSize(target, h.width, h.height);
        if (h.width > 0 && h.height > 0)
            decodeRle(pixels, h, &target);
    }

    // Without a target only walks the stream, failing where decoding would.
    void decodeRle(Bytes pixels, const Header& h, CustomBitmap* target)
    {
        const std::int32_t width = static_cast<std::int32_t>(h.width);
        const std::int32_t height = static_cast<std::int32_t>(h.height);
        std::vector<Pixel> row(target ? static_cast<std::size_t>(width) : 0, TransparentPixel);
        ByteReader in(pixels, kTruncated);
        std::int32_t x = 0;
        std::int32_t line = 0; // counted from the bottom
        const int bits = h.bitCount == 24 ? 24 : (h.compression == biRle4 ? 4 : 8);

        auto finishLine = [&] {
            if (target) {
                progress::step(line, height);
                target->writeCodecRow(height - 1 - line, row.data(), width);
                std::fill(row.begin(), row.end(), TransparentPixel);
            }
            ++line;
            x = 0;
        };
        auto put = [&](Pixel p) {
            if (x >= width)
                return; // cut at the row's end
            if (target)
                row[static_cast<std::size_t>(x)] = p;
            ++x;
        };

        while (line < height) {
            const std::uint8_t count = in.u8();
            const std::uint8_t code = in.u8();
            if (count > 0) {
                if (bits == 24) {
                    // Stored blue, green, red like the other pixels: code is the blue byte.
                    const std::uint8_t blue = code;
                    const std::uint8_t green = in.u8();
                    const std::uint8_t red = in.u8();
                    const Pixel p{blue, green, red, 255};
                    for (int i = 0; i < count; ++i)
                        put(p);
                } else if (bits == 8) {
                    const Pixel p = paletteColor(code);
                    for (int i = 0; i < count; ++i)
                        put(p);
                } else {
                    const Pixel p0 = paletteColor(code >> 4);
                    const Pixel p1 = paletteColor(code & 0x0F);
                    for (int i = 0; i < count; ++i)
                        put(i % 2 == 0 ? p0 : p1);
                }
                continue;
            }
            switch (code) {
            case 0: // end of line
                finishLine();
                break;
            case 1: // end of bitmap: what is left stays transparent
                while (target && line < height)
                    finishLine();
                return;
            case 2: { // delta
                const std::uint8_t dx = in.u8();
                const std::uint8_t dy = in.u8();
                if (x + dx > width || line + dy > height || (line + dy == height && (dx > 0 || x > 0)))
                    fail("BMP run-length delta moves past the picture");
                const std::int32_t newX = x + dx;
                for (int i = 0; i < dy; ++i)
                    finishLine();
                x = newX;
                break;
            }
            default: { // an absolute run of `code` pixels, padded to 16 bits
                const std::size_t n = code;
                if (bits == 24) {
                    const Bytes run = in.bytes(n * 3);
                    for (std::size_t i = 0; i < n; ++i)
                        put(Pixel{run[i * 3], run[i * 3 + 1], run[i * 3 + 2], 255});
                    if ((n * 3) % 2 != 0)
                        in.skip(1);
                } else if (bits == 8) {
                    const Bytes run = in.bytes(n);
                    for (std::size_t i = 0; i < n; ++i)
                        put(paletteColor(run[i]));
                    if (n % 2 != 0)
                        in.skip(1);
                } else {
                    const std::size_t bytes = (n + 1) / 2;
                    const Bytes run = in.bytes(bytes);
                    for (std::size_t i = 0; i < n; ++i)
                        put(paletteColor(i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 0x0F));
                    if (bytes % 2 != 0)
                        in.skip(1);
                }
                break;
            }
            }
        }
    }

    std::vector<Pixel> m_palette;
};

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

class BmpWriter : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const std::int32_t width = source.width();
        const std::int32_t height = source.height();
        const bool alpha = source.hasTransparentPixels();
        const std::uint32_t bitCount = alpha ? 32 : 24;
        const std::uint32_t headerSize = alpha ? 108 : 40;
        const std::uint64_t rowBytes = ((std::uint64_t(width) * bitCount + 31) / 32) * 4;
        const std::uint64_t imageBytes = rowBytes * std::uint64_t(height);
        const std::uint64_t offset = 14 + headerSize;
        if (offset + imageBytes > 0xFFFFFFFFu)
            throw ImageError("Picture is too big for a BMP file");

        const std::size_t begin = out.size();
        out.reserve(begin + offset + imageBytes);
        out.push_back('B');
        out.push_back('M');
        putU32(out, static_cast<std::uint32_t>(offset + imageBytes));
        putU32(out, 0);
        putU32(out, static_cast<std::uint32_t>(offset));
        putU32(out, headerSize);
        putU32(out, static_cast<std::uint32_t>(width));
        putU32(out, static_cast<std::uint32_t>(height)); // positive: bottom-up
        putU16(out, 1);
        putU16(out, bitCount);
        putU32(out, alpha ? biBitfields : biRgb);
        putU32(out, static_cast<std::uint32_t>(imageBytes));
        putU32(out, 2835); // 72 dpi
        putU32(out, 2835);
        putU32(out, 0);
        putU32(out, 0);
        if (alpha) {
            putU32(out, 0x00FF0000);
            putU32(out, 0x0000FF00);
            putU32(out, 0x000000FF);
            putU32(out, 0xFF000000);
            putU32(out, 0x73524742); // 'sRGB'
            for (int i = 0; i < 12; ++i)
                putU32(out, 0); // endpoints and gamma, unused with sRGB
        }

        const std::size_t pad = static_cast<std::size_t>(rowBytes) - static_cast<std::size_t>(width) * (bitCount / 8);
        for (std::int32_t y = height - 1; y >= 0; --y) {
            progress::step(height - 1 - y, height);
            const Pixel* src = source.scanline(y);
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(rowBytes));
            std::uint8_t* dst = out.data() + at;
            if (alpha) {
                std::memcpy(dst, src, static_cast<std::size_t>(width) * 4);
            } else {
                for (std::int32_t x = 0; x < width; ++x, dst += 3) {
                    dst[0] = src[x].blue;
                    dst[1] = src[x].green;
                    dst[2] = src[x].red;
                }
                std::memset(dst, 0, pad);
            }
        }
    }
};

} // namespace

std::unique_ptr<ImageReader> makeBmpReader()
{
    return std::make_unique<BmpReader>();
}

std::unique_ptr<ImageWriter> makeBmpWriter()
{
    return std::make_unique<BmpWriter>();
}

} // namespace ramkor::codec
