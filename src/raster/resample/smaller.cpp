// Shrinking by area average.
//
// Each new pixel covers a span of source rows and one of source columns. The first and
// the last row (column) of a span count by the fraction the span covers of them, f0 and
// f1, held in single precision; a corner pixel counts by the single-precision product of
// its two fractions, the pixels in between by 1. Per new pixel the sums of
// channel x alpha x weight and of alpha x weight are kept in double precision and the
// sum of the weights in single precision, in a fixed order: the four corners, the top
// edge, the bottom edge, the left edge, the right edge, the interior row by row.
//
// Adding the terms one by one in that order is far too slow for a big picture, so the
// fast path regroups them, and stays bit-identical while doing so:
//  - channel x alpha is an integer below 2^16, so all the weight-1 terms of a new pixel
//    and all the terms that share an edge weight can be summed first as integers;
//  - every term is an integer times a weight, so all of them are multiples of 2^-M, M
//    being the lowest bit that any weight involved has set. While the exact total stays
//    below 2^(53 - M), every partial sum in any order is a double without rounding, so
//    the regrouped sum equals the sum in the fixed order;
//  - past that bound the fixed order does round, but only where a partial sum enters a
//    new binade, and in a way that the sums of the runs of equally weighted terms
//    decide (replaySum). The rare new pixels where even that cannot be told are summed
//    again term by term in the fixed order.
//  - the single-precision weight total depends only on the geometry; it is replayed in
//    its own order for a whole row of new pixels at once, and the long run of weight-1
//    additions is jumped over binade by binade, inside which adding 1 is exact.
//
// Source rows are walked once each: the rows inside a new row's span are premultiplied
// (channel x alpha) and summed column by column into 32-bit integers, 32 columns at a
// time down all the rows with AVX-512 (sixteen with AVX2) where the processor has it; the
// first and the last row of a span are kept apart, summarised per new column, and shared
// with the neighbouring new row. The replay of rounded sums runs a pixel's four channels
// side by side in one register.
#include "raster/resample/resample.h"
#include "raster/resample/resample_internal.h"

#include "raster/core/errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define RAMKOR_X86 1
#include <immintrin.h>
#endif

