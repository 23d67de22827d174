// SPDX-License-Identifier: GPL-3.0-or-later
// Joining libdeflate's streams: pieces whose final mark is taken off, laid end to end
// before a last piece, inflate to the pieces' data laid end to end, whatever kind of
// blocks (stored, fixed or dynamic codes) each piece ends with.
#include "picture_io/codec/deflate_blocks.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace ramkor::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflateWhole(const Bytes& data, int level)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Raw inflate with zlib, which must reach the stream's end exactly at the last byte.
bool inflateAll(const Bytes& stream, Bytes& out, std::size_t expected)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    out.assign(expected + 16, 0);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    const bool ok = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return ok;
}

// Pieces of several kinds: noise (stored blocks), a few bytes (fixed codes), long
// repetitive text (dynamic codes and long matches), and shaded rows like a picture's.
Bytes piece(int kind, std::size_t size, std::uint32_t seed)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        switch (kind) {
        case 0:
            b[i] = static_cast<std::uint8_t>(seed >> 24);
            break;
        case 1:
            b[i] = static_cast<std::uint8_t>("deflate "[i % 8]);
            break;
        default:
            b[i] = static_cast<std::uint8_t>(i / 97 + (seed >> 29));
            break;
        }
    }
    return b;
}

TEST(DeflateBlocks, JoinedPiecesInflateToTheWholeData)
{
    const std::size_t sizes[] = {1, 5, 300, 70000, 400000};
    for (int level : {1, 6, 12}) {
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " kind " << kind);
            Bytes whole, stream;
            std::uint32_t seed = 1;
            for (std::size_t size : sizes) {
                const Bytes data = piece(kind, size, seed++);
                Bytes deflated = deflateWhole(data, level);
                ASSERT_TRUE(continueDeflateStream(deflated));
                whole.insert(whole.end(), data.begin(), data.end());
                stream.insert(stream.end(), deflated.begin(), deflated.end());
            }
            const Bytes last = piece(2, 1000, 99);
            const Bytes deflated = deflateWhole(last, level);
            whole.insert(whole.end(), last.begin(), last.end());
            stream.insert(stream.end(), deflated.begin(), deflated.end());
            Bytes inflated;
            ASSERT_TRUE(inflateAll(stream, inflated, whole.size()));
            EXPECT_TRUE(inflated == whole);
        }
    }
}

TEST(DeflateBlocks, StreamsItCannotFollowAreLeftAlone)
{
    const Bytes good = deflateWhole(piece(2, 5000, 3), 6);
    std::vector<Bytes> bad = {
        {},
        {0x07},                              // a block of the reserved type
        Bytes(good.begin(), good.end() - 3), // cut short
        [&] {
            Bytes b = good;
            b.push_back(0x55);
            return b;
        }(), // more after the end
        [] {
            Bytes b(64, 0xFF);
            return b;
        }(), // no valid codes
    };
    for (Bytes& b : bad) {
        const Bytes before = b;
        EXPECT_FALSE(continueDeflateStream(b));
        EXPECT_EQ(b, before);
    }
}

} // namespace
} // namespace ramkor::codec
