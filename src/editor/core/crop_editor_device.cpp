// SPDX-License-Identifier: GPL-3.0-or-later
// The editor composed at device resolution, for screens with more than one device pixel
// per logical one. The picture comes from a display copy made at device size, so every
// device pixel of it is the picture's own; the background, the shade, the outline and the
// anchors are the logical ones scaled, each logical pixel covering the device pixels that
// fall into it. The shade thus ends exactly at the frame's device edges, and a line one
// logical pixel wide is as wide as Qt draws its own widgets' lines at that ratio.
//
// Like the logical composition, a drag step rewrites only the rows where the frame was
// or now is, from the work area kept plain and shaded.
#include "editor/core/crop_editor_device.h"
#include "editor/core/crop_editor_core.h"

#include "raster/draw/blend.h"

#include <algorithm>

namespace ramkor {

namespace {

// For each of `deviceCount` device pixels along an axis of `logicalCount` pixels, the
// logical pixel it shows: scaled from 0, but within the work area [a0, a1) (device
// [d0, d1)) scaled from the work area's own corner.
template <typename Edge>
std::vector<std::int32_t> axisTable(std::int32_t deviceCount, std::int32_t logicalCount, std::int32_t a0,
                                    std::int32_t a1, std::int32_t d0, std::int32_t d1, const Edge& edge)
{
    std::vector<std::int32_t> table(static_cast<std::size_t>(std::max(deviceCount, 0)), 0);
    const auto fill = [&](std::int32_t from, std::int32_t to, std::int32_t value) {
        for (std::int32_t i = std::max(from, 0); i < std::min(to, deviceCount); ++i)
            table[static_cast<std::size_t>(i)] = value;
    };
    for (std::int32_t x = 0; x < logicalCount; ++x)
        fill(edge(x), edge(x + 1), x);
    for (std::int32_t x = 0; x < a1 - a0; ++x)
        fill(d0 + edge(x), std::min(d0 + edge(x + 1), d1), a0 + x);
    return table;
}

} // namespace

void CropEditorCore::layOutDeviceScreen()
{
    DeviceScreen& d = *m_device;
    const auto edge = [this](std::int32_t x) { return deviceEdge(x); };
    const std::int32_t w = m_virtualScreen->width();
    const std::int32_t h = m_virtualScreen->height();
    const Rect area = computeWorkArea();
    const std::int32_t dw = edge(w);
    const std::int32_t dh = edge(h);
    d.area = Rect{edge(area.left), edge(area.top), edge(area.right), edge(area.bottom)};
    d.logicalCorner = Point{area.left, area.top};
    d.columns = axisTable(dw, w, area.left, area.right, d.area.left, d.area.right, edge);
    d.rows = axisTable(dh, h, area.top, area.bottom, d.area.top, d.area.bottom, edge);
    d.background.setSize(dw, dh);
    for (std::int32_t y = 0; y < dh; ++y) {
        const Pixel* from = m_background->scanline(d.rows[static_cast<std::size_t>(y)]);
        Pixel* to = d.background.scanline(y);
        for (std::int32_t x = 0; x < dw; ++x)
            to[x] = from[d.columns[static_cast<std::size_t>(x)]];
    }
    d.background.markPixelsChanged();
    d.screen.setSize(dw, dh);
    d.laidOut = true;
    d.cache.invalidate();
}

void CropEditorCore::composeDeviceScreen(bool plain)
{
    DeviceScreen& d = *m_device;
    if (!d.laidOut)
        layOutDeviceScreen();
    const auto placeBackground = [&] { d.screen.placeBitmap(0, 0, &d.background, dmDrawWithTransparency, 255); };
    d.screen.markPixelsChanged();
    if (m_bitmap->isEmpty()) {
        d.cache.forgetFrame();
        placeBackground();
        return;
    }
    if (m_cropArea.left == m_cropArea.right && m_cropArea.top == m_cropArea.bottom)
        makeDefaultFrame();
    const Rect area = computeWorkArea();
    const Rect display{0, 0, area.width(), area.height()};
    if (plain || display.isEmpty() || d.area.isEmpty()) {
        // Step by step over the whole screen: background, display copy, the frame's layer.
        d.cache.forgetFrame();
        placeBackground();
        d.screen.setClip(d.area);
        d.screen.placeBitmap(d.area.left, d.area.top, m_resampledBitmap.get(), dmDrawWithTransparency, 255);
        d.screen.resetClip();
        composeDeviceFramePart(display);
        return;
    }
    Rect extent;
    Rect core;
    compose::frameRects(m_cropArea, m_moveOffset, m_anchorHalfSize, display, extent, core);
    const auto toDevice = [&](Rect r) {
        if (r.isEmpty())
            return Rect{};
        const std::int32_t w = d.area.width();
        const std::int32_t h = d.area.height();
        return Rect{std::min(deviceEdge(r.left), w), std::min(deviceEdge(r.top), h), std::min(deviceEdge(r.right), w),
                    std::min(deviceEdge(r.bottom), h)};
    };
    const Rect deviceExtent = toDevice(extent);
    const Rect deviceCore = toDevice(core);

    d.cache.beginFrame(d.screen, d.background, d.area, *m_resampledBitmap, deviceExtent, deviceCore);
    Rect parts[4];
    const int count = compose::frameParts(extent, core, parts);
    for (int i = 0; i < count; ++i)
        composeDeviceFramePart(parts[i]);
    d.cache.endFrame();
}

void CropEditorCore::composeDeviceFramePart(Rect part)
{
    DeviceScreen& d = *m_device;
    // The logical layer of this part, as the logical composition draws it ...
    DefaultBitmap layer(part.width(), part.height(), compose::shadeFill);
    // ... placed on every device pixel that falls into one of its pixels.
    const auto place = [&] {
        const std::int32_t x0 = std::min(deviceEdge(part.left), d.area.width());
        const std::int32_t x1 = std::min(deviceEdge(part.right), d.area.width());
        const std::int32_t y0 = std::min(deviceEdge(part.top), d.area.height());
        const std::int32_t y1 = std::min(deviceEdge(part.bottom), d.area.height());
        const std::int32_t columnShift = d.logicalCorner.x + part.left;
        const std::int32_t rowShift = d.logicalCorner.y + part.top;
        const std::int32_t* columns = d.columns.data() + d.area.left;
        for (std::int32_t y = y0; y < y1; ++y) {
            const Pixel* from =
                layer.scanline(d.rows[static_cast<std::size_t>(d.area.top) + static_cast<std::size_t>(y)] - rowShift);
            Pixel* to = d.screen.scanline(d.area.top + y) + d.area.left;
            for (std::int32_t x = x0; x < x1; ++x)
                transparencyBlend(to[x], from[columns[x] - columnShift]);
        }
    };
    // The layer goes onto the screen also when drawing on it fails half-way.
    try {
        drawFrame(layer, Point{part.left, part.top});
    } catch (...) {
        place();
        throw;
    }
    place();
}

} // namespace ramkor
