// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's picture: background (margin, bevels, checkerboard), then the display copy,
// then a shade layer with the frame's outline and anchors.
//
// composeVirtualScreenPlain() builds it in those three steps over the whole screen.
// composeVirtualScreen() gives the same pixels but keeps the background with the display
// copy on it, plain and shaded (composition_cache.h), and per call redraws only the rows
// and columns where the frame was or now is: a drag step at 4K then costs a fraction of a
// full composition.
// Above a device pixel ratio of 1 both compose at device resolution instead
// (crop_editor_device.cpp), with the steps below that the two resolutions share.
#include "editor/core/crop_editor_core.h"
#include "editor/core/crop_editor_device.h"

#include "raster/draw/blend.h"
#include "raster/draw/canvas.h"
#include "raster/draw/color_source.h"

#include <algorithm>
#include <array>

namespace ramkor {

namespace {

constexpr Pixel checkerLight{255, 255, 255, 255};
constexpr Pixel checkerDark{220, 220, 220, 255};
constexpr Pixel marginTop{245, 245, 245, 255};
constexpr Pixel marginBottom{203, 204, 205, 255};
constexpr Pixel outlineDot{255, 255, 255, 255};
constexpr Pixel outlineGap{0, 0, 0, 0};
constexpr Pixel anchorBorder{0, 0, 0, 255};
constexpr Pixel anchorInterior{0, 255, 255, 128};
constexpr Pixel anchorHighlighted{0, 255, 255, 255};
constexpr std::int32_t checkerCell = 8;

Rect intersect(Rect a, Rect b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return Rect{};
    return r;
}

bool isCorner(Direction d)
{
    return d == (dirNorth | dirWest) || d == (dirNorth | dirEast) || d == (dirSouth | dirWest) ||
           d == (dirSouth | dirEast);
}

// The frame as drawn: the crop area shifted by the move offset.
struct DrawnFrame {
    std::int32_t l, t, r, b;
};

// Everything the frame draws (outline, smoothed edges, anchors) lies within its pixel box
// widened by the anchor half size; inside that box, away from the edges by more than the
// half size, the layer is fully transparent.
Rect frameExtent(const DrawnFrame& f, std::int32_t h)
{
    const std::int32_t x0 = std::min(f.l, f.r - 1), x1 = std::max(f.l, f.r - 1);
    const std::int32_t y0 = std::min(f.t, f.b - 1), y1 = std::max(f.t, f.b - 1);
    return Rect{x0 - h, y0 - h, x1 + h + 1, y1 + h + 1};
}

Rect frameCore(const DrawnFrame& f, std::int32_t h)
{
    const std::int32_t x0 = std::min(f.l, f.r - 1), x1 = std::max(f.l, f.r - 1);
    const std::int32_t y0 = std::min(f.t, f.b - 1), y1 = std::max(f.t, f.b - 1);
    const Rect r{x0 + h + 1, y0 + h + 1, x1 - h, y1 - h};
    if (r.right <= r.left || r.bottom <= r.top)
        return Rect{};
    return r;
}

} // namespace

void CropEditorCore::drawCheckerboard(CustomBitmap& bitmap, Rect r)
{
    bitmap.setClip(r);
    const std::int32_t columns = (r.right - r.left + checkerCell - 1) / checkerCell;
    const std::int32_t rows = (r.bottom - r.top + checkerCell - 1) / checkerCell;
    for (std::int32_t i = 0; i < columns; ++i)
        for (std::int32_t j = 0; j < rows; ++j) {
            const std::int32_t x = r.left + checkerCell * i;
            const std::int32_t y = r.top + checkerCell * j;
            bitmap.fillBox(x, y, x + checkerCell, y + checkerCell, (i + j) % 2 ? checkerDark : checkerLight, dmSet);
        }
    bitmap.resetClip();
}

void CropEditorCore::buildBackground()
{
    m_cache.invalidate();
    if (m_device)
        m_device->laidOut = false;
    const std::int32_t w = m_virtualScreen->width();
    const std::int32_t h = m_virtualScreen->height();
    const std::int32_t b = m_borderSize;
    m_background->setSize(w, h);
    Rect r{0, 0, w, h};
    if (b > 2) {
        const std::int32_t m = b - 2;
        GradientScanner source(marginTop, marginBottom, gtLinear, PointF{0, 0}, PointF{0, static_cast<float>(h)}, true,
                               false);
        m_background->fillBoxFromSource(0, 0, w, m, source, dmSet);
        m_background->fillBoxFromSource(0, m, m, h - m, source, dmSet);
        m_background->fillBoxFromSource(w - m, m, w, h - m, source, dmSet);
        m_background->fillBoxFromSource(0, h - m, w, h, source, dmSet);
        if (r.right - r.left - 2 * m < 0) {
            r.left = r.right = (r.left + r.right) / 2;
        } else {
            r.left += m;
            r.right -= m;
        }
        if (r.bottom - r.top - 2 * m < 0) {
            r.top = r.bottom = (r.top + r.bottom) / 2;
        } else {
            r.top += m;
            r.bottom -= m;
        }
    }
    const SystemColors colors = m_host ? m_host->systemColors() : SystemColors{};
    BitmapCanvas& canvas = m_background->canvas();
    canvas.drawBevel(r, 1, bvLowered, pixelFromColor(colors.clBtnHighlight), pixelFromColor(colors.cl3DDkShadow));
    canvas.drawBevel(r, 1, bvLowered, pixelFromColor(colors.cl3DLight), pixelFromColor(colors.clBtnShadow));
    drawCheckerboard(*m_background, r);
}

void CropEditorCore::composeVirtualScreenPlain()
{
    if (m_device) {
        composeDeviceScreen(true);
        return;
    }
    m_cache.forgetFrame();
    m_virtualScreen->placeBitmap(0, 0, m_background.get(), dmDrawWithTransparency, 255);
    if (m_bitmap->isEmpty())
        return;
    if (m_cropArea.left == m_cropArea.right && m_cropArea.top == m_cropArea.bottom)
        makeDefaultFrame();
    const Rect area = computeWorkArea();
    m_virtualScreen->placeBitmap(area.left, area.top, m_resampledBitmap.get(), dmDrawWithTransparency, 255);
    composeFramePart(Rect{0, 0, area.width(), area.height()}, area);
}

void CropEditorCore::composeFramePart(Rect part, Rect area)
{
    ScreenBitmap layer(part.width(), part.height(), compose::shadeFill);
    const Point at{area.left + part.left, area.top + part.top};
    // The layer goes onto the screen also when drawing on it fails half-way.
    try {
        drawFrame(layer, Point{part.left, part.top});
    } catch (...) {
        m_virtualScreen->placeBitmap(at.x, at.y, &layer, dmDrawWithTransparency, 255);
        throw;
    }
    m_virtualScreen->placeBitmap(at.x, at.y, &layer, dmDrawWithTransparency, 255);
}

void CropEditorCore::drawFrame(CustomBitmap& layer, Point origin) const
{
    // Layer coordinates are display coordinates less the part's corner.
    const std::int32_t ox = origin.x;
    const std::int32_t oy = origin.y;
    const std::int32_t l = m_cropArea.left + m_moveOffset.x - ox;
    const std::int32_t t = m_cropArea.top + m_moveOffset.y - oy;
    const std::int32_t r = m_cropArea.right + m_moveOffset.x - ox;
    const std::int32_t bm = m_cropArea.bottom + m_moveOffset.y - oy;

    layer.eraseBoxSmooth(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r - 1),
                         static_cast<float>(bm - 1), 255);
    const std::array<Point, 5> outline{Point{l, t}, Point{r - 1, t}, Point{r - 1, bm - 1}, Point{l, bm - 1},
                                       Point{l, t}};
    layer.drawDashedPolyline(outline, outlineDot, outlineGap, 1, false);

