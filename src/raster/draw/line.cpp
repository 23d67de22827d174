// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/bitmap.h"
#include "raster/draw/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace ramkor {

namespace {

Pixel withAlpha(Pixel c, float alpha)
{
    c.alpha = static_cast<std::uint8_t>(std::nearbyint(alpha));
    return c;
}

// The dash colour after `steps` pixels: the counter runs 0 .. 2n - 1, the second colour
// taking the upper half. A length below 1 never reaches its switching points.
Pixel dashColor(std::uint64_t steps, Pixel c1, Pixel c2, std::int32_t n)
{
    if (n < 1)
        return c1;
    return steps % (2 * static_cast<std::uint64_t>(n)) >= static_cast<std::uint64_t>(n) ? c2 : c1;
}

} // namespace

// A smoothed line: along the driving axis each step shares the colour's alpha between
// the pixel on the line and its neighbour on the minor axis, by the square roots of the
// error term. Only the steps whose driving coordinate lies inside the clip rectangle are
// walked; the state at the first of them follows in closed form.
void DefaultBitmap::drawDashedLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Pixel c1,
                                   Pixel c2, std::int32_t dashLength, bool drawLastPixel)
{
    if (c1.alpha == 0 && c2.alpha == 0)
        return;
    if (x1 == x2 && y1 == y2) {
        if (drawLastPixel)
            blendPixel(x1, y1, c1);
        return;
    }
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const bool alongX = 2 * std::llabs(dy) < 2 * std::llabs(dx);
    // u is the driving axis, v the other one.
    const std::int64_t u1 = alongX ? x1 : y1;
    const std::int64_t v1 = alongX ? y1 : x1;
    const std::int64_t du = alongX ? dx : dy;
    const std::int64_t dv = alongX ? dy : dx;
    const std::int64_t su = du < 0 ? -1 : 1;
    const std::int64_t sv = dv < 0 ? -1 : 1;
    const std::uint64_t steps = static_cast<std::uint64_t>(std::llabs(du));
    const std::uint64_t absV = static_cast<std::uint64_t>(std::llabs(dv));
    const float range = static_cast<float>(2 * std::llabs(du));

    const Rect& clip = m_clipRect;
    const std::int64_t clipLow = alongX ? clip.left : clip.top;
    const std::int64_t clipHigh = alongX ? clip.right : clip.bottom;
    std::int64_t first = su > 0 ? clipLow - u1 : u1 - clipHigh + 1;
    std::int64_t last = su > 0 ? clipHigh - u1 : u1 - clipLow + 1;
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, static_cast<std::int64_t>(steps));

    bool drew = false;
    if (first < last) {
        // After k steps: e = 2 (k |dv| mod |du|), and v has moved k |dv| div |du| times;
        // k |dv| stays below 2^64.
        const std::uint64_t travelled = static_cast<std::uint64_t>(first) * absV;
        std::uint64_t e = 2 * (travelled % steps);
        std::int64_t v = v1 + sv * static_cast<std::int64_t>(travelled / steps);
        const std::uint64_t increment = 2 * absV;
        const std::uint64_t wrap = 2 * steps;
        for (std::int64_t k = first; k < last; ++k) {
            const std::int64_t u = u1 + su * k;
            const Pixel color = dashColor(static_cast<std::uint64_t>(k), c1, c2, dashLength);
            const float f = 1.0f - static_cast<float>(e) / range;
            const Pixel on = withAlpha(color, std::sqrt(f) * static_cast<float>(color.alpha));
            const Pixel beside = withAlpha(color, static_cast<float>(color.alpha) * std::sqrt(1.0f - f));
            for (const auto& [pv, c] : {std::pair{v, on}, std::pair{v + sv, beside}}) {
                const std::int64_t px = alongX ? u : pv;
                const std::int64_t py = alongX ? pv : u;
                if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
                    continue;
                transparencyBlend(scanline(static_cast<std::int32_t>(py))[px], c);
                drew = true;
            }
            e += increment;
            if (e >= wrap) {
                e -= wrap;
                v += sv;
            }
        }
    }
    if (drew)
        markPixelsChanged();
    if (drawLastPixel)
        blendPixel(x2, y2, dashColor(steps, c1, c2, dashLength));
}

void DefaultBitmap::drawDashedPolyline(std::span<const Point> points, Pixel c1, Pixel c2, std::int32_t dashLength,
                                       bool drawLastPixel)
{
    if (points.empty())
        return;
    if (points.size() == 1) {
        if (drawLastPixel)
            blendPixel(points[0].x, points[0].y, c1);
        return;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const bool last = drawLastPixel && i + 2 == points.size();
        drawDashedLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, c1, c2, dashLength, last);
    }
}

} // namespace ramkor
