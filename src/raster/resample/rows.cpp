// SPDX-License-Identifier: GPL-3.0-or-later
// The per-row integer work of shrinking: premultiplying source rows and summing them
// column by column, in plain code and with AVX2.
#include "raster/resample/resample_internal.h"

#include <algorithm>

#if RAMKOR_X86
#include <immintrin.h>
#endif

namespace ramkor::detail {

namespace {

inline Sums premultiplied(Pixel p)
{
    const std::uint32_t a = p.alpha;
    return Sums{{p.blue * a, p.green * a, p.red * a, a}};
}

void columnSumsPlain(const Pixel* const* rows, int count, Sums* out, std::int32_t from, std::int32_t width)
{
    for (std::int32_t x = from; x < width; ++x) {
        Sums s;
        for (int r = 0; r < count; ++r) {
            const Sums t = premultiplied(rows[r][x]);
            for (int c = 0; c < 4; ++c)
                s.v[c] += t.v[c];
        }
        out[x] = s;
    }
}

#if RAMKOR_X86
// Sixteen columns per step, summed down all the rows in registers, one cache line of
// each row at a time. Two rows go together: their pixels are interleaved into 16-bit
// pairs (blue of the first row, blue of the second), likewise green, red and alpha, so
// that one multiply-add of a channel pair with the alpha pair gives both rows' products
// summed in a 32-bit lane. A last odd row splits without shuffles into (blue, red) and
// (green, alpha) pairs, multiplied with (alpha, 0) or (0, alpha).
__attribute__((target("avx2"))) std::int32_t columnSumsAvx2(const Pixel* const* rows, int count, Sums* out,
                                                            std::int32_t from, std::int32_t width)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i ones = _mm256_set1_epi16(1);
    std::int32_t x = from;
    for (; x + 16 <= width; x += 16) {
        __m256i blue[2], green[2], red[2], alpha[2];
        for (int h = 0; h < 2; ++h)
            blue[h] = green[h] = red[h] = alpha[h] = _mm256_setzero_si256();
        int r = 0;
        for (; r + 2 <= count; r += 2) {
            for (int h = 0; h < 2; ++h) {
                const __m256i p =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + x + std::ptrdiff_t{8} * h));
                const __m256i q =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r + 1] + x + std::ptrdiff_t{8} * h));
                // (p.blue p.green | q.blue q.green) and (p.red p.alpha | q.red q.alpha) per lane.
                const __m256i blueGreen = _mm256_blend_epi16(p, _mm256_slli_epi32(q, 16), 0xAA);
                const __m256i redAlpha = _mm256_blend_epi16(_mm256_srli_epi32(p, 16), q, 0xAA);
                const __m256i a = _mm256_srli_epi16(redAlpha, 8);
                blue[h] = _mm256_add_epi32(blue[h], _mm256_madd_epi16(_mm256_and_si256(blueGreen, lowBytes), a));
                green[h] = _mm256_add_epi32(green[h], _mm256_madd_epi16(_mm256_srli_epi16(blueGreen, 8), a));
                red[h] = _mm256_add_epi32(red[h], _mm256_madd_epi16(_mm256_and_si256(redAlpha, lowBytes), a));
                alpha[h] = _mm256_add_epi32(alpha[h], _mm256_madd_epi16(a, ones));
            }
        }
        if (r < count) {
            for (int h = 0; h < 2; ++h) {
                const __m256i p =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + x + std::ptrdiff_t{8} * h));
                const __m256i blueRed = _mm256_and_si256(p, lowBytes);
                const __m256i greenAlpha = _mm256_srli_epi16(p, 8);
                const __m256i a = _mm256_srli_epi32(p, 24);
                blue[h] = _mm256_add_epi32(blue[h], _mm256_madd_epi16(blueRed, a));
                red[h] = _mm256_add_epi32(red[h], _mm256_madd_epi16(blueRed, _mm256_slli_epi32(a, 16)));
                green[h] = _mm256_add_epi32(green[h], _mm256_madd_epi16(greenAlpha, a));
                alpha[h] = _mm256_add_epi32(alpha[h], a);
            }
        }
        // Back to one (blue, green, red, alpha) group per column.
        for (int h = 0; h < 2; ++h) {
            const __m256i bg0 = _mm256_unpacklo_epi32(blue[h], green[h]); // b0 g0 b1 g1 | b4 g4 b5 g5
            const __m256i bg1 = _mm256_unpackhi_epi32(blue[h], green[h]); // b2 g2 b3 g3 | b6 g6 b7 g7
            const __m256i ra0 = _mm256_unpacklo_epi32(red[h], alpha[h]);
            const __m256i ra1 = _mm256_unpackhi_epi32(red[h], alpha[h]);
            const __m256i p04 = _mm256_unpacklo_epi64(bg0, ra0); // column 0 | column 4
            const __m256i p15 = _mm256_unpackhi_epi64(bg0, ra0);
            const __m256i p26 = _mm256_unpacklo_epi64(bg1, ra1);
            const __m256i p37 = _mm256_unpackhi_epi64(bg1, ra1);
            auto* dest = reinterpret_cast<__m256i*>(out + x + std::ptrdiff_t{8} * h);
            _mm256_storeu_si256(dest, _mm256_permute2x128_si256(p04, p15, 0x20));
            _mm256_storeu_si256(dest + 1, _mm256_permute2x128_si256(p26, p37, 0x20));
            _mm256_storeu_si256(dest + 2, _mm256_permute2x128_si256(p04, p15, 0x31));
            _mm256_storeu_si256(dest + 3, _mm256_permute2x128_si256(p26, p37, 0x31));
        }
    }
    return x;
}

