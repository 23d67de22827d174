// SPDX-License-Identifier: GPL-3.0-or-later
// Exact floating-point sums for shrinking: telling, from the sums of runs of equally
// weighted terms, the double that adding the terms one by one in a fixed order gives,
// and the single-precision weight totals that a long run of ones reaches. See
// smaller.cpp for why the shrinking regroups its sums.
#include "raster/resample/exact_sum_internal.h"
#include "raster/simd/cpu_features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#if RAMKOR_X86
#include <immintrin.h>
#endif

namespace ramkor::detail {

// Adding a run's terms to s one by one rounds only where a partial sum enters a binade
// whose unit is coarser than the bits s carries below the run's grain g. Write
// s = X + F, X the multiple of g below s: the run's terms are multiples of g, so while
// the unit u stays at most g / 2 every partial sum is X + (terms so far) + F with the
// first part an even multiple of u, and rounding it is rounding F alone. So the result
// is X + total + F, with F rounded once at each binade the partial sums pass through,
// whatever the single terms were. A term below 2^16 cannot jump over a binade above
// 2^16; below that F is too fine to need rounding unless it carries bits under 2^-36,
// and then the run's own terms are needed.
namespace {

// 2^k for -1022 <= k <= 1023.
double exactPowerOfTwo(int k)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(std::clamp(k, -1022, 1023) + 1023) << 52);
}

// e with 2^e <= v < 2^(e + 1), for a normal v > 0.
int binadeOf(double v)
{
    return static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7FF) - 1023;
}

// floor(v) for v >= 0: below 2^52, adding and taking away 2^52 rounds to a whole number.
double floorOf(double v)
{
    if (!(v < 4503599627370496.0))
        return v;
    const double rounded = (v + 4503599627370496.0) - 4503599627370496.0;
    return rounded > v ? rounded - 1.0 : rounded;
}

} // namespace

bool replaySum(double s, const TermRun* runs, int count, double& result)
{
    for (int i = 0; i < count; ++i) {
        const TermRun& run = runs[i];
        if (run.total == 0)
            continue; // a run of zeros leaves the sum as it is
        // Most runs end below the binade where s's or their own finest bits would be lost:
        // then nothing rounds. A rounded end would not fall below that binade either.
        const double end = s + run.total;
        if (end < exactPowerOfTwo(53 - std::max(detail::lowBitOf(s), run.lowBit))) {
            s = end;
            continue;
        }
        const double grain = exactPowerOfTwo(-run.lowBit);
        const double x = floorOf(s * exactPowerOfTwo(run.lowBit)) * grain;
        double f = s - x;
        const double q = x + run.total;
        if (!(q + grain <= exactPowerOfTwo(52 - run.lowBit)))
            return false;
        if (f != 0) {
            int e = std::max(s > 0 ? binadeOf(s) + 1 : std::numeric_limits<int>::min(), 53 - detail::lowBitOf(f));
            for (;; ++e) {
                const double binade = exactPowerOfTwo(e);
                if (binade > q && binade - q > f)
                    break; // no partial sum reaches this binade
                // f is below 2^e, so f + 2^e carries units of 2^(e - 52): the addition
                // rounds f to them, halves to even.
                const double rounded = (f + binade) - binade;
                if (rounded != f && e <= 16)
                    return false;
                f = rounded;
            }
        }
        s = q + f;
    }
    result = s;
    return true;
}

#if RAMKOR_X86
namespace {

// The value of each lane's finest bit; infinity for 0. Clearing the lowest set bit
// leaves a number of the same binade (or 0), so the difference is exact.
__attribute__((target("avx2"))) __m256d finestBits(__m256d v)
{
    const __m256i bits = _mm256_castpd_si256(v);
    const __m256i cleared = _mm256_and_si256(bits, _mm256_sub_epi64(bits, _mm256_set1_epi64x(1)));
    const __m256i significand = _mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFF));
    const __m256d powerOfTwo = _mm256_castsi256_pd(_mm256_cmpeq_epi64(significand, _mm256_setzero_si256()));
    __m256d finest = _mm256_blendv_pd(_mm256_sub_pd(v, _mm256_castsi256_pd(cleared)), v, powerOfTwo);
    return _mm256_blendv_pd(finest, _mm256_set1_pd(std::numeric_limits<double>::infinity()),
                            _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ));
}

