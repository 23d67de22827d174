// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of the shrinking code that its tests and benchmark reach directly. Functions
// that take `cpu` use at most the vector code it allows.
#pragma once

#include "raster/core/pixel.h"
#include "raster/resample/exact_sum_internal.h"
#include "raster/simd/cpu_features.h"

#include <cstdint>
#include <vector>

namespace ramkor::detail {

// Where one new row (or column) lies in the source: from index i0, counted by f0, to
// index i1, counted by f1; the indices between count fully. i1 may equal the source size
// when the span ends a hair past the last pixel.
struct SmallerSpan {
    std::int32_t i0 = 0;
    std::int32_t i1 = 0;
    float f0 = 1.0f;
    float f1 = 0.0f;
};

// The span from a to b, both in source pixels.
SmallerSpan smallerSpan(double a, double b);
// `count` equal spans over `size` source pixels.
std::vector<SmallerSpan> smallerSpans(std::int32_t size, std::int32_t count);

// Premultiplied sums of one source column: blue x alpha, green x alpha, red x alpha and
// alpha, in the order of a pixel's bytes.
struct Sums {
    std::uint32_t v[4] = {0, 0, 0, 0};
};

// out[x] = the sum over the `count` rows of the premultiplied pixel x of each row. The
// row `next`, when given, is fetched into the cache on the way, for the call after.
void columnSums(const Pixel* const* rows, int count, Sums* out, std::int32_t width, const simd::CpuFeatures& cpu,
                const Pixel* next = nullptr);
// out[4 i + c] = the sum over k of terms[k][i].v[c] x weights[k][i], for i < n, added
// in the order of k; at most 16 terms. Every sum below 2^31.
void weightedSums(const Sums* const* terms, const float* const* weights, int count, std::size_t n, double* out,
                  const simd::CpuFeatures& cpu);
// The new pixel from its sums: each colour is its sum over the alpha sum, alpha the
// alpha sum over the weight total, each rounded halves to even, low byte kept;
// transparent when the alpha sum is 0.
Pixel finishPixel(double blue, double green, double red, double alpha, float weightTotal);
// finishPixel for each i < n whose four sums (sums[4 i] ..) all lie below limits[i];
// the others get replay[i] = 1 and are left alone.
void finishPixels(const double* sums, const double* limits, const float* totals, std::size_t n, Pixel* out,
                  std::uint8_t* replay, const simd::CpuFeatures& cpu);

} // namespace ramkor::detail