// Thirty-two columns per step, in two registers of sixteen. One byte permute per channel
// makes the (first row, second row) pairs of that channel as 16-bit words, and one
// multiply-add with the alpha pairs sums both rows' products. The rows are many streams
// read side by side; fetching each a little ahead keeps more of them in flight than the
// hardware prefetcher does.
// (GCC 12's AVX-512 headers pass an undefined register as the unused merge source of
// unpacks, shuffles and conversions, which -Wmaybe-uninitialized reports; this and the
// next function.)
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int32_t
columnSumsAvx512(const Pixel* const* rows, int count, Sums* out, std::int32_t width, const Pixel* next)
{
    // Byte 4i of a pair register comes from pixel i of the first row, byte 4i + 2 from
    // pixel i of the second (indices 64 and up); the odd bytes are zeroed by the mask.
    alignas(64) std::uint8_t index[4][64];
    for (int channel = 0; channel < 4; ++channel)
        for (int i = 0; i < 16; ++i) {
            index[channel][static_cast<std::size_t>(4 * i)] = static_cast<std::uint8_t>(4 * i + channel);
            index[channel][4 * i + 1] = 0;
            index[channel][4 * i + 2] = static_cast<std::uint8_t>(64 + 4 * i + channel);
            index[channel][4 * i + 3] = 0;
        }
    const __m512i blueIndex = _mm512_load_si512(index[0]);
    const __m512i greenIndex = _mm512_load_si512(index[1]);
    const __m512i redIndex = _mm512_load_si512(index[2]);
    const __m512i alphaIndex = _mm512_load_si512(index[3]);
    const __mmask64 words = 0x5555555555555555ull;
    const __m512i ones = _mm512_set1_epi16(1);
    const __m512i zero = _mm512_setzero_si512();
    constexpr int Ahead = 512; // bytes
    std::int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m512i blue[2], green[2], red[2], alpha[2];
        for (int h = 0; h < 2; ++h)
            blue[h] = green[h] = red[h] = alpha[h] = zero;
        if (next) {
            // Into the second-level cache: the first would lose the rows being summed.
            const char* ahead = reinterpret_cast<const char*>(next + x);
            _mm_prefetch(ahead + Ahead, _MM_HINT_T1);
            _mm_prefetch(ahead + Ahead + 64, _MM_HINT_T1);
        }
        for (int r = 0; r < count; r += 2) {
            const bool pair = r + 1 < count;
            const char* first = reinterpret_cast<const char*>(rows[r] + x);
            _mm_prefetch(first + Ahead, _MM_HINT_T0);
            _mm_prefetch(first + Ahead + 64, _MM_HINT_T0);
            if (pair) {
                const char* second = reinterpret_cast<const char*>(rows[r + 1] + x);
                _mm_prefetch(second + Ahead, _MM_HINT_T0);
                _mm_prefetch(second + Ahead + 64, _MM_HINT_T0);
            }
            for (int h = 0; h < 2; ++h) {
                const __m512i p = _mm512_loadu_si512(rows[r] + x + std::ptrdiff_t{16} * h);
                const __m512i q = pair ? _mm512_loadu_si512(rows[r + 1] + x + std::ptrdiff_t{16} * h) : zero;
                const __m512i a = _mm512_maskz_permutex2var_epi8(words, p, alphaIndex, q);
                blue[h] = _mm512_add_epi32(
                    blue[h], _mm512_madd_epi16(_mm512_maskz_permutex2var_epi8(words, p, blueIndex, q), a));
                green[h] = _mm512_add_epi32(
                    green[h], _mm512_madd_epi16(_mm512_maskz_permutex2var_epi8(words, p, greenIndex, q), a));
                red[h] = _mm512_add_epi32(red[h],
                                          _mm512_madd_epi16(_mm512_maskz_permutex2var_epi8(words, p, redIndex, q), a));
                alpha[h] = _mm512_add_epi32(alpha[h], _mm512_madd_epi16(a, ones));
            }
        }
        // Back to one (blue, green, red, alpha) group per column.
        for (int h = 0; h < 2; ++h) {
            const __m512i bg0 = _mm512_unpacklo_epi32(blue[h], green[h]);
            const __m512i bg1 = _mm512_unpackhi_epi32(blue[h], green[h]);
            const __m512i ra0 = _mm512_unpacklo_epi32(red[h], alpha[h]);
            const __m512i ra1 = _mm512_unpackhi_epi32(red[h], alpha[h]);
            // Quarter k of c0 holds column 4k, of c1 column 4k + 1, and so on.
            const __m512i c0 = _mm512_unpacklo_epi64(bg0, ra0);
            const __m512i c1 = _mm512_unpackhi_epi64(bg0, ra0);
            const __m512i c2 = _mm512_unpacklo_epi64(bg1, ra1);
            const __m512i c3 = _mm512_unpackhi_epi64(bg1, ra1);
            const __m512i t0 = _mm512_shuffle_i32x4(c0, c1, 0x44); // columns 0 4 1 5
            const __m512i t1 = _mm512_shuffle_i32x4(c2, c3, 0x44); // 2 6 3 7
            const __m512i t2 = _mm512_shuffle_i32x4(c0, c1, 0xEE); // 8 12 9 13
            const __m512i t3 = _mm512_shuffle_i32x4(c2, c3, 0xEE); // 10 14 11 15
            auto* dest = reinterpret_cast<__m512i*>(out + x + std::ptrdiff_t{16} * h);
            _mm512_storeu_si512(dest, _mm512_shuffle_i32x4(t0, t1, 0x88));
            _mm512_storeu_si512(dest + 1, _mm512_shuffle_i32x4(t0, t1, 0xDD));
            _mm512_storeu_si512(dest + 2, _mm512_shuffle_i32x4(t2, t3, 0x88));
            _mm512_storeu_si512(dest + 3, _mm512_shuffle_i32x4(t2, t3, 0xDD));
        }
    }
    return x;
}