// replaySum with the four channels in the lanes of one register; the same steps, each
// lane masked where its own path differs.
__attribute__((target("avx2"))) bool replaySum4Avx2(const double* start, const TermRun4* runs, int count,
                                                    double* result)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d two53 = _mm256_set1_pd(9007199254740992.0);
    const __m256d two52 = _mm256_set1_pd(4503599627370496.0);
    const __m256d two16 = _mm256_set1_pd(65536.0);
    const __m256d two = _mm256_set1_pd(2.0);
    __m256d s = _mm256_loadu_pd(start);
    __m256d failed = zero;
    for (int k = 0; k < count; ++k) {
        const __m256d total = _mm256_loadu_pd(runs[k].total);
        const __m256d counted = _mm256_cmp_pd(total, zero, _CMP_NEQ_OQ);
        if (_mm256_movemask_pd(counted) == 0)
            continue; // runs of zeros leave the sums as they are
        const __m256d grain = _mm256_set1_pd(runs[k].grain);
        const __m256d end = _mm256_add_pd(s, total);
        const __m256d plain = _mm256_cmp_pd(end, _mm256_mul_pd(two53, _mm256_min_pd(finestBits(s), grain)), _CMP_LT_OQ);
        const __m256d rounding = _mm256_andnot_pd(plain, counted);
        if (_mm256_movemask_pd(rounding) == 0) {
            s = _mm256_blendv_pd(s, end, counted);
            continue;
        }
        const __m256d x = _mm256_mul_pd(_mm256_floor_pd(_mm256_div_pd(s, grain)), grain);
        __m256d f = _mm256_sub_pd(s, x);
        const __m256d q = _mm256_add_pd(x, total);
        failed = _mm256_or_pd(
            failed, _mm256_andnot_pd(_mm256_cmp_pd(_mm256_add_pd(q, grain), _mm256_mul_pd(two52, grain), _CMP_LE_OQ),
                                     rounding));
        // The first binade a partial sum may enter: above s, and no finer than f's bits.
        const __m256d aboveS =
            _mm256_mul_pd(_mm256_and_pd(s, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000))), two);
        __m256d binade = _mm256_max_pd(aboveS, _mm256_mul_pd(two53, finestBits(f)));
        __m256d active = _mm256_and_pd(rounding, _mm256_cmp_pd(f, zero, _CMP_NEQ_OQ));
        while (_mm256_movemask_pd(active) != 0) {
            const __m256d passed = _mm256_and_pd(_mm256_cmp_pd(binade, q, _CMP_GT_OQ),
                                                 _mm256_cmp_pd(_mm256_sub_pd(binade, q), f, _CMP_GT_OQ));
            active = _mm256_andnot_pd(passed, active);
            const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(f, binade), binade);
            failed =
                _mm256_or_pd(failed, _mm256_and_pd(active, _mm256_and_pd(_mm256_cmp_pd(rounded, f, _CMP_NEQ_OQ),
                                                                         _mm256_cmp_pd(binade, two16, _CMP_LE_OQ))));
            f = _mm256_blendv_pd(f, rounded, active);
            binade = _mm256_mul_pd(binade, two);
        }
        s = _mm256_blendv_pd(_mm256_blendv_pd(s, end, counted), _mm256_add_pd(q, f), rounding);
    }
    _mm256_storeu_pd(result, s);
    return _mm256_movemask_pd(failed) == 0;
}

