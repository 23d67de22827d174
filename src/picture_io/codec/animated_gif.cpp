// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/codec/animated_gif.h"
#include "raster/core/progress.h"

#include "picture_io/codec/library_codecs.h"

#include <array>
#include <cstring>
#include <vector>

namespace ramkor::codec {

namespace {

constexpr int MaxCodeBits = 12;
constexpr int TableSize = 1 << MaxCodeBits;
// Marks a position of a row that the data never reached: it stays transparent.
constexpr std::uint16_t NoIndex = 0xFFFF;

// Skips data sub-blocks up to and past the zero-length one; false at the end of the data.
bool skipSubBlocks(Bytes data, std::size_t& pos)
{
    // Each sub-block starts with its length byte. `pos` may jump past the end on a truncated
    // block, so it is clamped to the size before the method reports the end.
    while (pos < data.size()) {
        const std::size_t n = data[pos++];
        if (n == 0)
            return true;
        pos += n;
    }
    pos = data.size();
    return false;
}

// LSB-first codes from the data sub-blocks of one image. The data ends at a zero-length
// sub-block or at the end of the file, whichever comes first.
class CodeReader {
  public:
    CodeReader(Bytes data, std::size_t pos) : m_data(data), m_pos(pos) {}

    // The next code of the given width, or -1 when the data has ended.
    int read(int width)
    {
        while (m_bitCount < width) {
            if (!nextByte())
                return -1;
        }
        // Codes are packed least significant bit first. For example, with 5 bits buffered as 10110
        // and a width of 3, the code is 110 = 6, and 10 stays for the next read.
        const int code = static_cast<int>(m_bits & ((1u << width) - 1));
        m_bits >>= width;
        m_bitCount -= width;
        return code;
    }

  private:
    bool nextByte()
    {
        if (m_ended)
            return false;
        if (m_blockLeft == 0) {
            // A zero-length sub-block or the end of the file ends the image data. `m_ended` then
            // makes every later read fail at once.
            if (m_pos >= m_data.size() || m_data[m_pos] == 0) {
                m_ended = true;
                return false;
            }
            m_blockLeft = m_data[m_pos++];
        }
        if (m_pos >= m_data.size()) {
            m_ended = true;
            return false;
        }
        // Each new byte is shifted in above the bits still held. At most 11 + 8 = 19 bits are ever
        // buffered, so the 32-bit store cannot overflow.
        m_bits |= std::uint32_t{m_data[m_pos++]} << m_bitCount;
        m_bitCount += 8;
        --m_blockLeft;
        return true;
    }

    Bytes m_data;
    std::size_t m_pos;
    std::size_t m_blockLeft = 0;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_ended = false;
};

// Receives the decoded indices and lays them out row by row, in interlace order when the
// image asks for it; counts the rows so that decoding stops after the last one.
class RowSink {
  public:
    RowSink(std::int32_t width, std::int32_t height, bool interlaced)
        : m_width(width), m_height(height), m_interlaced(interlaced),
          m_indices(static_cast<std::size_t>(width), NoIndex)
    {
    }

    // A row of -1 means every row of the frame has been filled.
    bool done() const { return m_row < 0; }
    bool rowStarted() const { return m_x > 0; }
    std::int32_t row() const { return m_row; }
    const std::vector<std::uint16_t>& indices() const { return m_indices; }

    // Stores one index; true when it completed a row.
    bool put(std::uint8_t index)
    {
        m_indices[static_cast<std::size_t>(m_x)] = index;
        // When this returns true, the caller must call `nextRow` before the next `put`, because
        // `m_x` has reached the width.
        return ++m_x == m_width;
    }

    void nextRow()
    {
        m_x = 0;
        // The buffer is reset to NoIndex, so a final row that the data ends partway through stays
        // transparent past its last decoded index.
        std::fill(m_indices.begin(), m_indices.end(), NoIndex);
        if (!m_interlaced) {
            if (++m_row >= m_height)
                m_row = -1;
            return;
        }
        // For a 5-row interlaced frame, the passes give rows 0, then 4, then 2, then 1 and 3,
        // after which the row becomes -1.
        static constexpr std::int32_t start[4] = {0, 4, 2, 1};
        static constexpr std::int32_t step[4] = {8, 8, 4, 2};
        m_row += step[m_pass];
        while (m_row >= m_height) {
            if (++m_pass == 4) {
                m_row = -1;
                return;
            }
            m_row = start[m_pass];
        }
    }

