// SPDX-License-Identifier: GPL-3.0-or-later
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

#if RAMKOR_X86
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
            acc[j] = _mm256_loadu_ps(t + i + std::ptrdiff_t{8} * j);
            inner[j] =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.inner.data() + i + std::ptrdiff_t{8} * j));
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
                w[j] = _mm256_loadu_ps(column + i + std::ptrdiff_t{8} * j);
            for (std::int32_t k = 0; k < innerRows; ++k)
                for (int j = 0; j < Lanes; ++j)
                    acc[j] = _mm256_add_ps(acc[j], w[j]);
        }
        for (int j = 0; j < Lanes; ++j)
            _mm256_storeu_ps(t + i + std::ptrdiff_t{8} * j, acc[j]);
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
                  std::vector<float>& totals, const simd::CpuFeatures& cpu)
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
#if RAMKOR_X86
    if (cpu.avx2)
        repeatedWeightsAvx2(cols, sy, bottomEdge, innerRows, totals.data());
    else
#endif
        repeatedWeights(cols, sy, bottomEdge, innerRows, totals.data());
    detail::addOnesRow(totals.data(), cols.inner.data(), innerRows, cols.spans.size(), cpu);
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

void summarise(const Columns& cols, const Sums* line, std::int32_t w, LineSummary& out, const simd::CpuFeatures& cpu)
{
    const std::size_t n = cols.spans.size();
    out.inner.resize(n);
    out.left.resize(n);
    out.right.resize(n);
#if RAMKOR_X86
    if (cpu.avx2) {
        summariseAvx2(cols, line, w, out);
        return;
    }
#else
    (void)cpu;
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
    // Read once: every row of one picture goes through the same code.
    const simd::CpuFeatures cpu = simd::cpuFeatures();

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
        detail::columnSums(&row, 1, line.data(), w, cpu);
        summarise(cols, line.data(), w, s, cpu);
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
            detail::columnSums(rowPointers.data(), innerRows, columnSums.data(), w, cpu,
                               bottomEdge ? source.scanline(sy.i1) : nullptr);
            summarise(cols, columnSums.data(), w, innerSummary, cpu);
            inner = &innerSummary;
        }
        const LineSummary& bottom = bottomEdge ? boundary(sy.i1, &top) : zeroSummary;
        weightTotals(cols, sy, bottomEdge, innerRows, totals, cpu);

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
        detail::weightedSums(terms, weights, 9, n, sums.data(), cpu);
        // Every partial sum is exact while the total stays below 2^53 times the finest bit
        // of any weight; the margin covers the rounding of the check itself.
        const float* limitWeights[] = {corner00.data(), corner01.data(), corner10.data(), corner11.data(),
                                       rowFinest.data()};
        detail::exactLimits(cols.finest.data(), limitWeights, n, limits.data(), cpu);
        detail::finishPixels(sums.data(), limits.data(), totals.data(), n, out, replay.data(), cpu);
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
            out[i] = detail::replaySum4(corners, runs, 5, acc, cpu) ? finish(acc[0], acc[1], acc[2], acc[3], totals[i])
                                                                    : averageInOrder(source, sx, sy);
        }
    }
    result->markPixelsChanged();
    return result;
}

} // namespace ramkor