__attribute__((target("avx2"))) __m256 finestBits(__m256 w)
{
    const __m256i bits = _mm256_castps_si256(w);
    const __m256i cleared = _mm256_and_si256(bits, _mm256_sub_epi32(bits, _mm256_set1_epi32(1)));
    const __m256i significand = _mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF));
    const __m256 powerOfTwo = _mm256_castsi256_ps(_mm256_cmpeq_epi32(significand, _mm256_setzero_si256()));
    const __m256 finest = _mm256_blendv_ps(_mm256_sub_ps(w, _mm256_castsi256_ps(cleared)), w, powerOfTwo);
    return _mm256_blendv_ps(finest, _mm256_set1_ps(std::numeric_limits<float>::infinity()),
                            _mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_EQ_OQ));
}

__attribute__((target("avx2"))) std::size_t exactLimitsAvx2(const float* base, const float* const* weights,
                                                            std::size_t n, double* limits)
{
    const __m256d scale = _mm256_set1_pd(9007199254740992.0);
    const __m256d margin = _mm256_set1_pd(0.999);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 finest = _mm256_loadu_ps(base + i);
        for (int k = 0; k < 5; ++k)
            finest = _mm256_min_ps(finest, finestBits(_mm256_loadu_ps(weights[k] + i)));
        const __m256d low = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(finest)), scale);
        const __m256d high = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(finest, 1)), scale);
        _mm256_storeu_pd(limits + i, _mm256_mul_pd(margin, low));
        _mm256_storeu_pd(limits + i + 4, _mm256_mul_pd(margin, high));
    }
    return i;
}

} // namespace
#endif

float finestBit(float w)
{
    if (w == 0)
        return std::numeric_limits<float>::infinity();
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(w);
    if ((bits & 0x7FFFFF) == 0)
        return w;
    return w - std::bit_cast<float>(bits & (bits - 1));
}

void exactLimits(const float* base, const float* const* weights, std::size_t n, double* limits,
                 const simd::CpuFeatures& cpu)
{
    std::size_t i = 0;
#if RAMKOR_X86
    if (cpu.avx2)
        i = exactLimitsAvx2(base, weights, n, limits);
#else
    (void)cpu;
#endif
    for (; i < n; ++i) {
        float finest = base[i];
        for (int k = 0; k < 5; ++k)
            finest = std::min(finest, finestBit(weights[k][i]));
        limits[i] = 0.999 * (9007199254740992.0 * static_cast<double>(finest));
    }
}

bool replaySum4(const double* start, const TermRun4* runs, int count, double* result, const simd::CpuFeatures& cpu)
{
#if RAMKOR_X86
    if (cpu.avx2)
        return replaySum4Avx2(start, runs, count, result);
#else
    (void)cpu;
#endif
    std::array<TermRun, 8> single;
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < count; ++k)
            single[static_cast<std::size_t>(k)] = {runs[k].total[c], lowBitOf(runs[k].grain)};
        if (!replaySum(start[c], single.data(), count, result[c]))
            return false;
    }
    return true;
}

int lowBitOf(double v)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent != 0)
        significand |= std::uint64_t{1} << 52;
    if (significand == 0)
        return std::numeric_limits<int>::min();
    return 1075 - std::max(exponent, 1) - std::countr_zero(significand);
}

float addOnes(float total, std::int64_t count)
{
    if (count > 0 && total < 1.0f) {
        total += 1.0f;
        --count;
    }
    if (count > 0 && total >= 1.0f && static_cast<double>(total) + static_cast<double>(count) < 4194304.0) {
        // Split total into its whole part and its fraction f: the whole part and the ones
        // add exactly, and f is rounded to a float's unit at each binade the sum enters
        // (adding and taking away 2^52 units rounds to that unit, halves to even).
        const std::uint32_t exponent = std::bit_cast<std::uint32_t>(total) >> 23; // biased
        const double whole = floorOf(static_cast<double>(total));
        double f = static_cast<double>(total) - whole;
        const double sum = whole + static_cast<double>(count);
        for (std::uint32_t e = exponent + 1; f != 0; ++e) {
            const double binade = std::bit_cast<double>(static_cast<std::uint64_t>(e - 127 + 1023) << 52);
            if (binade > sum + f)
                break;
            const double magic = std::bit_cast<double>(static_cast<std::uint64_t>(e - 127 + 29 + 1023) << 52);
            f = (f + magic) - magic;
        }
        return static_cast<float>(sum + f);
    }
    while (count > 0) {
        const float next = total + 1.0f;
        --count;
        if (next == total)
            break; // 1 is below half an ulp from here on: nothing changes any more
        total = next;
    }
    return total;
}

