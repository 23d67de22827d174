// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/bitmap.h"
#include "raster/draw/rows_internal.h"

#include <algorithm>
#include <vector>

namespace ramkor {

// Draws the part of source that falls inside the clip rectangle onto this bitmap, one row at a
// time through placeRow. Source pixel (sx, sy) lands at (x + sx, y + sy). One RowBlender serves
// every row, so the weights and tables it has worked out carry over from row to row.
void DefaultBitmap::placeBitmap(std::int32_t x, std::int32_t y, const CustomBitmap* source, DrawMode mode,
                                std::uint8_t opacity)
{
    // An empty source or an empty target draws nothing and marks nothing as changed.
    if (!source || m_width <= 0 || m_height <= 0 || source->width() <= 0 || source->height() <= 0)
        return;
    const Rect clip = m_clipRect;
    // 64-bit, so that a far-away position cannot wrap around into the picture.
    const std::int64_t right = std::int64_t{x} + source->width();
    const std::int64_t bottom = std::int64_t{y} + source->height();
    // Example: x = -5, a source 10 wide and clip.left = 0. Then right = 5 > 0, so the call goes on
    // with x0 = 0, and reading starts at source column x0 - x = 5.
    if (x >= clip.right || y >= clip.bottom || right <= clip.left || bottom <= clip.top)
        return;
    const std::int32_t x0 = std::max(x, clip.left);
    const std::int32_t x1 = static_cast<std::int32_t>(std::min<std::int64_t>(right, clip.right));
    const std::int32_t y0 = std::max(y, clip.top);
    const std::int32_t y1 = static_cast<std::int32_t>(std::min<std::int64_t>(bottom, clip.bottom));

    // Past the rejection test, x0 < x1, so n is positive. The row count y1 - y0 can still be zero
    // or negative when the clip rectangle itself is empty.
    const std::int32_t n = x1 - x0;
    detail::RowBlender blender;
    if (source == this) {
        // Placing a bitmap onto itself would read pixels already written: blend from a
        // copy of the covered source area.
        std::vector<Pixel> copy;
        copy.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(y1 - y0));
        for (std::int32_t row = y0; row < y1; ++row) {
            // Here the source is this bitmap, so row - y is the source row that lands on target
            // row row.
            const Pixel* from = scanline(row - y) + (x0 - x);
            copy.insert(copy.end(), from, from + n);
        }
        for (std::int32_t row = y0; row < y1; ++row)
            detail::placeRow(blender, scanline(row) + x0, copy.data() + std::ptrdiff_t{row - y0} * n, n, mode, opacity);
    } else {
        for (std::int32_t row = y0; row < y1; ++row)
            detail::placeRow(blender, scanline(row) + x0, source->scanline(row - y) + (x0 - x), n, mode, opacity);
    }
    markPixelsChanged();
}

} // namespace ramkor
