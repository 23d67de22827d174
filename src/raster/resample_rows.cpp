// The per-row integer work of shrinking: premultiplying source rows and summing them
// column by column, in plain code and with AVX2.
#include "resample_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#define RAMKOR_X86 1
#include <immintrin.h>
#endif

namespace ramkor::detail {

namespace {

inline Sums premultiplied(Pixel p)
{
    const std::uint32_t a = p.alpha;
    return Sums{{p.blue * a, p.green * a, p.red * a, a}};
}

void premultiplyPlain(const Pixel* first, const Pixel* second, Sums* out, std::int32_t from, std::int32_t width,
                      bool add)
{
    for (std::int32_t x = from; x < width; ++x) {
        Sums s = premultiplied(first[x]);
        if (second) {
            const Sums t = premultiplied(second[x]);
            for (int c = 0; c < 4; ++c)
                s.v[c] += t.v[c];
        }
        if (add)
            for (int c = 0; c < 4; ++c)
                out[x].v[c] += s.v[c];
        else
            out[x] = s;
    }
}

#if RAMKOR_X86
// Four pixels of each row per step. The two rows' bytes are interleaved and widened to
// 16 bits, so that one multiply-add per pixel gives c1 x a1 + c2 x a2 for each colour and
// a1 + a2 for alpha (its multipliers are 1), straight into 32-bit lanes.
__attribute__((target("avx2"))) std::int32_t premultiplyAvx2(const Pixel* first, const Pixel* second, Sums* out,
                                                             std::int32_t width, bool add)
{
    const __m256i alphaOf =
        _mm256_setr_epi8(12, -128, 14, -128, 12, -128, 14, -128, 12, -128, 14, -128, -128, -128, -128, -128, 12, -128,
                         14, -128, 12, -128, 14, -128, 12, -128, 14, -128, -128, -128, -128, -128);
    const __m256i alphaOne = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1);
    const __m128i zero = _mm_setzero_si128();
    std::int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i b = second ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x)) : zero;
        const __m256i lo = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(a, b)); // pixels x, x + 1
        const __m256i hi = _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(a, b)); // pixels x + 2, x + 3
        __m256i sumLo = _mm256_madd_epi16(lo, _mm256_or_si256(_mm256_shuffle_epi8(lo, alphaOf), alphaOne));
        __m256i sumHi = _mm256_madd_epi16(hi, _mm256_or_si256(_mm256_shuffle_epi8(hi, alphaOf), alphaOne));
        auto* dest = reinterpret_cast<__m256i*>(out + x);
        if (add) {
            sumLo = _mm256_add_epi32(sumLo, _mm256_loadu_si256(dest));
            sumHi = _mm256_add_epi32(sumHi, _mm256_loadu_si256(dest + 1));
        }
        _mm256_storeu_si256(dest, sumLo);
        _mm256_storeu_si256(dest + 1, sumHi);
    }
    return x;
}
#endif

} // namespace

bool premultiplyHasAvx2()
{
#if RAMKOR_X86
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

void premultiplyRows(const Pixel* first, const Pixel* second, Sums* out, std::int32_t width, bool add, bool simd)
{
    std::int32_t done = 0;
#if RAMKOR_X86
    if (simd && premultiplyHasAvx2())
        done = premultiplyAvx2(first, second, out, width, add);
#else
    (void)simd;
#endif
    premultiplyPlain(first, second, out, done, width, add);
}

Sums sumRange(const Sums* line, std::int32_t from, std::int32_t to)
{
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (std::int32_t x = from; x < to; ++x)
        acc = _mm_add_epi32(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)));
    Sums s;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.v), acc);
    return s;
#else
    Sums s;
    for (std::int32_t x = from; x < to; ++x)
        for (int c = 0; c < 4; ++c)
            s.v[c] += line[x].v[c];
    return s;
#endif
}

} // namespace ramkor::detail