namespace {

#if RAMKOR_X86
// addOnes four columns at a time. The lanes run the binade steps together; a lane whose
// sum has left the fast range is done one by one afterwards.
__attribute__((target("avx2"))) std::size_t addOnesAvx2(float* totals, const std::int32_t* inner, std::int32_t rows,
                                                        std::size_t n)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d rowCount = _mm256_set1_pd(static_cast<double>(rows));
    const __m128 one = _mm_set1_ps(1.0f);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 t = _mm_loadu_ps(totals + i);
        const __m128i innerCount = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inner + i));
        __m256d count = _mm256_mul_pd(_mm256_cvtepi32_pd(innerCount), rowCount);
        // The first 1 lifts a total below 1 to at least 1, rounded as a float.
        const __m128i counted = rows > 0 ? _mm_cmpgt_epi32(innerCount, _mm_setzero_si128()) : _mm_setzero_si128();
        const __m128 below = _mm_and_ps(_mm_cmplt_ps(t, one), _mm_castsi128_ps(counted));
        t = _mm_blendv_ps(t, _mm_add_ps(t, one), below);
        count = _mm256_sub_pd(count, _mm256_cvtepi32_pd(_mm_and_si128(_mm_castps_si128(below), _mm_set1_epi32(1))));
        const __m256d total = _mm256_cvtps_pd(t);
        if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_add_pd(total, count), _mm256_set1_pd(4194304.0), _CMP_GE_OQ))) {
            for (int k = 0; k < 4; ++k)
                totals[i + k] = addOnes(totals[i + k], std::int64_t{inner[i + k]} * rows);
            continue;
        }
        const __m256d whole = _mm256_floor_pd(total);
        __m256d f = _mm256_sub_pd(total, whole);
        const __m256d sum = _mm256_add_pd(whole, count);
        // 2^(e + 1) and 2^(e + 30) for the total's binade 2^e, built from its exponent bits.
        const __m256i exponent = _mm256_cvtepi32_epi64(_mm_srli_epi32(_mm_castps_si128(t), 23));
        __m256d binade =
            _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(exponent, _mm256_set1_epi64x(897)), 52));
        __m256d magic = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(exponent, _mm256_set1_epi64x(926)), 52));
        const __m256d two = _mm256_set1_pd(2.0);
        for (;;) {
            const __m256d active = _mm256_and_pd(_mm256_cmp_pd(f, zero, _CMP_NEQ_OQ),
                                                 _mm256_cmp_pd(binade, _mm256_add_pd(sum, f), _CMP_LE_OQ));
            if (_mm256_movemask_pd(active) == 0)
                break;
            f = _mm256_blendv_pd(f, _mm256_sub_pd(_mm256_add_pd(f, magic), magic), active);
            binade = _mm256_mul_pd(binade, two);
            magic = _mm256_mul_pd(magic, two);
        }
        _mm_storeu_ps(totals + i, _mm256_cvtpd_ps(_mm256_add_pd(sum, f)));
    }
    return i;
}
#endif

} // namespace

void addOnesRow(float* totals, const std::int32_t* inner, std::int32_t rows, std::size_t n,
                const simd::CpuFeatures& cpu)
{
    std::size_t i = 0;
#if RAMKOR_X86
    if (cpu.avx2)
        i = addOnesAvx2(totals, inner, rows, n);
#else
    (void)cpu;
#endif
    for (; i < n; ++i)
        totals[i] = addOnes(totals[i], std::int64_t{inner[i]} * rows);
}

} // namespace ramkor::detail
