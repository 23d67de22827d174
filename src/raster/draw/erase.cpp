// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/bitmap.h"
#include "raster/draw/polygon.h"

#include <cstring>
#include <vector>

namespace ramkor {

namespace {

// Alpha times (256 - e) / 256, truncated; a pixel left with alpha 0 loses its colour too.
void eraseRun(Pixel* p, std::int32_t count, std::uint32_t e)
{
    // With e = 0, keep is 256 and every alpha stays as it is; with e = 255, keep is 1 and (alpha
    // >> 8) is 0 for every alpha.
    const std::uint32_t keep = 256 - e;
    if (keep == 1) {
        // Every alpha drops to 0.
        std::memset(static_cast<void*>(p), 0, static_cast<std::size_t>(count) * sizeof(Pixel));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // Example: alpha 200 with e = 64 gives (192 * 200) >> 8 = 150.
        const std::uint32_t alpha = (keep * p[i].alpha) >> 8;
        if (alpha == 0)
            p[i] = TransparentPixel;
        else
            p[i].alpha = static_cast<std::uint8_t>(alpha);
    }
}

} // namespace

void DefaultBitmap::eraseBoxSmooth(float x, float y, float x2, float y2, std::uint8_t strength)
{
    const PointF corners[4] = {{x, y}, {x2, y}, {x2, y2}, {x, y2}};
    const detail::FillPolyInfo polygon(corners);
    detail::CoverageScanner scanner(polygon, m_clipRect);
    const Rect bounds = scanner.bounds();
    if (bounds.isEmpty())
        return;
    std::vector<detail::CoverageSpan> spans;
    for (std::int32_t row = bounds.top; row < bounds.bottom; ++row) {
        bool onePass = false;
        scanner.row(row, spans, onePass);
        Pixel* line = scanline(row);
        for (const detail::CoverageSpan& span : spans) {
            // One-pass values are scaled by strength / 256 with rounding, others by strength /
            // 4096 truncated; the mask keeps e below 256, so keep in eraseRun stays at least 1.
            const std::uint32_t amount = onePass ? (strength * span.value + 128) >> 8 : (strength * span.value) >> 12;
            eraseRun(line + span.left, span.right - span.left, amount & 0xFF);
        }
    }
    markPixelsChanged();
}

} // namespace ramkor
