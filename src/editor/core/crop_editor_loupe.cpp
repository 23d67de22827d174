// SPDX-License-Identifier: GPL-3.0-or-later
// The loupe: the full picture around the point being dragged, enlarged, with the edges
// the part will cut at. The widget draws it over the composition; the composition itself
// never changes because of it.
#include "editor/core/crop_editor_core.h"

#include <algorithm>

namespace ramkor {

namespace {

// Floor division for a positive divisor.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

Pixel inverted(Pixel p)
{
    return Pixel{static_cast<std::uint8_t>(255 - p.blue), static_cast<std::uint8_t>(255 - p.green),
                 static_cast<std::uint8_t>(255 - p.red), 255};
}

// `p` over the opaque `under`, straight alpha.
Pixel over(Pixel p, Pixel under)
{
    if (p.alpha == 255)
        return p;
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>((a * p.alpha + b * (255 - p.alpha) + 127) / 255);
    };
    return Pixel{mix(p.blue, under.blue), mix(p.green, under.green), mix(p.red, under.red), 255};
}

} // namespace

LoupeView CropEditorCore::loupeView() const
{
    LoupeView view;
    if (empty() || !((m_loupeDrag && m_buttonHeld) || m_loupeKeys))
        return view;
    const CropPart part = cropPart();
    if (!part.valid())
        return view;
    view.active = true;
    view.part = part.rect;
    // The display copy already shows more than one screen pixel per picture pixel.
    view.zoom = m_resampledBitmap->width() > m_bitmap->width() ? 1 : 2;
    const Direction anchor = m_loupeAnchor;
    Direction edges = dirNone;
    if (anchor == dirAll) {
        edges = dirNorth | dirWest;
    } else {
        // While the frame is drawn or dragged, its right and bottom are where the pointer
        // is; past the fixed corner they are the part's left or top.
        const Rect& f = m_cropArea;
        if (anchor == dirNone || (anchor & (dirWest | dirEast)) != 0)
            edges |= f.right >= f.left ? dirEast : dirWest;
        if (anchor == dirNone || (anchor & (dirNorth | dirSouth)) != 0)
            edges |= f.bottom >= f.top ? dirSouth : dirNorth;
    }
    const Rect& r = view.part;
    view.point.x = (edges & dirWest)   ? r.left
                   : (edges & dirEast) ? r.right
                                       : static_cast<std::int32_t>((std::int64_t{r.left} + r.right) / 2);
    view.point.y = (edges & dirNorth)   ? r.top
                   : (edges & dirSouth) ? r.bottom
                                        : static_cast<std::int32_t>((std::int64_t{r.top} + r.bottom) / 2);
    view.edges = edges;
    return view;
}

void CropEditorCore::renderLoupe(CustomBitmap& target, std::int32_t size) const
{
    size = std::max(size, 0);
    target.setSize(size, size);
    if (size == 0)
        return;
    drawCheckerboard(target, Rect{0, 0, size, size});
    const LoupeView view = loupeView();
    if (!view.active)
        return;
    const std::int64_t z = view.zoom, half = size / 2;
    const std::int64_t pw = m_bitmap->width(), ph = m_bitmap->height();
    // Target pixel t shows picture pixel point + ⌊(t - half) / z⌋: the point's pixel edge
    // falls on the target's middle.
    const auto pictureX = [&](std::int64_t t) { return view.point.x + floorDiv(t - half, z); };
    const auto pictureY = [&](std::int64_t t) { return view.point.y + floorDiv(t - half, z); };
    const auto targetX = [&](std::int64_t x) { return half + (x - view.point.x) * z; };
    const auto targetY = [&](std::int64_t y) { return half + (y - view.point.y) * z; };
    // Only the columns inside the picture are read.
    const std::int64_t firstColumn = std::clamp<std::int64_t>(targetX(0), 0, size);
    const std::int64_t endColumn = std::clamp<std::int64_t>(targetX(pw), 0, size);
    for (std::int32_t ty = 0; ty < size; ++ty) {
        const std::int64_t py = pictureY(ty);
        if (py < 0 || py >= ph)
            continue;
        const Pixel* source = m_bitmap->scanline(static_cast<std::int32_t>(py));
        Pixel* row = target.scanline(ty);
        for (std::int64_t tx = firstColumn; tx < endColumn; ++tx)
            row[tx] = over(source[pictureX(tx)], row[tx]);
    }
    // The part's edges, one pixel outside it, as long as the part's sides.
    const Rect& p = view.part;
    const std::int64_t lineLeft = targetX(p.left) - 1, lineRight = targetX(p.right);
    const std::int64_t lineTop = targetY(p.top) - 1, lineBottom = targetY(p.bottom);
    const auto invert = [&](std::int64_t x, std::int64_t y) {
        if (x < 0 || y < 0 || x >= size || y >= size)
            return;
        Pixel* row = target.scanline(static_cast<std::int32_t>(y));
        row[x] = inverted(row[x]);
    };
    for (std::int64_t y = std::max<std::int64_t>(lineTop, 0); y <= std::min<std::int64_t>(lineBottom, size - 1); ++y) {
        invert(lineLeft, y);
        invert(lineRight, y);
    }
    for (std::int64_t x = std::max<std::int64_t>(lineLeft + 1, 0); x <= std::min<std::int64_t>(lineRight - 1, size - 1);
         ++x) {
        invert(x, lineTop);
        invert(x, lineBottom);
    }
    target.markPixelsChanged();
}

} // namespace ramkor
