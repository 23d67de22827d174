// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/draw/canvas.h"

#include "raster/core/bitmap.h"
#include "raster/draw/blend.h"
#include "raster/draw/polygon.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ramkor {

namespace {

// One polygon to fill and the colour its coverage carries.
struct Shape {
    detail::FillPolyInfo polygon;
    Pixel color;
};

// Fills several shapes together, so that pixels that two shapes share (the diagonal of a
// bevel corner) get the mix of both rather than one drawn over the other. Each shape's
// weight in a pixel is its alpha times its coverage; the colours are mixed in linear
// light and the total weight, capped at 255, is the alpha put on the pixel.
void fillShapes(CustomBitmap& bitmap, std::span<const Shape> shapes, bool smooth)
{
    // The scanners are kept in shape order, so index s names the same shape in scanners, shapes
    // and cover.
    std::vector<detail::CoverageScanner> scanners;
    scanners.reserve(shapes.size());
    Rect area{};
    for (const Shape& shape : shapes) {
        scanners.emplace_back(shape.polygon, bitmap.clipRect());
        const Rect b = scanners.back().bounds();
        if (b.isEmpty())
            continue;
        // area grows to the union of every non-empty shape bound.
        area = area.isEmpty() ? b
                              : Rect{std::min(area.left, b.left), std::min(area.top, b.top),
                                     std::max(area.right, b.right), std::max(area.bottom, b.bottom)};
    }
    if (area.isEmpty())
        return;
    const std::size_t width = static_cast<std::size_t>(area.width());
    // One row of width entries per shape, laid out shape after shape.
    std::vector<std::uint32_t> cover(width * shapes.size());
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        // Zeroed for each row, so a shape that does not reach this row adds nothing.
        std::fill(cover.begin(), cover.end(), 0);
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            const Rect& b = scanners[s].bounds();
            if (b.isEmpty() || y < b.top || y >= b.bottom)
                continue;
            // The offset b.left - area.left lines the shape's own row up with the shared area.
            std::uint32_t* row = cover.data() + s * width + (b.left - area.left);
            if (smooth)
                scanners[s].addSampledRow(y, row);
            else
                scanners[s].addCentreRow(y, row);
        }
        Pixel* line = bitmap.scanline(y);
        for (std::size_t i = 0; i < width; ++i) {
            std::uint64_t total = 0;
            std::array<std::uint64_t, 3> sums{};
            for (std::size_t s = 0; s < shapes.size(); ++s) {
                const std::uint64_t d = cover[s * width + i];
                const Pixel c = shapes[s].color;
                const std::uint64_t w = (std::uint64_t{c.alpha} * 257u * d) >> 20;
                if (w == 0)
                    continue;
                total += w;
                sums[0] += w * gammaExpand[c.blue];
                sums[1] += w * gammaExpand[c.green];
                sums[2] += w * gammaExpand[c.red];
            }
            // A pixel no shape reaches is left untouched.
            if (total == 0)
                continue;
            std::array<std::uint32_t, 3> mixed{};
            for (int c = 0; c < 3; ++c)
                mixed[c] = static_cast<std::uint32_t>((sums[c] + total / 2) / total);
            Pixel& d = line[area.left + static_cast<std::int32_t>(i)];
            // A total weight of 255 or more makes the pixel opaque with the mixed colour, ignoring
            // what was there.
            if (total >= 255) {
                d = Pixel{gammaCompress[mixed[0]], gammaCompress[mixed[1]], gammaCompress[mixed[2]], 255};
                continue;
            }
            // The draw-with-transparency rule with the mixed linear-light values as source.
            const BlendWeights w(d.alpha, static_cast<std::uint32_t>(total));
            // Here 0 < total < 255, the range BlendWeights needs; the mixed values are already
            // linear light, so only the destination is expanded.
            d = Pixel{gammaCompress[w.mix(gammaExpand[d.blue], mixed[0])],
                      gammaCompress[w.mix(gammaExpand[d.green], mixed[1])],
                      gammaCompress[w.mix(gammaExpand[d.red], mixed[2])], w.alpha()};
        }
    }
    bitmap.markPixelsChanged();
}

} // namespace

void BitmapCanvas::drawBevel(Rect& r, std::int32_t width, int style, Pixel colorA, Pixel colorB)
{
    // A width of 0 or less leaves r unchanged too.
    if (width <= 0)
        return;
    // Any other style draws nothing but still shrinks r below.
    if (style == bvLowered || style == bvRaised) {
        // Lowered puts colorB on the top and left sides, raised puts it on the bottom and right.
        const Pixel topLeft = style == bvLowered ? colorB : colorA;
        const Pixel bottomRight = style == bvLowered ? colorA : colorB;
        const float h = 0.5f;
        const float w = static_cast<float>(width);
        const float l = static_cast<float>(r.left) - h;
        const float t = static_cast<float>(r.top) - h;
        const float rt = static_cast<float>(r.right) - h;
        const float b = static_cast<float>(r.bottom) - h;
        // The two L-shaped polygons share the diagonals from (rt, t) to (rt - w, t + w) and from
        // (l, b) to (l + w, b - w), which fillShapes mixes rather than overdraws.
        const PointF upper[6] = {{l, t}, {rt, t}, {rt - w, t + w}, {l + w, t + w}, {l + w, b - w}, {l, b}};
        const PointF lower[6] = {{rt, b}, {l, b}, {l + w, b - w}, {rt - w, b - w}, {rt - w, t + w}, {rt, t}};
        const Shape shapes[2] = {{detail::FillPolyInfo(upper), topLeft}, {detail::FillPolyInfo(lower), bottomRight}};
        // antialiasing chooses sampled coverage over pixel-centre coverage.
        fillShapes(m_bitmap, shapes, antialiasing);
    }
    r.left += width;
    r.top += width;
    r.right -= width;
    r.bottom -= width;
}

} // namespace ramkor
