// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF blocks, colour profiles and files carrying them, built byte by byte so that each
// test states what the file holds.
#pragma once

#include "support/picture_file_test_util.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ramkor::test {

// One directory entry: the value is given in the block's byte order, as it is stored.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type; // 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED
    std::uint32_t count;
    ByteVector value;
};

class TiffBuilder {
  public:
    explicit TiffBuilder(bool little = true) : m_little(little) {}

    ByteVector u16(std::uint16_t v) const
    {
        return m_little ? ByteVector{std::uint8_t(v), std::uint8_t(v >> 8)}
                        : ByteVector{std::uint8_t(v >> 8), std::uint8_t(v)};
    }
    ByteVector u32(std::uint32_t v) const
    {
        ByteVector lo = u16(std::uint16_t(v)), hi = u16(std::uint16_t(v >> 16));
        if (m_little) {
            lo.insert(lo.end(), hi.begin(), hi.end());
            return lo;
        }
        hi.insert(hi.end(), lo.begin(), lo.end());
        return hi;
    }
    TiffEntry ascii(std::uint16_t tag, const std::string& text) const
    {
        ByteVector v(text.begin(), text.end());
        v.push_back(0);
        return {tag, 2, static_cast<std::uint32_t>(v.size()), v};
    }
    TiffEntry shortValue(std::uint16_t tag, std::uint16_t v) const { return {tag, 3, 1, u16(v)}; }
    TiffEntry longValue(std::uint16_t tag, std::uint32_t v) const { return {tag, 4, 1, u32(v)}; }

    // The first directory, the EXIF directory (linked from the first by tag 0x8769 when it
    // has entries) and the thumbnail's directory with its JPEG bytes (linked as the next
    // directory, its 0x0201 and 0x0202 entries pointing at the bytes).
    ByteVector build(std::vector<TiffEntry> first, const std::vector<TiffEntry>& exif = {},
                     std::vector<TiffEntry> thumbnailDir = {}, const ByteVector& thumbnail = {}) const
    {
        if (!exif.empty())
            first.push_back(longValue(0x8769, 0));
        if (!thumbnail.empty()) {
            thumbnailDir.push_back(longValue(0x0201, 0));
            thumbnailDir.push_back(longValue(0x0202, static_cast<std::uint32_t>(thumbnail.size())));
        }
        const std::uint32_t firstAt = 8;
        const std::uint32_t exifAt = firstAt + size(first);
        const std::uint32_t thumbDirAt = exifAt + (exif.empty() ? 0 : size(exif));
        const std::uint32_t thumbAt = thumbDirAt + (thumbnailDir.empty() ? 0 : size(thumbnailDir));
        for (auto& e : first)
            if (e.tag == 0x8769)
                e.value = u32(exifAt);
        for (auto& e : thumbnailDir)
            if (e.tag == 0x0201)
                e.value = u32(thumbAt);
        ByteVector out = m_little ? ByteVector{'I', 'I', 42, 0} : ByteVector{'M', 'M', 0, 42};
        append(out, u32(firstAt));
        directory(out, first, thumbnailDir.empty() ? 0 : thumbDirAt);
        if (!exif.empty())
            directory(out, exif, 0);
        if (!thumbnailDir.empty())
            directory(out, thumbnailDir, 0);
        append(out, thumbnail);
        return out;
    }

  private:
    static void append(ByteVector& out, const ByteVector& more) { out.insert(out.end(), more.begin(), more.end()); }
    static std::uint32_t size(const std::vector<TiffEntry>& dir)
    {
        std::uint32_t s = 2 + 12 * static_cast<std::uint32_t>(dir.size()) + 4;
        for (const auto& e : dir)
            if (e.value.size() > 4)
                s += static_cast<std::uint32_t>((e.value.size() + 1) & ~std::size_t{1});
        return s;
    }
    void directory(ByteVector& out, const std::vector<TiffEntry>& dir, std::uint32_t next) const
    {
        const std::uint32_t at = static_cast<std::uint32_t>(out.size());
        std::uint32_t valueAt = at + 2 + 12 * static_cast<std::uint32_t>(dir.size()) + 4;
        ByteVector values;
        append(out, u16(static_cast<std::uint16_t>(dir.size())));
        for (const auto& e : dir) {
            append(out, u16(e.tag));
            append(out, u16(e.type));
            append(out, u32(e.count));
            if (e.value.size() <= 4) {
                ByteVector inline4 = e.value;
                inline4.resize(4, 0);
                append(out, inline4);
            } else {
                append(out, u32(valueAt + static_cast<std::uint32_t>(values.size())));
                append(values, e.value);
                if (values.size() % 2)
                    values.push_back(0);
            }
        }
        append(out, u32(next));
        append(out, values);
    }

