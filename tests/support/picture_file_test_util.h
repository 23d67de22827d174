// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the picture-file tests: a scratch folder, and small PNG and GIF files built
// byte by byte so that each test states exactly what the file holds.
#pragma once

#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace ramkor::test {

using ByteVector = std::vector<std::uint8_t>;

// A fresh, empty folder under the system temporary directory that is removed with everything in it
// when the object goes. Copying is deleted so that only one object ever removes the folder.
class ScratchFolder {
  public:
    ScratchFolder()
    {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test processes apart, and the counter keeps several
        // folders of one process apart. For example, the third folder made by process 4120 is
        // ramkor-files-4120-2.
        m_path = std::filesystem::temp_directory_path() /
                 ("ramkor-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // This clears whatever an earlier process with the same id may have left under this name.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // This only builds the path; the file is not created.
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted so that a test can
        // compare them with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::string& name, const ByteVector& bytes)
{
    // trunc replaces any earlier content of the file rather than appending to it.
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline ByteVector readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    // This reads every byte up to the end of the file, with no newline translation because of the
    // binary mode.
    return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The message of the ramkor::Error that f raises, or "(no error)".
template <typename F> std::string errorOf(F&& f)
{
    try {
        // Only ramkor::Error is turned into a message; any other exception leaves this function.
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Big-endian, as PNG stores chunk lengths and CRCs: 13 becomes 00 00 00 0D.
inline void putBe32(ByteVector& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Little-endian, as GIF stores sizes and positions: 300 becomes 2C 01.
inline void putLe16(ByteVector& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void pngChunk(ByteVector& out, const char* type, const ByteVector& body)
{
    putBe32(out, static_cast<std::uint32_t>(body.size()));
    // The CRC covers the type and the body but not the length, so it starts counting after the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    putBe32(out, static_cast<std::uint32_t>(crc));
}

struct PngLayout {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bitDepth = 8;
    // With bit depth 8, colour type 6 is RGBA, so each pixel takes four bytes.
    std::uint8_t colorType = 6;
    // Row bytes without the filter byte, one vector a row (filter "none" is added).
    std::vector<ByteVector> rows;
    ByteVector palette; // PLTE body
    ByteVector trns;    // tRNS body
};

inline ByteVector makePng(const PngLayout& s)
{
    ByteVector out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteVector ihdr;
    putBe32(ihdr, s.width);
    putBe32(ihdr, s.height);
    // The compression, filter and interlace methods are all 0.
    ihdr.insert(ihdr.end(), {s.bitDepth, s.colorType, 0, 0, 0});
    pngChunk(out, "IHDR", ihdr);
    if (!s.palette.empty())
        pngChunk(out, "PLTE", s.palette);
    if (!s.trns.empty())
        pngChunk(out, "tRNS", s.trns);
    ByteVector raw;
    for (const ByteVector& row : s.rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound gives the worst-case size, so compress cannot run out of room. The vector is
    // then cut to the size actually written.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    ByteVector packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// LZW data that any GIF decoder reads: every index a literal, with a clear code before
// the table would grow past the starting code width.
inline ByteVector gifImageData(const std::vector<std::uint8_t>& indices, int minCodeSize)
{
    // With minCodeSize 2, the clear code is 4, the end code is 5, and every code is 3 bits wide.
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    ByteVector packed;
    std::uint32_t bits = 0;
    int count = 0;
    // GIF packs codes starting from the low bit, so each code goes above the bits still pending,
    // and every full byte is flushed.
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(clear);
    for (std::uint8_t index : indices) {
        // After a clear, every literal but the first adds a table entry. Stopping at clear-2
        // literals keeps the next free code below 2*clear, so the code width never grows. For
        // minCodeSize 2 the output is clear, a, b, clear, c, d, and so on.
        if (sinceClear == clear - 2) {
            put(clear);
            sinceClear = 0;
        }
        put(index);
        ++sinceClear;
    }
    put(clear + 1);
    // The leftover bits go into one last byte padded with zeros.
    if (count > 0)
        packed.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    ByteVector out = {static_cast<std::uint8_t>(minCodeSize)};
    // The data are split into sub-blocks of at most 255 bytes, each led by its length. For
    // example, 600 bytes become blocks of 255, 255 and 90.
    for (std::size_t i = 0; i < packed.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                   packed.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    // A zero-length sub-block ends the image data.
    out.push_back(0);
    return out;
}

struct GifFrame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool interlaced = false;
    // -1 means no graphic control extension is written for the frame.
    int transparentIndex = -1;
    ByteVector localColors;            // three bytes a colour, a power of two of them
    std::vector<std::uint8_t> indices; // in the order they are stored
};

// GIF stores a table of 2^(bits+1) entries. This finds the smallest bits whose table holds the
// given bytes. For example, 12 bytes: 3<<1 is 6, which is less than 12, so bits becomes 1; 3<<2 is
// 12, which is not less, so it returns 1 (four entries).
inline std::uint8_t colorTableBits(std::size_t bytes)
{
    std::uint8_t bits = 0;
    while ((std::size_t{3} << (bits + 1)) < bytes)
        ++bits;
    return bits;
}

inline ByteVector makeGif(std::uint16_t width, std::uint16_t height, const ByteVector& globalColors,
                          const std::vector<GifFrame>& frames, const ByteVector& trailer = {0x3B})
{
    ByteVector out = {'G', 'I', 'F', '8', '9', 'a'};
    putLe16(out, width);
    putLe16(out, height);
    // 0x80 marks a global table, and the low three bits give its size. The next two bytes are the
    // background index and the aspect ratio.
    out.push_back(globalColors.empty() ? 0 : static_cast<std::uint8_t>(0x80 | colorTableBits(globalColors.size())));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), globalColors.begin(), globalColors.end());
    for (const GifFrame& f : frames) {
        if (f.transparentIndex >= 0)
            out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(f.transparentIndex), 0});
        out.push_back(0x2C);
        putLe16(out, f.left);
        putLe16(out, f.top);
        putLe16(out, f.width);
        putLe16(out, f.height);
        // 0x40 is the interlace flag and 0x80 marks a local colour table.
        std::uint8_t flags = f.interlaced ? 0x40 : 0;
        if (!f.localColors.empty())
            flags |= static_cast<std::uint8_t>(0x80 | colorTableBits(f.localColors.size()));
        out.push_back(flags);
        out.insert(out.end(), f.localColors.begin(), f.localColors.end());
        // Every frame is coded with minimum code size 2, so the literal codes are 0 to 3.
        const ByteVector data = gifImageData(f.indices, 2);
        out.insert(out.end(), data.begin(), data.end());
    }
    // The default 0x3B is the GIF trailer; a test can pass other bytes to end the file
    // differently.
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// Every pixel of a bitmap, top row first.
inline std::vector<Pixel> pixelsOf(const CustomBitmap& b)
{
    std::vector<Pixel> out;
    for (std::int32_t y = 0; y < b.height(); ++y)
        for (std::int32_t x = 0; x < b.width(); ++x)
            out.push_back(b.getPixel(x, y));
    return out;
}

} // namespace ramkor::test
