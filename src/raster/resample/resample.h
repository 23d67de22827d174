// SPDX-License-Identifier: GPL-3.0-or-later
// Fine resampling: an area average for shrinking, an alpha-weighted interpolation between
// the four nearest pixels for enlarging. Both weight colours by alpha, so a transparent
// pixel lends no colour to its neighbours.
#pragma once

#include "raster/core/bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ramkor {

// The weight of the upper neighbour at fractional position t (0 <= t < 1) between two
// source pixels: rfLinear is t itself, rfCosine the S-curve s, rfHalfCosine their mean.
float interpolationWeight(ResampleFilter filter, float t);

// Enlarges `source` to width x height; both must be at least the source's. Raises
// RangeError otherwise.
std::unique_ptr<CustomBitmap> fineResampleLarger(const CustomBitmap& source, std::int32_t width, std::int32_t height,
                                                 ResampleFilter filter);

// Shrinks `source` to width x height; both must be at most the source's. Raises
// RangeError otherwise. Each new pixel is the alpha-weighted mean colour and the plain
// mean alpha of the exact area it covers.
std::unique_ptr<CustomBitmap> fineResampleSmaller(const CustomBitmap& source, std::int32_t width, std::int32_t height);
// The same for a source whose rows are still being written, top to bottom: before it
// reads any of them it calls awaitRows(n), which returns once rows 0 .. n - 1 are there
// (or throws, to give up). The result does not depend on how the rows arrive.
std::unique_ptr<CustomBitmap> fineResampleSmaller(const CustomBitmap& source, std::int32_t width, std::int32_t height,
                                                  const std::function<void(std::int32_t)>& awaitRows);

// The fine dispatch: a copy for the same size, one algorithm when both axes go the same
// way, and for mixed directions the shrinking steps first, then the enlarging ones.
std::unique_ptr<CustomBitmap> fineResample(const CustomBitmap& source, std::int32_t width, std::int32_t height,
                                           ResampleFilter filter);

} // namespace ramkor
