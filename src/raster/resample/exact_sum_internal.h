// SPDX-License-Identifier: GPL-3.0-or-later
// Exact floating-point sums for shrinking, reached directly by its tests. Functions that
// take `cpu` use at most the vector code it allows.
#pragma once

#include "raster/simd/cpu_features.h"

#include <cstddef>
#include <cstdint>

namespace ramkor::detail {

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
bool replaySum4(const double* start, const TermRun4* runs, int count, double* result, const simd::CpuFeatures& cpu);

// The value of the finest bit of w, 2^-lowBit; infinity for 0.
float finestBit(float w);
// limits[i] = 0.999 x 2^53 x the finest bit of any of base[i] and the five weights, for
// i < n: while a sum of integer multiples of the weights stays below it, every partial
// sum is exact.
void exactLimits(const float* base, const float* const* weights, std::size_t n, double* limits,
                 const simd::CpuFeatures& cpu);

// `total` plus 1, `count` times, each addition rounded to single precision.
float addOnes(float total, std::int64_t count);
// totals[i] = addOnes(totals[i], inner[i] x rows) for i < n.
void addOnesRow(float* totals, const std::int32_t* inner, std::int32_t rows, std::size_t n,
                const simd::CpuFeatures& cpu);

} // namespace ramkor::detail