    bool m_little;
};

// A camera's block: make, model, date, the given orientation, the pixel dimensions of a
// w x h picture and a thumbnail.
inline ByteVector cameraExif(int orientation, std::int32_t w, std::int32_t h, bool little = true)
{
    const TiffBuilder t(little);
    std::vector<TiffEntry> first = {t.ascii(0x010F, "Kyiv Optics"), t.ascii(0x0110, "Ramka 7"),
                                    t.shortValue(0x0112, static_cast<std::uint16_t>(orientation)),
                                    t.ascii(0x0132, "2026:08:24 10:00:00")};
    std::vector<TiffEntry> exif = {t.ascii(0x9003, "2026:08:24 09:59:58"),
                                   t.shortValue(0xA002, static_cast<std::uint16_t>(w)),
                                   t.shortValue(0xA003, static_cast<std::uint16_t>(h))};
    std::vector<TiffEntry> thumbDir = {t.shortValue(0x0103, 6)};
    const ByteVector thumbnail = {0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3, 4};
    return t.build(first, exif, thumbDir, thumbnail);
}

// A colour profile with a valid header and an empty tag table, n bytes in all (n >= 132).
inline ByteVector iccProfile(std::uint32_t n = 160)
{
    ByteVector p(n, 0);
    p[0] = std::uint8_t(n >> 24);
    p[1] = std::uint8_t(n >> 16);
    p[2] = std::uint8_t(n >> 8);
    p[3] = std::uint8_t(n);
    std::memcpy(&p[8], "\x02\x10\x00\x00", 4); // version 2.1
    std::memcpy(&p[12], "mntr", 4);
    std::memcpy(&p[16], "RGB ", 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    // D50 illuminant, as profiles have it.
    const std::uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::memcpy(&p[68], d50, 12);
    for (std::uint32_t i = 132; i < n; ++i)
        p[i] = std::uint8_t(i * 7);
    return p;
}

// A JPEG file with an APP1 segment "Exif\0\0" + tiff (and APP2 segments with the profile)
// put right after its start marker.
inline ByteVector withJpegSegments(const ByteVector& jpeg, const ByteVector& tiff, const ByteVector& icc = {})
{
    ByteVector out(jpeg.begin(), jpeg.begin() + 2);
    auto segment = [&](std::uint8_t marker, const ByteVector& body) {
        out.push_back(0xFF);
        out.push_back(marker);
        const std::size_t length = body.size() + 2;
        out.push_back(std::uint8_t(length >> 8));
        out.push_back(std::uint8_t(length));
        out.insert(out.end(), body.begin(), body.end());
    };
    if (!tiff.empty()) {
        ByteVector body = {'E', 'x', 'i', 'f', 0, 0};
        body.insert(body.end(), tiff.begin(), tiff.end());
        segment(0xE1, body);
    }
    if (!icc.empty()) {
        ByteVector body = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
        body.insert(body.end(), icc.begin(), icc.end());
        segment(0xE2, body);
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A PNG file with an eXIf chunk holding tiff put right after IHDR.
inline ByteVector withPngExif(const ByteVector& png, const ByteVector& tiff)
{
    const std::size_t afterHeader = 8 + 12 + 13;
    ByteVector out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(afterHeader));
    ByteVector chunk = {'e', 'X', 'I', 'f'};
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    putBe32(out, static_cast<std::uint32_t>(tiff.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    putBe32(out, static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(afterHeader), png.end());
    return out;
}

} // namespace ramkor::test