__attribute__((target("avx2"))) void weightedSumsAvx2(const Sums* const* terms, const float* const* weights, int count,
                                                      std::size_t n, double* out)
{
    for (std::size_t i = 0; i < n; ++i) {
        __m256d acc = _mm256_setzero_pd();
        for (int k = 0; k < count; ++k) {
            const __m256d v = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(terms[k] + i)));
            acc = _mm256_add_pd(acc, _mm256_mul_pd(v, _mm256_set1_pd(static_cast<double>(weights[k][i]))));
        }
        _mm256_storeu_pd(out + 4 * i, acc);
    }
}

// Two new pixels per register: their four sums side by side, each pair of weights spread
// over its pixel's half. The same products added in the same order as one at a time.
__attribute__((target("avx512f"))) std::size_t weightedSumsAvx512(const Sums* const* terms, const float* const* weights,
                                                                  int count, std::size_t n, double* out)
{
    const __m512i spread = _mm512_set_epi64(1, 1, 1, 1, 0, 0, 0, 0);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        __m512d acc = _mm512_setzero_pd();
        for (int k = 0; k < count; ++k) {
            const __m512d v = _mm512_cvtepi32_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms[k] + i)));
            const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights[k] + i)));
            const __m512d w = _mm512_permutexvar_pd(spread, _mm512_castpd256_pd512(_mm256_cvtps_pd(pair)));
            acc = _mm512_add_pd(acc, _mm512_mul_pd(v, w));
        }
        _mm512_storeu_pd(out + 4 * i, acc);
    }
    return i;
}
#pragma GCC diagnostic pop