    const std::int32_t h = m_anchorHalfSize;
    const std::int32_t mx = (m_cropArea.right - m_cropArea.left) / 2;
    const std::int32_t my = (m_cropArea.bottom - m_cropArea.top) / 2;
    const Rect& c = m_cropArea;
    const Direction sel = m_anchorSelected;
    const bool southLit = (sel == dirNorth || sel == dirSouth) && c.top != c.bottom && m_dragOrigin.y == c.top;
    const bool southEastLit = isCorner(sel) && c.left != c.right && c.top != c.bottom;
    const bool eastLit = (sel == dirEast || sel == dirWest) && c.left != c.right && m_dragOrigin.x == c.left;
    const auto anchor = [&](std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, bool lit) {
        layer.drawBox(x, y, x2, y2, anchorBorder, lit ? anchorHighlighted : anchorInterior, dmSet);
    };
    anchor(l - h, t - h, l + h + 1, t + h + 1, false);                // north-west
    anchor(l - h, t + my - h, l + h + 1, t + my + h + 1, false);      // west
    anchor(l - h, bm - 1 - h, l + h + 1, bm + h, false);              // south-west
    anchor(l + mx - h, bm - 1 - h, l + mx + h + 1, bm + h, southLit); // south
    anchor(r - 1 - h, bm - 1 - h, r + h, bm + h, southEastLit);       // south-east
    anchor(r - 1 - h, t + my - h, r + h, t + my + h + 1, eastLit);    // east
    anchor(r - 1 - h, t - h, r + h, t + h + 1, false);                // north-east
    anchor(l + mx - h, t - h, l + mx + h + 1, t + h + 1, false);      // north
}

