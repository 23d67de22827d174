// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/bitmap.h"
#include "raster/draw/color_source.h"
#include "raster/draw/rows_internal.h"

#include <algorithm>
#include <utility>

namespace ramkor {

namespace {

// Puts a box's corners in order: x <= x2, y <= y2.
void orderCorners(std::int32_t& x, std::int32_t& y, std::int32_t& x2, std::int32_t& y2)
{
    // Only the corner pairs that are out of order are swapped, so a box given as (5, 8, 2, 5)
    // becomes x 2 .. 5 and y 5 .. 8.
    if (x2 < x)
        std::swap(x, x2);
    if (y2 < y)
        std::swap(y, y2);
}

// The ordered box x .. x2 - 1 by y .. y2 - 1 within the clip rectangle; empty if nothing is left.
Rect clippedBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, const Rect& clip)
{
    // The box is half-open: x2 and y2 are excluded, so (2, 5, 5, 8) covers columns 2 to 4 and rows
    // 5 to 7 before clipping.
    orderCorners(x, y, x2, y2);
    const Rect r{std::max(x, clip.left), std::max(y, clip.top), std::min(x2, clip.right), std::min(y2, clip.bottom)};
    // Any empty result becomes the default Rect, and callers test only isEmpty.
    return r.isEmpty() ? Rect{} : r;
}

} // namespace

void DefaultBitmap::fillBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel color,
                            DrawMode mode)
{
    const Rect box = clippedBox(x, y, x2, y2, m_clipRect);
    if (box.isEmpty())
        return;
    // For any mode but dmSet, dmXor included, a fully transparent colour returns here without
    // marking the pixels changed.
    if (mode != dmSet && color.alpha == 0)
        return;
    // In dmSetExceptTransparent only an opaque colour is drawn; otherwise nothing is drawn, yet
    // the pixels are still marked changed below.
    if (mode != dmSetExceptTransparent || color.alpha == 255) {
        // One blender serves every row of the box.
        detail::RowBlender blender;
        for (std::int32_t row = box.top; row < box.bottom; ++row)
            detail::fillRow(blender, scanline(row) + box.left, color, box.width(), mode);
    }
    markPixelsChanged();
}

void DefaultBitmap::fillBoxFromSource(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2,
                                      ColorSource& source, DrawMode mode)
{
    const Rect box = clippedBox(x, y, x2, y2, m_clipRect);
    if (box.isEmpty())
        return;
    detail::RowBlender blender;
    for (std::int32_t row = box.top; row < box.bottom; ++row) {
        Pixel* p = scanline(row) + box.left;
        // The source is moved to the start of each row, since scanNextPixel only steps to the
        // right.
        source.scanMoveTo(box.left, row);
        for (std::int32_t i = 0; i < box.width(); ++i) {
            const Pixel s = source.scanNextPixel();
            // Partial alphas in dmDrawWithTransparency go through the shared blender; every other
            // case takes the plain per-pixel rule.
            if (mode == dmDrawWithTransparency && s.alpha != 0 && s.alpha != 255)
                p[i] = blender.transparencyPixel(p[i], s);
            else
                drawPixel(p[i], s, mode);
        }
    }
    markPixelsChanged();
}

void DefaultBitmap::outlineBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel color,
                               DrawMode mode)
{
    // Ordering first keeps the width and height differences below non-negative.
    orderCorners(x, y, x2, y2);
    // 64-bit: the corners may lie far apart.
    if (std::int64_t{x2} - x < 2 || std::int64_t{y2} - y < 2)
        return;
    // An opaque colour in dmSetExceptTransparent is drawn as dmSet; any other alpha returns
    // without marking the pixels changed.
    if (mode == dmSetExceptTransparent) {
        if (color.alpha != 255)
            return;
        mode = dmSet;
    }
    const Rect& clip = m_clipRect;
    detail::RowBlender blender;
    const std::int32_t left = std::max(x, clip.left);
    const std::int32_t right = std::min(x2, clip.right);
    // The top and bottom rows run the full clipped width, so the box 0 .. 4 by 0 .. 3 draws rows 0
    // and 2 over columns 0 to 3.
    for (const std::int32_t row : {y, y2 - 1})
        if (row >= clip.top && row < clip.bottom && left < right)
            detail::fillRow(blender, scanline(row) + left, color, right - left, mode);
    // The side columns cover only the rows strictly between, so no corner pixel is blended twice;
    // a box two rows high has none.
    if (std::int64_t{y2} - y > 2) {
        const std::int32_t top = std::max(y + 1, clip.top);
        const std::int32_t bottom = std::min(y2 - 1, clip.bottom);
        for (const std::int32_t column : {x, x2 - 1}) {
            if (column < clip.left || column >= clip.right)
                continue;
            for (std::int32_t row = top; row < bottom; ++row)
                detail::fillRow(blender, scanline(row) + column, color, 1, mode);
        }
    }
    markPixelsChanged();
}

void DefaultBitmap::drawBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel border,
                            Pixel fillColor, DrawMode mode)
{
    orderCorners(x, y, x2, y2);
    if (std::int64_t{x2} - x < 2 || std::int64_t{y2} - y < 2)
        return;
    // The fill lies inside the one-pixel border: the box (0, 0, 4, 4) fills 1 .. 2 by 1 .. 2.
    outlineBox(x, y, x2, y2, border, mode);
    fillBox(x + 1, y + 1, x2 - 1, y2 - 1, fillColor, mode);
}

void DefaultBitmap::blendPixel(std::int32_t x, std::int32_t y, Pixel color)
{
    if (x < m_clipRect.left || x >= m_clipRect.right || y < m_clipRect.top || y >= m_clipRect.bottom)
        return;
    // A single pixel always takes the draw-with-transparency rule, whatever its alpha.
    transparencyBlend(scanline(y)[x], color);
    markPixelsChanged();
}

} // namespace ramkor
