// SPDX-License-Identifier: GPL-3.0-or-later
// Quarter turns. Every pixel moves as its four bytes; nothing blends.
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"
#include "raster/simd/cpu_features.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if RAMKOR_X86
#include <immintrin.h>
#endif

namespace ramkor {

namespace {

// A turn is a transpose with one axis reversed. It goes through square tiles so that the
// rows it reads and the rows it writes both stay in cache while a tile is done.
constexpr std::int32_t TileSize = 64;

// One tile: source rows y0 .. y1 - 1, columns x0 .. x1 - 1. Source pixel (x, y) goes to
// result row destRow(x) at column destColumn(y); for a clockwise turn the result column
// falls as y rises, for a counter-clockwise one the result row falls as x rises.
template <bool Clockwise>
void turnTile(const CustomBitmap& source, CustomBitmap& result, std::int32_t x0, std::int32_t x1, std::int32_t y0,
              std::int32_t y1)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const Pixel* rows[TileSize];
    for (std::int32_t y = y0; y < y1; ++y)
        rows[y - y0] = source.scanline(y);
    Pixel* dest[TileSize];
    for (std::int32_t x = x0; x < x1; ++x)
        dest[x - x0] = result.scanline(Clockwise ? x : w - 1 - x);

    std::int32_t y = y0;
#if defined(__SSE2__)
    // Four source rows by four columns at a time: a 4 x 4 transpose in registers.
    for (; y + 4 <= y1; y += 4) {
        const Pixel* r0 = rows[y - y0];
        const Pixel* r1 = rows[y - y0 + 1];
        const Pixel* r2 = rows[y - y0 + 2];
        const Pixel* r3 = rows[y - y0 + 3];
        // For a clockwise turn rows y .. y + 3 land at result columns h - 4 - y .. h - 1 - y
        // in reverse order; counter-clockwise at columns y .. y + 3 in order.
        const std::int32_t column = Clockwise ? h - 4 - y : y;
        std::int32_t x = x0;
        for (; x + 4 <= x1; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x));
            // Clockwise the last source row comes first in the result row.
            const __m128i p = Clockwise ? d : a;
            const __m128i q = Clockwise ? c : b;
            const __m128i r = Clockwise ? b : c;
            const __m128i s = Clockwise ? a : d;
            const __m128i pq0 = _mm_unpacklo_epi32(p, q); // p0 q0 p1 q1
            const __m128i pq1 = _mm_unpackhi_epi32(p, q); // p2 q2 p3 q3
            const __m128i rs0 = _mm_unpacklo_epi32(r, s);
            const __m128i rs1 = _mm_unpackhi_epi32(r, s);
            const __m128i col0 = _mm_unpacklo_epi64(pq0, rs0); // p0 q0 r0 s0
            const __m128i col1 = _mm_unpackhi_epi64(pq0, rs0);
            const __m128i col2 = _mm_unpacklo_epi64(pq1, rs1);
            const __m128i col3 = _mm_unpackhi_epi64(pq1, rs1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0] + column), col0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0 + 1] + column), col1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0 + 2] + column), col2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0 + 3] + column), col3);
        }
        for (; x < x1; ++x)
            for (std::int32_t k = 0; k < 4; ++k)
                dest[x - x0][Clockwise ? h - 1 - (y + k) : y + k] = rows[y - y0 + k][x];
    }
#endif
    for (; y < y1; ++y) {
        const Pixel* row = rows[y - y0];
        const std::int32_t column = Clockwise ? h - 1 - y : y;
        for (std::int32_t x = x0; x < x1; ++x)
            dest[x - x0][column] = row[x];
    }
}

