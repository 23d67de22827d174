// SPDX-License-Identifier: GPL-3.0-or-later
// Row kernels of the draw modes: the per-pixel rules of blend.h applied to whole rows,
// with the shortcuts that keep the editor's composition fast. Every kernel gives, pixel
// for pixel, what drawPixel() or placePixel() would give.
#pragma once

#include "raster/core/draw_mode.h"
#include "raster/core/pixel.h"
#include "raster/draw/blend.h"

#include <cstdint>

namespace ramkor::detail {

// n div d for n < 2^32 and 0 < d <= 65025, by a multiplication with m = ceil(2^48 / d).
// With e = m * d - 2^48 (0 <= e < d < 2^16) the product n * m / 2^48 exceeds n / d by
// n * e / (d * 2^48) < 1 / d, too little to reach the next integer. The product needs 73
// bits, so m is split at bit 16 and the low part's contribution added before the shift.
class ExactDivider {
  public:
    ExactDivider() = default;
    explicit ExactDivider(std::uint32_t d)
    {
        const std::uint64_t m = ((std::uint64_t{1} << 48) + d - 1) / d;
        m_high = m >> 16;
        m_low = m & 0xFFFF;
    }
    std::uint32_t divide(std::uint32_t n) const
    {
        return static_cast<std::uint32_t>((n * m_high + ((n * m_low) >> 16)) >> 32);
    }

  private:
    std::uint64_t m_high = 0;
    std::uint64_t m_low = 0;
};

// The blend quantities of one (destination alpha, source alpha) pair, ready for use.
struct PartialWeights {
    std::uint32_t wd = 0;
    std::uint32_t ws = 0;
    std::uint32_t half = 0; // D div 2
    std::uint8_t alpha = 0;
    ExactDivider divider;
};

// Blends rows with dmDrawWithTransparency or dmLinearBlend. It remembers the weights of
// the last alpha pair and, for one source colour over opaque pixels, a per-channel table
// of results, so keep one blender for a whole operation.
class RowBlender {
  public:
    // Source alpha strictly between 0 and 255.
    Pixel transparencyPixel(Pixel d, Pixel s);
    Pixel linearPixel(Pixel d, Pixel s);

    // The mode's rule of src[i] onto dst[i] for i < n.
    void transparencyRow(Pixel* dst, const Pixel* src, std::int32_t n);
    void linearRow(Pixel* dst, const Pixel* src, std::int32_t n);
    // The mode's rule of one colour onto n pixels.
    void transparencyFill(Pixel* dst, Pixel s, std::int32_t n);
    void linearFill(Pixel* dst, Pixel s, std::int32_t n);

  private:
    const PartialWeights& weights(std::uint8_t destAlpha, std::uint8_t srcAlpha);
    // Partial-alpha colour s over n pixels, through the table for opaque ones.
    template <bool Gamma> void partialFill(Pixel* dst, Pixel s, std::int32_t n);
    template <bool Gamma> Pixel partialPixel(Pixel d, Pixel s);
    template <bool Gamma> void blendRow(Pixel* dst, const Pixel* src, std::int32_t n);
    // Whether colour s, coming in a run of count pixels, has (or now gets) its table.
    template <bool Gamma> bool tableFor(Pixel s, std::uint32_t count);
    template <bool Gamma> void prepareOpaqueTable(Pixel s);

    std::uint32_t m_weightsKey = 0xFFFFFFFFu;
    PartialWeights m_weights;
    // What the opaque table was built for: the source word and the mode.
    std::uint32_t m_tableSource = 0;
    int m_tableMode = -1; // -1 none, 0 linear, 1 gamma
    std::uint8_t m_table[3][256] = {};
    std::uint32_t m_wideTable[3][256] = {}; // the same, each value shifted to its channel
    // The last colour seen without a table, and how many of its pixels came in runs.
    std::uint32_t m_candidate = 0;
    int m_candidateMode = -1;
    std::uint32_t m_candidateCount = 0;
};

// The mode's rule (placePixel) of src[i] onto dst[i] for i < n.
void placeRow(RowBlender& blender, Pixel* dst, const Pixel* src, std::int32_t n, DrawMode mode, std::uint8_t opacity);
// The mode's rule (drawPixel) of one colour onto n pixels.
void fillRow(RowBlender& blender, Pixel* dst, Pixel color, std::int32_t n, DrawMode mode);

} // namespace ramkor::detail