namespace ramkor {

namespace detail {

SmallerSpan smallerSpan(double a, double b)
{
    const double ia = std::trunc(a);
    const double ib = std::trunc(b);
    SmallerSpan s;
    s.i0 = static_cast<std::int32_t>(ia);
    if (ib == ia || b == ia + 1.0) {
        s.i1 = s.i0;
        s.f0 = 1.0f;
        s.f1 = 0.0f;
    } else {
        s.i1 = static_cast<std::int32_t>(ib);
        s.f0 = static_cast<float>(1.0 - (a - ia));
        s.f1 = static_cast<float>(b - ib);
    }
    return s;
}

std::vector<SmallerSpan> smallerSpans(std::int32_t size, std::int32_t count)
{
    const double ratio = static_cast<double>(size) / static_cast<double>(count);
    std::vector<SmallerSpan> spans(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        spans[static_cast<std::size_t>(i)] = smallerSpan(i * ratio, (i + 1) * ratio);
    return spans;
}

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

void exactLimits(const float* base, const float* const* weights, std::size_t n, double* limits, int level)
{
    std::size_t i = 0;
#if RAMKOR_X86
    if (std::min(level, processorVectorLevel()) >= 1)
        i = exactLimitsAvx2(base, weights, n, limits);
#else
    (void)level;
#endif
    for (; i < n; ++i) {
        float finest = base[i];
        for (int k = 0; k < 5; ++k)
            finest = std::min(finest, finestBit(weights[k][i]));
        limits[i] = 0.999 * (9007199254740992.0 * static_cast<double>(finest));
    }
}

bool replaySum4(const double* start, const TermRun4* runs, int count, double* result, int level)
{
#if RAMKOR_X86
    if (std::min(level, processorVectorLevel()) >= 1)
        return replaySum4Avx2(start, runs, count, result);
#else
    (void)level;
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

namespace {
int g_levelCap = 2;
}

int setResampleLevel(int cap)
{
    const int before = g_levelCap;
    g_levelCap = cap;
    return before;
}

int resampleLevel()
{
    return std::min(g_levelCap, processorVectorLevel());
}

} // namespace detail

namespace {

using detail::SmallerSpan;
using detail::Sums;

Pixel finish(double blue, double green, double red, double alpha, float weightTotal)
{
    return detail::finishPixel(blue, green, red, alpha, weightTotal);
}

// One new pixel, every term added one by one in the fixed order.
Pixel averageInOrder(const CustomBitmap& source, const SmallerSpan& sx, const SmallerSpan& sy)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    double blue = 0, green = 0, red = 0, alpha = 0;
    float total = 0;
    auto add = [&](Pixel p, float weight) {
        const double wd = weight;
        blue += static_cast<double>(p.blue * p.alpha) * wd;
        green += static_cast<double>(p.green * p.alpha) * wd;
        red += static_cast<double>(p.red * p.alpha) * wd;
        alpha += static_cast<double>(p.alpha) * wd;
        total += weight;
    };
    add(source.getPixel(sx.i0, sy.i0), sy.f0 * sx.f0);
    add(source.getPixel(sx.i1, sy.i0), sy.f0 * sx.f1);
    add(source.getPixel(sx.i0, sy.i1), sy.f1 * sx.f0);
    add(source.getPixel(sx.i1, sy.i1), sy.f1 * sx.f1);
    const Pixel* top = source.scanline(sy.i0);
    for (std::int32_t x = sx.i0 + 1; x < sx.i1; ++x)
        add(top[x], sy.f0);
    if (sy.f1 != 0 && sy.i1 < h) {
        const Pixel* bottom = source.scanline(sy.i1);
        for (std::int32_t x = sx.i0 + 1; x < sx.i1; ++x)
            add(bottom[x], sy.f1);
    }
    for (std::int32_t y = sy.i0 + 1; y < sy.i1; ++y)
        add(source.scanline(y)[sx.i0], sx.f0);
    if (sx.f1 != 0 && sx.i1 < w)
        for (std::int32_t y = sy.i0 + 1; y < sy.i1; ++y)
            add(source.scanline(y)[sx.i1], sx.f1);
    for (std::int32_t y = sy.i0 + 1; y < sy.i1; ++y) {
        const Pixel* row = source.scanline(y);
        for (std::int32_t x = sx.i0 + 1; x < sx.i1; ++x)
            add(row[x], 1.0f);
    }
    return finish(blue, green, red, alpha, total);
}

} // namespace

float detail::addOnes(float total, std::int64_t count)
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
        const double whole = detail::floorOf(static_cast<double>(total));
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
                totals[i + k] = detail::addOnes(totals[i + k], std::int64_t{inner[i + k]} * rows);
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

void detail::addOnesRow(float* totals, const std::int32_t* inner, std::int32_t rows, std::size_t n, int level)
{
    std::size_t i = 0;
#if RAMKOR_X86
    if (std::min(level, processorVectorLevel()) >= 1)
        i = addOnesAvx2(totals, inner, rows, n);
#else
    (void)level;
#endif
    for (; i < n; ++i)
        totals[i] = addOnes(totals[i], std::int64_t{inner[i]} * rows);
}

namespace {

constexpr std::size_t ColumnGroup = 32;

// Column geometry of the new picture, precomputed once.
struct Columns {
    std::vector<SmallerSpan> spans;
    // The rest is padded to whole groups of ColumnGroup columns with columns that add nothing.
    std::vector<std::int32_t> inner; // columns strictly between i0 and i1
    std::vector<float> f0;
    std::vector<float> f1;
    std::vector<float> rightWeight; // f1 where the right edge counts, else 0
    std::vector<float> finest;      // the finer of f0's and f1's finest bits
    std::int32_t maxInner = 0;
};

Columns columnGeometry(std::int32_t w, std::int32_t newW)
{
    Columns c;
    c.spans = detail::smallerSpans(w, newW);
    for (const SmallerSpan& s : c.spans) {
        const std::int32_t inner = std::max(0, s.i1 - s.i0 - 1);
        c.inner.push_back(inner);
        c.maxInner = std::max(c.maxInner, inner);
        c.f0.push_back(s.f0);
        c.f1.push_back(s.f1);
        c.rightWeight.push_back(s.f1 != 0 && s.i1 < w ? s.f1 : 0.0f);
        c.finest.push_back(std::min(detail::finestBit(s.f0), detail::finestBit(s.f1)));
    }
    const std::size_t padded = (c.spans.size() + ColumnGroup - 1) / ColumnGroup * ColumnGroup;
    c.inner.resize(padded, 0);
    c.f0.resize(padded, 0.0f);
    c.f1.resize(padded, 0.0f);
    c.rightWeight.resize(padded, 0.0f);
    return c;
}

// The repeated additions of the edge weights to the weight totals t, in the fixed order:
// the top edge, the bottom edge, the left edge, the right edge. Adding 0 leaves a
// positive total unchanged, so the per-column counts of the top and bottom edges become
// masks. A whole row of columns per step, so that the additions of different columns do
// not wait on each other.
void repeatedWeights(const Columns& cols, const SmallerSpan& sy, bool bottomEdge, std::int32_t innerRows, float* t)
{
    const std::size_t n = cols.inner.size();
    const std::int32_t* inner = cols.inner.data();
    auto addWhereInner = [&](float weight) {
        for (std::int32_t k = 0; k < cols.maxInner; ++k)
            for (std::size_t i = 0; i < n; ++i)
                t[i] += inner[i] > k ? weight : 0.0f;
    };
    addWhereInner(sy.f0);
    if (bottomEdge)
        addWhereInner(sy.f1);
    for (const float* column : {cols.f0.data(), cols.rightWeight.data()})
        for (std::int32_t k = 0; k < innerRows; ++k)
            for (std::size_t i = 0; i < n; ++i)
                t[i] += column[i];
}

#if RAMKOR_X86
// The same, 32 columns in four independent registers at a time.
__attribute__((target("avx2"))) void repeatedWeightsAvx2(const Columns& cols, const SmallerSpan& sy, bool bottomEdge,
                                                         std::int32_t innerRows, float* t)
{
    constexpr int Lanes = ColumnGroup / 8;
    const std::size_t n = cols.inner.size();
    for (std::size_t i = 0; i < n; i += ColumnGroup) {
        __m256 acc[Lanes];
        __m256i inner[Lanes];
        for (int j = 0; j < Lanes; ++j) {
            acc[j] = _mm256_loadu_ps(t + i + 8 * j);
            inner[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.inner.data() + i + 8 * j));
        }
        for (const float weight : {sy.f0, bottomEdge ? sy.f1 : 0.0f}) {
            if (weight == 0)
                continue; // adds nothing
            const __m256 w = _mm256_set1_ps(weight);
            for (std::int32_t k = 0; k < cols.maxInner; ++k) {
                const __m256i kk = _mm256_set1_epi32(k);
                for (int j = 0; j < Lanes; ++j)
                    acc[j] =
                        _mm256_add_ps(acc[j], _mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(inner[j], kk)), w));
            }
        }
        for (const float* column : {cols.f0.data(), cols.rightWeight.data()}) {
            __m256 w[Lanes];
            for (int j = 0; j < Lanes; ++j)
                w[j] = _mm256_loadu_ps(column + i + 8 * j);
            for (std::int32_t k = 0; k < innerRows; ++k)
                for (int j = 0; j < Lanes; ++j)
                    acc[j] = _mm256_add_ps(acc[j], w[j]);
        }
        for (int j = 0; j < Lanes; ++j)
            _mm256_storeu_ps(t + i + 8 * j, acc[j]);
    }
}
#else
void repeatedWeightsAvx2(const Columns& cols, const SmallerSpan& sy, bool bottomEdge, std::int32_t innerRows, float* t)
{
    repeatedWeights(cols, sy, bottomEdge, innerRows, t);
}
#endif