__attribute__((target("avx2"))) void finishPixelsAvx2(const double* sums, const double* limits, const float* totals,
                                                      std::size_t n, Pixel* out, std::uint8_t* replay)
{
    const __m256d magic = _mm256_set1_pd(4503599627370496.0);
    const __m128i lowBytes =
        _mm_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    for (std::size_t i = 0; i < n; ++i) {
        const __m256d s = _mm256_loadu_pd(sums + 4 * i);
        replay[i] = _mm256_movemask_pd(_mm256_cmp_pd(s, _mm256_set1_pd(limits[i]), _CMP_GE_OQ)) != 0;
        if (replay[i])
            continue;
        if (sums[4 * i + 3] == 0) {
            out[i] = TransparentPixel;
            continue;
        }
        // (blue, green, red) / alpha and alpha / weight total, each rounded as one division.
        const __m256d divisor =
            _mm256_blend_pd(_mm256_permute4x64_pd(s, 0xFF), _mm256_set1_pd(static_cast<double>(totals[i])), 0x8);
        const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(_mm256_div_pd(s, divisor), magic), magic);
        const __m128i bytes = _mm_shuffle_epi8(_mm256_cvtpd_epi32(rounded), lowBytes);
        out[i] = pixelFromWord(static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)));
    }
}
#endif

} // namespace

Pixel finishPixel(double blue, double green, double red, double alpha, float weightTotal)
{
    if (alpha == 0)
        return TransparentPixel;
    // Adding and taking away 2^52 rounds a value below 2^51 to an integer, halves to
    // even; the low byte is what is stored.
    auto byte = [](double v) {
        const double rounded = (v + 4503599627370496.0) - 4503599627370496.0;
        return static_cast<std::uint8_t>(static_cast<std::int64_t>(rounded));
    };
    return Pixel{byte(blue / alpha), byte(green / alpha), byte(red / alpha),
                 byte(alpha / static_cast<double>(weightTotal))};
}

void finishPixels(const double* sums, const double* limits, const float* totals, std::size_t n, Pixel* out,
                  std::uint8_t* replay, const simd::CpuFeatures& cpu)
{
#if RAMKOR_X86
    if (cpu.avx2) {
        finishPixelsAvx2(sums, limits, totals, n, out, replay);
        return;
    }
#else
    (void)cpu;
#endif
    for (std::size_t i = 0; i < n; ++i) {
        const double* s = sums + 4 * i;
        replay[i] = s[0] >= limits[i] || s[1] >= limits[i] || s[2] >= limits[i] || s[3] >= limits[i];
        if (!replay[i])
            out[i] = finishPixel(s[0], s[1], s[2], s[3], totals[i]);
    }
}

void weightedSums(const Sums* const* terms, const float* const* weights, int count, std::size_t n, double* out,
                  const simd::CpuFeatures& cpu)
{
#if RAMKOR_X86
    if (cpu.avx512) {
        const std::size_t done = weightedSumsAvx512(terms, weights, count, n, out);
        if (done == n)
            return;
        const Sums* restTerms[16];
        const float* restWeights[16];
        for (int k = 0; k < count; ++k) {
            restTerms[k] = terms[k] + done;
            restWeights[k] = weights[k] + done;
        }
        weightedSumsAvx2(restTerms, restWeights, count, n - done, out + 4 * done);
        return;
    }
    if (cpu.avx2) {
        weightedSumsAvx2(terms, weights, count, n, out);
        return;
    }
#else
    (void)cpu;
#endif
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            double acc = 0;
            for (int k = 0; k < count; ++k)
                acc += static_cast<double>(terms[k][i].v[c]) * static_cast<double>(weights[k][i]);
            out[4 * i + c] = acc;
        }
}

void columnSums(const Pixel* const* rows, int count, Sums* out, std::int32_t width, const simd::CpuFeatures& cpu,
                const Pixel* next)
{
    std::int32_t done = 0;
#if RAMKOR_X86
    if (cpu.avx512vbmi)
        done = columnSumsAvx512(rows, count, out, width, next);
    if (cpu.avx2)
        done = columnSumsAvx2(rows, count, out, done, width);
#else
    (void)cpu;
    (void)next;
#endif
    columnSumsPlain(rows, count, out, done, width);
}

} // namespace ramkor::detail