  private:
    std::int32_t m_width;
    std::int32_t m_height;
    bool m_interlaced;
    std::int32_t m_row = 0;
    std::int32_t m_x = 0;
    int m_pass = 0;
    std::vector<std::uint16_t> m_indices;
};

} // namespace

// Parses only the header and the block layout, without decoding any pixels. It keeps the first
// image's description and counts every image. Data that ends early stops parsing and keeps what
// was read; only a wrong signature or an unknown block type throws.
AnimatedGif::AnimatedGif(Bytes data) : m_data(data)
{
    if (data.size() < 6 || std::memcmp(data.data(), "GIF", 3) != 0)
        throw ImageError("TAnimatedGif: invalid header");
    std::size_t pos = 6;
    if (data.size() - pos < 7)
        return;
    m_screenWidth = data[pos] | (data[pos + 1] << 8);
    m_screenHeight = data[pos + 2] | (data[pos + 3] << 8);
    const std::uint8_t screenFlags = data[pos + 4];
    pos += 7;
    Bytes globalColors;
    if (screenFlags & 0x80) {
        // A colour table holds 3 bytes per entry for 2^(k+1) entries; for example, k = 7 gives 3
        // << 8 = 768 bytes, which is 256 colours.
        const std::size_t bytes = std::size_t{3} << ((screenFlags & 7) + 1);
        if (data.size() - pos < bytes)
            return;
        globalColors = data.subspan(pos, bytes);
        pos += bytes;
    }

    // The transparency index read from a graphic control extension applies only to the next image;
    // it is reset once that image takes it.
    int transparentIndex = -1; // from the graphic control extension before the next image
    while (pos < data.size()) {
        const std::uint8_t block = data[pos++];
        if (block == 0x3B)
            return;
        if (block == 0x21) {
            if (pos >= data.size())
                return;
            const std::uint8_t label = data[pos++];
            // The block size byte must allow at least 4 bytes, and the transparency index is the
            // fourth of them. When the flag's low bit is clear, the image has no transparent
            // index.
            if (label == 0xF9 && pos < data.size()) {
                const std::size_t n = data[pos];
                if (n >= 4 && data.size() - pos > 4) {
                    const std::uint8_t flags = data[pos + 1];
                    transparentIndex = (flags & 1) ? data[pos + 4] : -1;
                }
            }
            if (!skipSubBlocks(data, pos))
                return;
            continue;
        }
        if (block != 0x2C)
            throw ImageError("TAnimatedGif: unexpected block type");

        if (data.size() - pos < 9)
            return;
        Image image;
        image.left = data[pos] | (data[pos + 1] << 8);
        image.top = data[pos + 2] | (data[pos + 3] << 8);
        image.width = data[pos + 4] | (data[pos + 5] << 8);
        image.height = data[pos + 6] | (data[pos + 7] << 8);
        const std::uint8_t flags = data[pos + 8];
        pos += 9;
        image.interlaced = (flags & 0x40) != 0;
        image.colors = globalColors;
        if (flags & 0x80) {
            const std::size_t bytes = std::size_t{3} << ((flags & 7) + 1);
            if (data.size() - pos < bytes)
                return;
            image.colors = data.subspan(pos, bytes);
            pos += bytes;
        }
        image.transparentIndex = transparentIndex;
        transparentIndex = -1;
        image.dataStart = pos;
        // Only the first image is kept for decoding; later images only raise the count.
        if (m_imageCount == 0)
            m_first = image;
        ++m_imageCount;
        // The pixel data begins at the minimum code size byte, which `dataStart` points at and
        // which `composeFirstFrame` reads back.
        if (pos >= data.size())
            return;
        ++pos; // minimum code size
        if (!skipSubBlocks(data, pos))
            return;
    }
}

void AnimatedGif::composeFirstFrame(CustomBitmap& target) const
{
    // Without an image the logical screen is all there is: transparent.
    const bool resized = target.width() != m_screenWidth || target.height() != m_screenHeight;
    setPictureSize(target, m_screenWidth, m_screenHeight);
    const Image& image = m_first;
    // `line` is one screen row that is reused for every write, and `written` marks the screen rows
    // that the frame reached.
    std::vector<Pixel> line(static_cast<std::size_t>(m_screenWidth), TransparentPixel);
    std::vector<std::uint8_t> written(static_cast<std::size_t>(m_screenHeight), 0);
    const std::size_t colorCount = image.colors.size() / 3;

    // One frame row onto its screen row: the frame's pixels where they fall inside the
    // screen, transparent elsewhere.
    std::int64_t rowsDone = 0;
    // Progress counts rows in decode order against the frame height. A row that falls below the
    // screen is still counted, but it is not drawn.
    auto emitRow = [&](std::int32_t frameRow, const std::vector<std::uint16_t>& indices) {
        progress::step(rowsDone++, image.height);
        const std::int32_t y = image.top + frameRow;
        if (y >= m_screenHeight)
            return;
        std::fill(line.begin(), line.end(), TransparentPixel);
        // Columns beyond the screen's right edge are cut off. If the frame starts right of the
        // screen, `count` is negative and nothing is drawn.
        const std::int32_t count = std::min(image.width, m_screenWidth - image.left);
        for (std::int32_t fx = 0; fx < count; ++fx) {
            const std::uint16_t index = indices[static_cast<std::size_t>(fx)];
            // Indices never reached, indices beyond the colour table, and the transparent index
            // all leave their pixel transparent.
            if (index == NoIndex || index >= colorCount || index == image.transparentIndex)
                continue;
            const std::uint8_t* rgb = image.colors.data() + std::size_t{index} * 3;
            line[static_cast<std::size_t>(image.left) + static_cast<std::size_t>(fx)] =
                makePixel(rgb[0], rgb[1], rgb[2]);
        }
        target.writeCodecRow(y, line.data(), m_screenWidth);
        written[static_cast<std::size_t>(y)] = 1;
    };

    if (m_imageCount > 0 && image.width > 0 && image.height > 0 && image.dataStart < m_data.size()) {
        const int minCodeSize = m_data[image.dataStart];
        // The minimum code size must lie within 1 to 11, so that the clear code, the end code and
        // the first table entry all fit below 4096.
        if (minCodeSize < 1 || minCodeSize >= MaxCodeBits)
            throw ImageError("TAnimatedGif: invalid LZW code size");
        CodeReader codes(m_data, image.dataStart + 1);
        RowSink sink(image.width, image.height, image.interlaced);

        std::array<std::uint16_t, TableSize> prefix{};
        std::array<std::uint8_t, TableSize> suffix{};
        std::array<std::uint8_t, TableSize> first{};
        std::array<std::uint16_t, TableSize> length{};
        std::array<std::uint8_t, TableSize> stack{};
        // Codes below `clear` are single-character literals; new strings are added from `clear +
        // 2` upward.
        const int clear = 1 << minCodeSize;
        const int end = clear + 1;
        for (int i = 0; i < clear; ++i) {
            suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
            first[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
            length[static_cast<std::size_t>(i)] = 1;
        }
        int width = minCodeSize + 1;
        int next = clear + 2;
        int prev = -1;
        while (!sink.done()) {
            const int code = codes.read(width);
            // `code == next` is allowed, because it names the entry that this very step defines.
            // Any larger code has no entry.
            if (code < 0 || code == end || code > next)
                break;
            if (code == clear) {
                width = minCodeSize + 1;
                next = clear + 2;
                prev = -1;
                continue;
            }
            if (prev < 0 && code >= clear)
                break; // the first code after a clear must be a literal
            // Once the table holds 4096 entries, nothing more is added, and existing codes keep
            // decoding.
            if (prev >= 0 && next < TableSize) {
                const auto n = static_cast<std::size_t>(next);
                const auto p = static_cast<std::size_t>(prev);
                prefix[n] = static_cast<std::uint16_t>(prev);
                // When the code is not yet defined, its first character is that of the previous
                // string. For example, after prev = 6 ("ab"), code 8 = next gives suffix 'a' and
                // the string "aba".
                suffix[n] = first[code < next ? static_cast<std::size_t>(code) : p];
                first[n] = first[p];
                length[n] = static_cast<std::uint16_t>(length[p] + 1);
                ++next;
                // The width grows when `next` reaches the next power of two. For example, with
                // minCodeSize 2, width 3 becomes 4 once next reaches 8, and it never grows past 12
                // bits.
                if (next == (1 << width) && width < MaxCodeBits)
                    ++width;
            } else if (prev >= 0 && code == next) {
                break; // a full table cannot define the code it is asked for
            }
            // The string of code, last character first.
            std::size_t n = length[static_cast<std::size_t>(code)];
            std::size_t c = static_cast<std::size_t>(code);
            for (std::size_t i = n; i-- > 0;) {
                stack[i] = suffix[c];
                c = prefix[c];
            }
            // Decoding stops as soon as the last row is done, even in the middle of a string; this
            // drops any extra indices.
            for (std::size_t i = 0; i < n && !sink.done(); ++i) {
                if (sink.put(stack[i])) {
                    emitRow(sink.row(), sink.indices());
                    sink.nextRow();
                }
            }
            prev = code;
        }
        // If the data ended partway through a row, that row is still shown, with its undecoded
        // tail left transparent.
        if (!sink.done() && sink.rowStarted())
            emitRow(sink.row(), sink.indices());
    }

    // A resized bitmap is transparent already; a tiny file may describe a huge screen.
    if (resized)
        return;
    // Screen rows that the frame never reached are written transparent, so that no row of a
    // same-sized target keeps earlier pixels.
    std::fill(line.begin(), line.end(), TransparentPixel);
    for (std::int32_t y = 0; y < m_screenHeight; ++y)
        if (!written[static_cast<std::size_t>(y)])
            target.writeCodecRow(y, line.data(), m_screenWidth);
}

namespace {

class AnimatedGifReader final : public ImageReader {
  public:
    // The signature alone decides whether the reader accepts the data.
    bool checkContents(Bytes data) const override
    {
        return data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        // Only the first frame is composed onto a screen-sized picture; later frames are ignored.
        const AnimatedGif gif(data);
        gif.composeFirstFrame(target);
    }
};

} // namespace

std::unique_ptr<ImageReader> makeAnimatedGifReader()
{
    return std::make_unique<AnimatedGifReader>();
}

} // namespace ramkor::codec