// The single-precision weight totals of one row of new pixels, in the fixed order.
void weightTotals(const Columns& cols, const SmallerSpan& sy, bool bottomEdge, std::int32_t innerRows,
                  std::vector<float>& totals, int level)
{
    const std::size_t n = cols.inner.size();
    totals.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        float t = 0;
        t += sy.f0 * cols.f0[i];
        t += sy.f0 * cols.f1[i];
        t += sy.f1 * cols.f0[i];
        t += sy.f1 * cols.f1[i];
        totals[i] = t;
    }
    if (level >= 1)
        repeatedWeightsAvx2(cols, sy, bottomEdge, innerRows, totals.data());
    else
        repeatedWeights(cols, sy, bottomEdge, innerRows, totals.data());
    detail::addOnesRow(totals.data(), cols.inner.data(), innerRows, cols.spans.size(), level);
}

// Per new column: the inner sum, the left and the right column of a premultiplied line.
struct LineSummary {
    std::vector<Sums> inner, left, right;
    std::int32_t row = -1; // which source row a boundary summary holds
};

// The sum of line[from] .. line[to - 1]; zero when to <= from.
inline Sums sumRange(const Sums* line, std::int32_t from, std::int32_t to)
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

#if RAMKOR_X86
// sumRange two columns per addition.
__attribute__((target("avx2"))) void summariseAvx2(const Columns& cols, const Sums* line, std::int32_t w,
                                                   LineSummary& out)
{
    const std::size_t n = cols.spans.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SmallerSpan& sx = cols.spans[i];
        std::int32_t x = sx.i0 + 1;
        __m256i pairs = _mm256_setzero_si256();
        for (; x + 2 <= sx.i1; x += 2)
            pairs = _mm256_add_epi32(pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x)));
        __m128i acc = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
        if (x < sx.i1)
            acc = _mm_add_epi32(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.inner[i].v), acc);
        out.left[i] = line[sx.i0];
        out.right[i] = sx.i1 < w ? line[sx.i1] : Sums{};
    }
}
#endif

