// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/codec/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace ramkor::codec {

namespace {

constexpr int MaxBits = 15;
constexpr std::uint16_t Invalid = 0xFFFF;

// Bits in deflate's order: the first bit is the lowest of the first byte.
class BitReader {
  public:
    BitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    // Makes at least n (<= 32) bits available; past the end they read as zeros, and
    // overrun() tells afterwards whether any was consumed.
    void need(int n)
    {
        if (m_count >= n)
            return;
        if (m_pos + 8 <= m_size) {
            // Whole bytes up to 56 buffered bits at once.
            std::uint64_t word;
            std::memcpy(&word, m_data + m_pos, 8);
            m_bits |= word << m_count;
            const int bytes = (63 - m_count) / 8;
            m_pos += static_cast<std::size_t>(bytes);
            m_count += bytes * 8;
            // The bytes beyond those counted were shifted in too; keep only the counted.
            m_bits &= (std::uint64_t{1} << m_count) - 1;
            return;
        }
        while (m_count < n) {
            const std::uint64_t byte = m_pos < m_size ? m_data[m_pos] : 0;
            ++m_pos;
            m_bits |= byte << m_count;
            m_count += 8;
        }
    }
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << n) - 1)); }
    void drop(int n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    std::uint32_t take(int n)
    {
        need(n);
        const std::uint32_t v = peek(n);
        drop(n);
        return v;
    }
    // The position in bits of the next bit to be read.
    std::size_t bit() const { return m_pos * 8 - static_cast<std::size_t>(m_count); }
    // Goes on at byte `at`, dropping whatever was buffered.
    void seekByte(std::size_t at)
    {
        m_pos = at;
        m_bits = 0;
        m_count = 0;
    }
    bool overrun() const { return bit() > m_size * 8; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// A canonical Huffman code as a table indexed by as many next bits as its longest code
// has: symbol << 4 | length.
class Decoder {
  public:
    // False when the lengths describe an over-full code.
    bool build(const std::uint8_t* lengths, int count)
    {
        std::array<int, MaxBits + 1> perLength{};
        for (int s = 0; s < count; ++s)
            ++perLength[lengths[s]];
        perLength[0] = 0;
        m_bits = 1;
        for (int len = MaxBits; len > 0; --len)
            if (perLength[len] != 0) {
                m_bits = len;
                break;
            }
        std::array<std::uint32_t, MaxBits + 2> next{};
        std::uint32_t code = 0;
        for (int len = 1; len <= MaxBits; ++len) {
            code = (code + static_cast<std::uint32_t>(perLength[len - 1])) << 1;
            next[len] = code;
            if (code + static_cast<std::uint32_t>(perLength[len]) > (1u << len))
                return false;
        }
        const std::uint32_t size = 1u << m_bits;
        std::fill(m_table.begin(), m_table.begin() + size, Invalid);
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0)
                continue;
            const std::uint32_t c = next[len]++;
            std::uint32_t reversed = 0;
            for (int i = 0; i < len; ++i)
                reversed |= ((c >> i) & 1u) << (len - 1 - i);
            const auto entry = static_cast<std::uint16_t>(s << 4 | len);
            for (std::uint32_t j = reversed; j < size; j += 1u << len)
                m_table[j] = entry;
        }
        return true;
    }

    // The next symbol, or -1 for a code that the table does not hold.
    int decode(BitReader& in) const
    {
        in.need(m_bits);
        const std::uint16_t e = m_table[in.peek(m_bits)];
        if (e == Invalid)
            return -1;
        in.drop(e & 15);
        return e >> 4;
    }

  private:
    int m_bits = 1;
    std::array<std::uint16_t, 1u << MaxBits> m_table{};
};

constexpr std::uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Walks the symbols of one Huffman-coded block up to its end-of-block code.
bool skipSymbols(BitReader& in, const Decoder& literals, const Decoder& distances)
{
    for (;;) {
        const int symbol = literals.decode(in);
        if (symbol < 0 || symbol > 285)
            return false;
        if (symbol < 256) {
            // Zeros past the end may decode as literals for ever.
            if (in.overrun())
                return false;
            continue;
        }
        if (symbol == 256)
            return !in.overrun();
        in.take(LengthExtra[symbol - 257]);
        const int distance = distances.decode(in);
        if (distance < 0 || distance > 29)
            return false;
        in.take(distance < 4 ? 0 : distance / 2 - 1);
        if (in.overrun())
            return false;
    }
}

bool readDynamicCodes(BitReader& in, Decoder& literals, Decoder& distances)
{
    static constexpr std::uint8_t Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int literalCount = static_cast<int>(in.take(5)) + 257;
    const int distanceCount = static_cast<int>(in.take(5)) + 1;
    const int codeLengthCount = static_cast<int>(in.take(4)) + 4;
    std::uint8_t codeLengths[19] = {};
    for (int i = 0; i < codeLengthCount; ++i)
        codeLengths[Order[i]] = static_cast<std::uint8_t>(in.take(3));
    Decoder lengthCode;
    if (!lengthCode.build(codeLengths, 19))
        return false;
    std::uint8_t lengths[288 + 32] = {};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        int repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(in.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.take(3));
        } else {
            repeat = 11 + static_cast<int>(in.take(7));
        }
        if (i + repeat > total)
            return false;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    return !in.overrun() && literals.build(lengths, literalCount) &&
           distances.build(lengths + literalCount, distanceCount);
}

} // namespace

bool continueDeflateStream(std::vector<std::uint8_t>& bytes)
{
    BitReader in(bytes.data(), bytes.size());
    auto literals = std::make_unique<Decoder>();
    auto distances = std::make_unique<Decoder>();
    std::size_t lastHeader = 0;
    for (;;) {
        lastHeader = in.bit();
        const bool final = in.take(1) != 0;
        const std::uint32_t type = in.take(2);
        if (type == 0) {
            // Stored: the length pair starts at the next byte.
            const std::size_t at = (in.bit() + 7) / 8;
            if (at + 4 > bytes.size())
                return false;
            const std::uint32_t length = bytes[at] | (bytes[at + 1] << 8);
            const std::uint32_t check = bytes[at + 2] | (bytes[at + 3] << 8);
            if ((length ^ 0xFFFFu) != check || at + 4 + length > bytes.size())
                return false;
            in.seekByte(at + 4 + length);
        } else if (type == 1) {
            std::uint8_t lengths[288 + 32];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 320, 5);
            if (!literals->build(lengths, 288) || !distances->build(lengths + 288, 32) ||
                !skipSymbols(in, *literals, *distances))
                return false;
        } else if (type == 2) {
            if (!readDynamicCodes(in, *literals, *distances) || !skipSymbols(in, *literals, *distances))
                return false;
        } else {
            return false;
        }
        if (in.overrun())
            return false;
        if (final)
            break;
    }
    // The stream must end here: only the padding of its last byte may follow.
    const std::size_t end = in.bit();
    if ((end + 7) / 8 != bytes.size())
        return false;
    for (std::size_t b = end; b < bytes.size() * 8; ++b)
        if (bytes[b / 8] & (1u << (b % 8)))
            return false;
    bytes[lastHeader / 8] &= static_cast<std::uint8_t>(~(1u << (lastHeader % 8)));
    // An empty stored block, not final: three zero bits, zeros to the byte boundary, then
    // the length 0 and its complement.
    bytes.resize((end + 3 + 7) / 8, 0);
    bytes.insert(bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

} // namespace ramkor::codec
