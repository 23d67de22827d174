// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/core/composition_cache.h"

#include "raster/draw/blend.h"

#include <algorithm>
#include <cstring>

namespace ramkor {

namespace {

// The background's pixels outside `area` whose alpha is not 255: placing the background
// blends them with what the screen held, so each composition places them again.
std::vector<Point> softPixels(const CustomBitmap& background, Rect area)
{
    std::vector<Point> pixels;
    const std::int32_t w = background.width();
    const std::int32_t h = background.height();
    for (std::int32_t y = 0; y < h; ++y) {
        const Pixel* row = background.scanline(y);
        const bool inAreaRows = y >= area.top && y < area.bottom;
        for (std::int32_t x = 0; x < w; ++x) {
            if (inAreaRows && x == area.left) {
                x = area.right - 1;
                continue;
            }
            if (row[x].alpha != 255)
                pixels.push_back(Point{x, y});
        }
    }
    return pixels;
}

void blendSoftPixels(CustomBitmap& screen, const CustomBitmap& background, const std::vector<Point>& pixels)
{
    for (const Point p : pixels) {
        Pixel& d = screen.scanline(p.y)[p.x];
        transparencyBlend(d, background.scanline(p.y)[p.x]);
    }
}

// On the rows where the old or the new frame lies, everything of the work area (`area`,
// in screen pixels) that is not inside both cores is rewritten: `base` (the work area's
// background with the display copy on it) within the new extent, `shaded` outside it.
// Extents and cores are in pixels of the work area; an empty one is no frame.
void rewriteFrameRows(CustomBitmap& screen, Rect area, const CustomBitmap& base, const CustomBitmap& shaded,
                      Rect extent, Rect core, Rect oldExtent, Rect oldCore)
{
    const Rect display{0, 0, area.width(), area.height()};
    const std::size_t pixelSize = sizeof(Pixel);
    const auto copySpan = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        if (x1 <= x0)
            return;
        Pixel* dst = screen.scanline(area.top + y) + area.left;
        const std::int32_t e0 = std::clamp(extent.left, x0, x1);
        const std::int32_t e1 = std::clamp(extent.right, x0, x1);
        const bool inExtentRows = y >= extent.top && y < extent.bottom;
        const Pixel* shadedRow = shaded.scanline(y);
        const Pixel* baseRow = base.scanline(y);
        if (!inExtentRows || e1 <= e0) {
            std::memcpy(dst + x0, shadedRow + x0, pixelSize * static_cast<std::size_t>(x1 - x0));
            return;
        }
        std::memcpy(dst + x0, shadedRow + x0, pixelSize * static_cast<std::size_t>(e0 - x0));
        std::memcpy(dst + e0, baseRow + e0, pixelSize * static_cast<std::size_t>(e1 - e0));
        std::memcpy(dst + e1, shadedRow + e1, pixelSize * static_cast<std::size_t>(x1 - e1));
    };
    const auto rowSpan = [](const Rect& r, std::int32_t y, std::int32_t& x0, std::int32_t& x1) {
        if (r.right > r.left && y >= r.top && y < r.bottom) {
            x0 = r.left;
            x1 = r.right;
        } else {
            x0 = x1 = 0;
        }
    };
    const std::int32_t y0 = std::min(extent.top, oldExtent.bottom > oldExtent.top ? oldExtent.top : extent.top);
    const std::int32_t y1 = std::max(extent.bottom, oldExtent.bottom);
    for (std::int32_t y = std::max(y0, 0); y < std::min(y1, display.bottom); ++y) {
        std::int32_t a0, a1, b0, b1, c0, c1, d0, d1;
        rowSpan(oldExtent, y, a0, a1);
        rowSpan(extent, y, b0, b1);
        rowSpan(oldCore, y, c0, c1);
        rowSpan(core, y, d0, d1);
        // Columns that show the picture plain before and after need no work.
        const std::int32_t keep0 = std::max(c0, d0);
        const std::int32_t keep1 = std::min(c1, d1);
        const auto rewrite = [&](std::int32_t s0, std::int32_t s1) {
            if (s1 <= s0)
                return;
            if (keep1 > keep0) {
                copySpan(y, s0, std::min(s1, keep0));
                copySpan(y, std::max(s0, keep1), s1);
            } else {
                copySpan(y, s0, s1);
            }
        };
        if (a1 > a0 && b1 > b0 && a0 <= b1 && b0 <= a1) {
            rewrite(std::min(a0, b0), std::max(a1, b1));
        } else {
            rewrite(a0, a1);
            rewrite(b0, b1);
        }
    }
}

} // namespace

void CompositionCache::release()
{
    invalidate();
    m_base.reset();
    m_shaded.reset();
    m_softBackgroundPixels = {};
}

void CompositionCache::refresh(const CustomBitmap& background, Rect area, const CustomBitmap& displayCopy)
{
    // Of the background's own kind, so that the kept rows lie as the screen's do.
    if (!m_base)
        m_base = background.newBlank(0, 0);
    if (!m_shaded)
        m_shaded = background.newBlank(0, 0);
    const std::int32_t w = area.width();
    const std::int32_t h = area.height();
    m_base->setSize(w, h);
    m_base->placeBitmap(-area.left, -area.top, &background, dmSet, 255);
    m_base->placeBitmap(0, 0, &displayCopy, dmDrawWithTransparency, 255);
    m_shaded->setSize(w, h);
    m_shaded->placeBitmap(0, 0, m_base.get(), dmSet, 255);
    m_shaded->fillBox(0, 0, w, h, compose::shadeFill, dmDrawWithTransparency);
    m_softBackgroundPixels = softPixels(background, area);
    m_valid = true;
    m_frameDrawn = false;
}

void CompositionCache::beginFrame(CustomBitmap& screen, const CustomBitmap& background, Rect area,
                                  const CustomBitmap& displayCopy, Rect extent, Rect core)
{
    if (!m_valid)
        refresh(background, area, displayCopy);
    Rect oldExtent;
    Rect oldCore;
    if (m_frameDrawn) {
        oldExtent = m_drawnExtent;
        oldCore = m_drawnCore;
        blendSoftPixels(screen, background, m_softBackgroundPixels);
    } else {
        // Start over: the background as placed, then the work area all shaded.
        screen.placeBitmap(0, 0, &background, dmDrawWithTransparency, 255);
        screen.placeBitmap(area.left, area.top, m_shaded.get(), dmSet, 255);
    }
    // Until endFrame(), the screen holds no whole frame: one that fails half-way is
    // composed anew next time.
    m_frameDrawn = false;
    rewriteFrameRows(screen, area, *m_base, *m_shaded, extent, core, oldExtent, oldCore);
    m_drawnExtent = extent;
    m_drawnCore = core;
}

} // namespace ramkor
