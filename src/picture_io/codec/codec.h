// SPDX-License-Identifier: GPL-3.0-or-later
// What every picture codec offers the file registry: a reader that decodes from bytes in
// memory into a bitmap, a writer that encodes a bitmap into bytes.
#pragma once

#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ramkor::codec {

using Bytes = std::span<const std::uint8_t>;

class ImageReader {
  public:
    virtual ~ImageReader() = default;
    // True when the data starts with this format's signature; reads nothing else.
    virtual bool checkContents(Bytes data) const = 0;
    // Decodes the picture: sizes the target with setPictureSize() and hands it every row
    // with writeCodecRow(). Raises ImageError with the codec's own message on bad data.
    virtual void read(Bytes data, CustomBitmap& target) = 0;
};

class ImageWriter {
  public:
    virtual ~ImageWriter() = default;
    // Appends the encoded picture to out. Raises ImageError on failure.
    virtual void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) = 0;
};

// The one place where a size read from a file becomes a pixel block: refuses a pixel
// count beyond the signed 32-bit range ("Image too big"), a block that cannot fit in the
// memory this machine has (OutOfMemory, before anything is allocated), then sizes the
// target.
void setPictureSize(CustomBitmap& target, std::int64_t width, std::int64_t height);

// Bytes for count items of size bytes each, or ImageError("Image too big") on overflow.
std::size_t checkedByteCount(std::int64_t count, std::int64_t size);

// Reads little- and big-endian values with a remaining-bytes check before every read;
// running out raises ImageError with the given codec's "truncated" message.
class ByteReader {
  public:
    ByteReader(Bytes data, std::string truncatedMessage) : m_data(data), m_truncated(std::move(truncatedMessage)) {}

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    void seek(std::size_t pos)
    {
        if (pos > m_data.size())
            fail();
        m_pos = pos;
    }
    void skip(std::size_t n)
    {
        need(n);
        m_pos += n;
    }
    void need(std::size_t n) const
    {
        if (remaining() < n)
            fail();
    }
    std::uint8_t u8()
    {
        need(1);
        return m_data[m_pos++];
    }
    std::uint16_t u16le()
    {
        need(2);
        const std::uint16_t v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::uint32_t u32le()
    {
        need(4);
        const std::uint32_t v = std::uint32_t{m_data[m_pos]} | (std::uint32_t{m_data[m_pos + 1]} << 8) |
                                (std::uint32_t{m_data[m_pos + 2]} << 16) | (std::uint32_t{m_data[m_pos + 3]} << 24);
        m_pos += 4;
        return v;
    }
    std::uint16_t u16be()
    {
        need(2);
        const std::uint16_t v = static_cast<std::uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return v;
    }
    std::uint32_t u32be()
    {
        need(4);
        const std::uint32_t v = (std::uint32_t{m_data[m_pos]} << 24) | (std::uint32_t{m_data[m_pos + 1]} << 16) |
                                (std::uint32_t{m_data[m_pos + 2]} << 8) | std::uint32_t{m_data[m_pos + 3]};
        m_pos += 4;
        return v;
    }
    // n bytes from the current position, advancing past them.
    Bytes bytes(std::size_t n)
    {
        need(n);
        Bytes b = m_data.subspan(m_pos, n);
        m_pos += n;
        return b;
    }
    Bytes rest() const { return m_data.subspan(m_pos); }

  private:
    [[noreturn]] void fail() const { throw ImageError(m_truncated); }

    Bytes m_data;
    std::string m_truncated;
    std::size_t m_pos = 0;
};

} // namespace ramkor::codec