#if RAMKOR_X86
// Eight rows of eight pixels, transposed in registers: out[j] holds pixel x + j of
// rows[0] .. rows[7].
__attribute__((target("avx2"))) inline void transpose8(const Pixel* const* rows, std::int32_t x, __m256i out[8])
{
    __m256i v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
    const __m256i t0 = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(v[2], v[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(v[4], v[5]);
    const __m256i t5 = _mm256_unpackhi_epi32(v[4], v[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(v[6], v[7]);
    const __m256i t7 = _mm256_unpackhi_epi32(v[6], v[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2); // pixel 0 | pixel 4 of rows 0-3
    const __m256i u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3);
    const __m256i u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6); // pixel 0 | pixel 4 of rows 4-7
    const __m256i u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7);
    const __m256i u7 = _mm256_unpackhi_epi64(t5, t7);
    out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// How far ahead of the pixels in hand each source row is fetched. Memory answers many
// rows at once far faster than one row after another, so every row of the strip is
// asked for on its own; further ahead than this, the rows' lines start to push each
// other out of the first-level cache before they are used.
constexpr std::int32_t PrefetchPixels = 128;

// A strip of Rows (8, 16 or 32) source rows, given in the order they take in the result
// rows: rows[k] lands at result column `column` + k. Source column x goes to result row
// Clockwise ? x : w - 1 - x; `dest` is result row 0 and `stride` the step between rows.
// Reading only this many rows at a time keeps the prefetcher on them. A 16-row strip
// fills whole 64-byte lines of the result, which Stream writes past the cache: the
// result is far bigger than the cache, and the lines need not be read first. Streamed
// strips fetch their rows ahead, and 32 rows write two lines to each result row they
// pass, as the AVX-512 strips do.
template <bool Clockwise, int Rows, bool Stream>
__attribute__((target("avx2"))) void turnStripAvx2(const Pixel* const* rows, std::int32_t w, std::int32_t column,
                                                   Pixel* dest, std::ptrdiff_t stride)
{
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        if constexpr (Stream)
            if (x % 16 == 0 && x + 16 + PrefetchPixels <= w)
                for (int k = 0; k < Rows; ++k)
                    _mm_prefetch(reinterpret_cast<const char*>(rows[k] + x + PrefetchPixels), _MM_HINT_T0);
        __m256i lines[Rows / 8][8];
        for (int half = 0; half < Rows / 8; ++half)
            transpose8(rows + std::ptrdiff_t{8} * half, x, lines[half]);
        for (int j = 0; j < 8; ++j) {
            const std::ptrdiff_t row = Clockwise ? x + j : w - 1 - (x + j);
            auto* out = reinterpret_cast<__m256i*>(dest + row * stride + column);
            for (int half = 0; half < Rows / 8; ++half) {
                if constexpr (Stream)
                    _mm256_stream_si256(out + half, lines[half][j]);
                else
                    _mm256_storeu_si256(out + half, lines[half][j]);
            }
        }
    }
    for (; x < w; ++x) {
        Pixel* out = dest + (Clockwise ? x : w - 1 - x) * stride + column;
        for (int k = 0; k < Rows; ++k)
            out[k] = rows[k][x];
    }
}

// Sixteen rows of sixteen pixels, transposed: out[j] holds pixel x + j of rows[0] ..
// rows[15]. Lane a of a register takes four rows 4a .. 4a + 3; filling the lanes straight
// from memory leaves only the transposes inside the lanes to do, which halves the
// shuffles of a transpose done wholly in registers (the shuffle port, not memory, was
// what held the turn back).
__attribute__((target("avx512f"), always_inline)) inline void transpose16(const Pixel* const* rows, std::int32_t x,
                                                                          __m512i out[16])
{
    for (int b = 0; b < 4; ++b) {
        // y[m], lane a: pixels x + 4b .. x + 4b + 3 of row 4a + m.
        __m512i y[4];
        for (int m = 0; m < 4; ++m) {
            auto quad = [&](int a) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[4 * a + m] + x + std::ptrdiff_t{4} * b));
            };
            __m512i v = _mm512_castsi128_si512(quad(0));
            v = _mm512_mask_broadcast_i32x4(v, 0x00F0, quad(1));
            v = _mm512_mask_broadcast_i32x4(v, 0x0F00, quad(2));
            y[m] = _mm512_mask_broadcast_i32x4(v, 0xF000, quad(3));
        }
        // With every element kept the zero-masked forms compile to the plain unpacks; the
        // unmasked intrinsics draw a false "may be used uninitialized" from GCC 12.
        const __m512i t0 = _mm512_maskz_unpacklo_epi32(0xFFFF, y[0], y[1]);
        const __m512i t1 = _mm512_maskz_unpackhi_epi32(0xFFFF, y[0], y[1]);
        const __m512i t2 = _mm512_maskz_unpacklo_epi32(0xFFFF, y[2], y[3]);
        const __m512i t3 = _mm512_maskz_unpackhi_epi32(0xFFFF, y[2], y[3]);
        out[std::ptrdiff_t{4} * b] = _mm512_maskz_unpacklo_epi64(0xFF, t0, t2);
        out[4 * b + 1] = _mm512_maskz_unpackhi_epi64(0xFF, t0, t2);
        out[4 * b + 2] = _mm512_maskz_unpacklo_epi64(0xFF, t1, t3);
        out[4 * b + 3] = _mm512_maskz_unpackhi_epi64(0xFF, t1, t3);
    }
}

// Like turnStripAvx2, sixteen source columns at a time, for a result whose rows start
// their 64-byte lines alike and `column` on a line start: every store is one whole line,
// written past the cache. A 32-row strip writes 128 bytes to each result row it passes;
// with 64 bytes per row, one line per row, the memory writes took twice as long.
template <bool Clockwise, int Rows>
__attribute__((target("avx512f"))) void turnStripAvx512(const Pixel* const* rows, std::int32_t w, std::int32_t column,
                                                        Pixel* dest, std::ptrdiff_t stride)
{
    static_assert(Rows % 16 == 0);
    std::int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        if (x + 16 + PrefetchPixels <= w)
            for (int k = 0; k < Rows; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(rows[k] + x + PrefetchPixels), _MM_HINT_T0);
        __m512i lines[Rows / 16][16];
        for (int part = 0; part < Rows / 16; ++part)
            transpose16(rows + std::ptrdiff_t{16} * part, x, lines[part]);
        // The lines of one result row go out one after the other.
        for (int j = 0; j < 16; ++j) {
            const std::ptrdiff_t row = Clockwise ? x + j : w - 1 - (x + j);
            auto* out = reinterpret_cast<__m512i*>(dest + row * stride + column);
            for (int part = 0; part < Rows / 16; ++part)
                _mm512_stream_si512(out + part, lines[part][j]);
        }
    }
    for (; x < w; ++x) {
        Pixel* out = dest + (Clockwise ? x : w - 1 - x) * stride + column;
        for (int k = 0; k < Rows; ++k)
            out[k] = rows[k][x];
    }
}
#endif