void summarise(const Columns& cols, const Sums* line, std::int32_t w, LineSummary& out, int level)
{
    const std::size_t n = cols.spans.size();
    out.inner.resize(n);
    out.left.resize(n);
    out.right.resize(n);
#if RAMKOR_X86
    if (level >= 1) {
        summariseAvx2(cols, line, w, out);
        return;
    }
#else
    (void)level;
#endif
    for (std::size_t i = 0; i < n; ++i) {
        const SmallerSpan& sx = cols.spans[i];
        out.inner[i] = sumRange(line, sx.i0 + 1, sx.i1);
        out.left[i] = line[sx.i0];
        out.right[i] = sx.i1 < w ? line[sx.i1] : Sums{};
    }
}

} // namespace

std::unique_ptr<CustomBitmap> fineResampleSmaller(const CustomBitmap& source, std::int32_t width, std::int32_t height)
{
    return fineResampleSmaller(source, width, height, {});
}

std::unique_ptr<CustomBitmap> fineResampleSmaller(const CustomBitmap& source, std::int32_t width, std::int32_t height,
                                                  const std::function<void(std::int32_t)>& awaitRows)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    if (width > w || height > h)
        throw RangeError("FineResampleSmaller: New dimensions must be smaller or equal (" + std::to_string(w) + "x" +
                         std::to_string(h) + "->" + std::to_string(width) + "x" + std::to_string(height) + ")");
    if (width <= 0 || height <= 0 || w == 0 || h == 0)
        return source.newBlank(width, height);
    // Every new pixel is written below, so the block is not zero-filled first.
    auto result = source.newBlank(0, 0);
    detail::sizeForOverwrite(*result, width, height);

    const Columns cols = columnGeometry(w, width);
    const std::vector<SmallerSpan> rows = detail::smallerSpans(h, height);
    const int level = detail::resampleLevel();

    std::vector<Sums> line(static_cast<std::size_t>(w));
    std::vector<Sums> columnSums(static_cast<std::size_t>(w));
    std::vector<const Pixel*> rowPointers;
    const std::size_t n = cols.spans.size();
    std::vector<float> ones(n, 1.0f), rowF0(n), rowF1(n), rowFinest(n), corner00(n), corner01(n), corner10(n),
        corner11(n);
    std::vector<double> sums(4 * n), limits(n);
    std::vector<std::uint8_t> replay(n);
    LineSummary slots[2], innerSummary, zeroSummary;
    zeroSummary.inner.assign(cols.spans.size(), Sums{});
    zeroSummary.left = zeroSummary.right = zeroSummary.inner;
    std::vector<float> totals(cols.spans.size());

    // The last row of one span is usually the first of the next, so the summaries of the
    // two latest boundary rows are kept; `keep` is the one that must not be replaced.
    auto boundary = [&](std::int32_t y, const LineSummary* keep) -> const LineSummary& {
        for (LineSummary& s : slots)
            if (s.row == y)
                return s;
        LineSummary& s = keep == &slots[0] ? slots[1] : slots[0];
        const Pixel* row = source.scanline(y);
        detail::columnSums(&row, 1, line.data(), w, level);
        summarise(cols, line.data(), w, s, level);
        s.row = y;
        return s;
    };

    for (std::int32_t ny = 0; ny < height; ++ny) {
        const SmallerSpan& sy = rows[static_cast<std::size_t>(ny)];
        const std::int32_t innerRows = std::max(0, sy.i1 - sy.i0 - 1);
        const bool bottomEdge = sy.f1 != 0 && sy.i1 < h;
        Pixel* out = result->scanline(ny);
        // The span's rows, down to the bottom edge row that is read (or fetched) with them.
        if (awaitRows)
            awaitRows(std::min(h, sy.i1 + 1));

        // 32-bit integer sums hold as long as the largest footprint's sum fits, and an
        // edge's sum times its weight stays an exact double while it is below 2^29.
        const bool fast = std::int64_t{cols.maxInner + 2} * (innerRows + 2) * 65025 < (std::int64_t{1} << 31) &&
                          std::int64_t{std::max(cols.maxInner, innerRows)} * 65025 < (std::int64_t{1} << 29);
        if (!fast) {
            for (std::size_t i = 0; i < cols.spans.size(); ++i)
                out[i] = averageInOrder(source, cols.spans[i], sy);
            continue;
        }

        const LineSummary& top = boundary(sy.i0, nullptr);
        const LineSummary* inner = &zeroSummary;
        if (innerRows > 0) {
            rowPointers.clear();
            for (std::int32_t y = sy.i0 + 1; y < sy.i1; ++y)
                rowPointers.push_back(source.scanline(y));
            // The bottom row is read next; fetching it among the inner rows overlaps the waits.
            detail::columnSums(rowPointers.data(), innerRows, columnSums.data(), w, level,
                               bottomEdge ? source.scanline(sy.i1) : nullptr);
            summarise(cols, columnSums.data(), w, innerSummary, level);
            inner = &innerSummary;
        }
        const LineSummary& bottom = bottomEdge ? boundary(sy.i1, &top) : zeroSummary;
        weightTotals(cols, sy, bottomEdge, innerRows, totals, level);

        std::fill(rowF0.begin(), rowF0.end(), sy.f0);
        std::fill(rowF1.begin(), rowF1.end(), sy.f1);
        std::fill(rowFinest.begin(), rowFinest.end(), std::min(detail::finestBit(sy.f0), detail::finestBit(sy.f1)));
        for (std::size_t i = 0; i < n; ++i) {
            corner00[i] = sy.f0 * cols.f0[i];
            corner01[i] = sy.f0 * cols.f1[i];
            corner10[i] = sy.f1 * cols.f0[i];
            corner11[i] = sy.f1 * cols.f1[i];
        }
        const Sums* terms[] = {inner->inner.data(), top.inner.data(),    bottom.inner.data(),
                               inner->left.data(),  inner->right.data(), top.left.data(),
                               top.right.data(),    bottom.left.data(),  bottom.right.data()};
        const float* weights[] = {
            ones.data(),     rowF0.data(),    rowF1.data(),    cols.f0.data(), cols.rightWeight.data(),
            corner00.data(), corner01.data(), corner10.data(), corner11.data()};
        detail::weightedSums(terms, weights, 9, n, sums.data(), level);
        // Every partial sum is exact while the total stays below 2^53 times the finest bit
        // of any weight; the margin covers the rounding of the check itself.
        const float* limitWeights[] = {corner00.data(), corner01.data(), corner10.data(), corner11.data(),
                                       rowFinest.data()};
        detail::exactLimits(cols.finest.data(), limitWeights, n, limits.data(), level);
        detail::finishPixels(sums.data(), limits.data(), totals.data(), n, out, replay.data(), level);
        const double grainF0 = detail::finestBit(sy.f0), grainF1 = detail::finestBit(sy.f1);
        for (std::size_t i = 0; i < n; ++i) {
            if (!replay[i])
                continue;
            // Too many bits for the regrouped sum: replay the fixed order from the corners
            // and the sums of each run that follows them.
            const SmallerSpan& sx = cols.spans[i];
            const double c00 = corner00[i], c01 = corner01[i], c10 = corner10[i], c11 = corner11[i];
            double corners[4];
            detail::TermRun4 runs[5];
            runs[0].grain = grainF0;
            runs[1].grain = grainF1;
            runs[2].grain = detail::finestBit(sx.f0);
            runs[3].grain = detail::finestBit(cols.rightWeight[i]);
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                sum += static_cast<double>(top.left[i].v[c]) * c00;
                sum += static_cast<double>(top.right[i].v[c]) * c01;
                sum += static_cast<double>(bottom.left[i].v[c]) * c10;
                sum += static_cast<double>(bottom.right[i].v[c]) * c11;
                corners[c] = sum;
                runs[0].total[c] = static_cast<double>(top.inner[i].v[c]) * static_cast<double>(sy.f0);
                runs[1].total[c] = static_cast<double>(bottom.inner[i].v[c]) * static_cast<double>(sy.f1);
                runs[2].total[c] = static_cast<double>(inner->left[i].v[c]) * static_cast<double>(sx.f0);
                runs[3].total[c] = static_cast<double>(inner->right[i].v[c]) * static_cast<double>(cols.rightWeight[i]);
                runs[4].total[c] = static_cast<double>(inner->inner[i].v[c]);
            }
            double acc[4];
            out[i] = detail::replaySum4(corners, runs, 5, acc, level)
                         ? finish(acc[0], acc[1], acc[2], acc[3], totals[i])
                         : averageInOrder(source, sx, sy);
        }
    }
    result->markPixelsChanged();
    return result;
}

} // namespace ramkor