void CropEditorCore::composeVirtualScreen()
{
    if (m_device) {
        composeDeviceScreen(false);
        return;
    }
    if (m_bitmap->isEmpty()) {
        composeVirtualScreenPlain();
        return;
    }
    if (m_cropArea.left == m_cropArea.right && m_cropArea.top == m_cropArea.bottom)
        makeDefaultFrame();
    const Rect area = computeWorkArea();
    if (area.width() <= 0 || area.height() <= 0) {
        composeVirtualScreenPlain();
        return;
    }
    Rect extent;
    Rect core;
    compose::frameRects(m_cropArea, m_moveOffset, m_anchorHalfSize, Rect{0, 0, area.width(), area.height()}, extent,
                        core);
    m_cache.beginFrame(*m_virtualScreen, *m_background, area, *m_resampledBitmap, extent, core);

    // The frame itself, drawn on layers along its sides (or one layer for a small frame).
    Rect parts[4];
    const int count = compose::frameParts(extent, core, parts);
    for (int i = 0; i < count; ++i)
        composeFramePart(parts[i], area);
    m_cache.endFrame();
    m_virtualScreen->markPixelsChanged();
}

namespace compose {

void frameRects(Rect crop, Point offset, std::int32_t halfSize, Rect display, Rect& extent, Rect& core)
{
    const DrawnFrame frame{crop.left + offset.x, crop.top + offset.y, crop.right + offset.x, crop.bottom + offset.y};
    extent = intersect(frameExtent(frame, halfSize), display);
    core = intersect(frameCore(frame, halfSize), display);
}

int frameParts(Rect extent, Rect core, Rect (&parts)[4])
{
    if (extent.right <= extent.left)
        return 0;
    if (core.right <= core.left) {
        parts[0] = extent;
        return 1;
    }
    const Rect strips[4] = {Rect{extent.left, extent.top, extent.right, core.top},
                            Rect{extent.left, core.bottom, extent.right, extent.bottom},
                            Rect{extent.left, core.top, core.left, core.bottom},
                            Rect{core.right, core.top, extent.right, core.bottom}};
    int count = 0;
    for (const Rect& strip : strips)
        if (strip.right > strip.left && strip.bottom > strip.top)
            parts[count++] = strip;
    return count;
}

} // namespace compose

} // namespace ramkor
