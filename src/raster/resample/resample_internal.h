// Pieces of the shrinking code that its tests and benchmark reach directly.
#pragma once

#include "raster/core/pixel.h"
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

// A run of terms added one after another in double precision: their exact sum, and the
// finest bit any of them has (each term is a multiple of 2^-lowBit). No term exceeds
// 2^16.
struct TermRun {
    double total = 0;
    int lowBit = 0;
};

// The double that adding the runs' terms one by one, run after run, to `start` gives,
// told from the runs' sums alone. False when the sums are not enough to tell.
bool replaySum(double start, const TermRun* runs, int count, double& result);
// The finest power of two in v: v is a multiple of 2^-lowBitOf(v). The lowest int for 0.
int lowBitOf(double v);

// Runs of the four channels of one pixel: each channel's sum of the run's terms, and the
// grain 2^-lowBit that all of them share (any value when every total is 0).
struct TermRun4 {
    double total[4] = {0, 0, 0, 0};
    double grain = 1;
};
// replaySum for the four channels at once, at most 8 runs; false when any of them cannot
// be told.
bool replaySum4(const double* start, const TermRun4* runs, int count, double* result, int level);

// The value of the finest bit of w, 2^-lowBit; infinity for 0.
float finestBit(float w);
// limits[i] = 0.999 x 2^53 x the finest bit of any of base[i] and the five weights, for
// i < n: while a sum of integer multiples of the weights stays below it, every partial
// sum is exact.
void exactLimits(const float* base, const float* const* weights, std::size_t n, double* limits, int level);

// `total` plus 1, `count` times, each addition rounded to single precision.
float addOnes(float total, std::int64_t count);
// totals[i] = addOnes(totals[i], inner[i] x rows) for i < n.
void addOnesRow(float* totals, const std::int32_t* inner, std::int32_t rows, std::size_t n, int level);

// Premultiplied sums of one source column: blue x alpha, green x alpha, red x alpha and
// alpha, in the order of a pixel's bytes.
struct Sums {
    std::uint32_t v[4] = {0, 0, 0, 0};
};

// out[x] = the sum over the `count` rows of the premultiplied pixel x of each row. The
// row `next`, when given, is fetched into the cache on the way, for the call after.
void columnSums(const Pixel* const* rows, int count, Sums* out, std::int32_t width, int level,
                const Pixel* next = nullptr);
// out[4 i + c] = the sum over k of terms[k][i].v[c] x weights[k][i], for i < n, added
// in the order of k; at most 16 terms. Every sum below 2^31.
void weightedSums(const Sums* const* terms, const float* const* weights, int count, std::size_t n, double* out,
                  int level);
// The new pixel from its sums: each colour is its sum over the alpha sum, alpha the
// alpha sum over the weight total, each rounded halves to even, low byte kept;
// transparent when the alpha sum is 0.
Pixel finishPixel(double blue, double green, double red, double alpha, float weightTotal);
// finishPixel for each i < n whose four sums (sums[4 i] ..) all lie below limits[i];
// the others get replay[i] = 1 and are left alone.
void finishPixels(const double* sums, const double* limits, const float* totals, std::size_t n, Pixel* out,
                  std::uint8_t* replay, int level);

// The vector code the shrinking uses: the processor's, at most the cap. Each function
// above that takes a level uses at most that level's code.
int resampleLevel();
// Caps the level, so that the tests run every path; returns the cap before.
int setResampleLevel(int cap);

} // namespace ramkor::detail