template <bool Clockwise> std::unique_ptr<CustomBitmap> turned(const CustomBitmap& source)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    // Every pixel of the result is written below, so its block is not zero-filled first.
    auto result = source.newBlank(0, 0);
    detail::sizeForOverwrite(*result, h, w);
    // A source without columns but with rows has nowhere to put them: its rows are
    // walked, and the result has no row to receive them.
    if (w == 0 && h > 0)
        result->scanline(0);
    if (w == 0 || h == 0)
        return result;

    // Progress is told in source rows; a stop drops the unfinished result.
    auto tiles = [&](std::int32_t y0, std::int32_t y1) {
        for (std::int32_t ty = y0; ty < y1; ty += TileSize, progress::step(ty, h))
            for (std::int32_t tx = 0; tx < w; tx += TileSize)
                turnTile<Clockwise>(source, *result, tx, std::min(tx + TileSize, w), ty, std::min(ty + TileSize, y1));
    };
    std::int32_t done = 0;
#if RAMKOR_X86
    const simd::CpuFeatures cpu = simd::cpuFeatures();
    if (cpu.avx2 && w > 1) {
        Pixel* dest = result->scanline(0);
        const std::ptrdiff_t stride = result->scanline(1) - dest;
        // Source rows y .. y + n - 1 land at result columns starting here.
        auto firstColumn = [&](std::int32_t y, std::int32_t n) { return Clockwise ? h - n - y : y; };
        auto strip = [&]<int Rows, bool Stream>(std::int32_t y) {
            const Pixel* rows[Rows];
            for (int k = 0; k < Rows; ++k)
                rows[k] = source.scanline(Clockwise ? y + Rows - 1 - k : y + k);
            turnStripAvx2<Clockwise, Rows, Stream>(rows, w, firstColumn(y, Rows), dest, stride);
        };
        // Streaming pays off only for a result well beyond the cache, and needs every
        // result row to start its 64-byte lines at the same place.
        const bool stream = std::int64_t{w} * h * 4 > (std::int64_t{16} << 20) &&
                            (stride * static_cast<std::ptrdiff_t>(sizeof(Pixel))) % 64 == 0;
        if (stream) {
            // A few leading rows by tiles bring the strips' result columns onto a line start.
            std::int32_t lead = 0;
            while (lead < 16 && reinterpret_cast<std::uintptr_t>(dest + firstColumn(lead, 16)) % 64 != 0)
                ++lead;
            if (lead < 16 && lead + 16 <= h) {
                tiles(0, lead);
                done = lead;
                if (cpu.avx512) {
                    auto wideStrip = [&]<int Rows>(std::int32_t y) {
                        const Pixel* rows[Rows];
                        for (int k = 0; k < Rows; ++k)
                            rows[k] = source.scanline(Clockwise ? y + Rows - 1 - k : y + k);
                        turnStripAvx512<Clockwise, Rows>(rows, w, firstColumn(y, Rows), dest, stride);
                    };
                    for (; done + 32 <= h; done += 32) {
                        progress::step(done, h);
                        wideStrip.template operator()<32>(done);
                    }
                    if (done + 16 <= h) {
                        wideStrip.template operator()<16>(done);
                        done += 16;
                    }
                } else {
                    for (; done + 32 <= h; done += 32) {
                        progress::step(done, h);
                        strip.template operator()<32, true>(done);
                    }
                }
                for (; done + 16 <= h; done += 16) {
                    progress::step(done, h);
                    strip.template operator()<16, true>(done);
                }
                _mm_sfence();
            }
        }
        for (; done + 8 <= h; done += 8) {
            progress::step(done, h);
            strip.template operator()<8, false>(done);
        }
    }
#endif
    tiles(done, h);
    result->markPixelsChanged();
    return result;
}

} // namespace

// A turned picture is still the same photo: its metadata goes along.
std::unique_ptr<CustomBitmap> DefaultBitmap::rotatedClockwise() const
{
    auto result = turned<true>(*this);
    result->setMetadata(turnedMetadata(metadata(), true));
    return result;
}

std::unique_ptr<CustomBitmap> DefaultBitmap::rotatedCounterClockwise() const
{
    auto result = turned<false>(*this);
    result->setMetadata(turnedMetadata(metadata(), false));
    return result;
}

} // namespace ramkor
