// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the picture that the frame marks, and its copy. The frame lives in display
// pixels; the part is in the held picture's own pixels, mapped by the same scale and the
// same rounding as the frame's carrying, so that the editor, the command line and the
// tests agree to the pixel.
#include "editor/core/crop_editor_core.h"

#include "editor/core/lossless_part.h"
#include "raster/core/errors.h"
#include "raster/core/jpeg_source.h"

#include <algorithm>
#include <cmath>

namespace ramkor {

namespace {

constexpr const char* sNoPictureToCrop = "There is no picture to crop";
constexpr const char* sFrameOutsidePicture = "The crop frame lies outside the picture";

// Wide enough for every product of the lock's rule, whatever sizes a caller passes.
__extension__ typedef __int128 Wide;

// Round(c × s) halves to even, the product in extended precision: the carrying's rule.
std::int64_t mapEdge(std::int64_t c, double s)
{
    return static_cast<std::int64_t>(std::nearbyint(static_cast<long double>(c) * s));
}

std::int64_t floorHalf(std::int64_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// One axis of the part: [lo, hi) widened to one pixel where it has none.
void widenToOnePixel(std::int64_t& lo, std::int64_t& hi, std::int64_t size)
{
    if (hi != lo)
        return;
    hi = lo + 1;
    if (hi > size) {
        lo = size - 1;
        hi = size;
    }
}

} // namespace

// The rule, step by step:
//  1. the frame, ordered, clipped to the display [0, DW] x [0, DH]; without width or height
//     there is no part;
//  2. each edge times the carrying's scale (PW / DW, PH / DH as doubles), rounded to the
//     nearest integer, halves to even;
//  3. an axis without a pixel gets one, moved back inside where it would pass the edge;
//  4. under the lock the part becomes k·AX x k·AY for the reduced ratio AX:AY, with
//     k = ⌊(w·AY + h·AX + AX·AY) / (2·AX·AY)⌋ (the nearest whole number of ratio blocks to
//     the part's mean size), at most ⌊(w + ⌈PW / DW⌉) / AX⌋ and ⌊(h + ⌈PH / DH⌉) / AY⌋ (so
//     that a frame far from the ratio, such as one clipped by the display, gives a part
//     reaching past it by no more than one display pixel's worth) and at most what the
//     picture holds; centred on the unlocked part (floor division) and then shifted to lie
//     inside, and at least one block where the picture holds one. With k = 0 (a picture
//     smaller than one block) the unlocked part stays.
CropPart CropEditorCore::mapCropPart(Rect frame, std::int32_t displayWidth, std::int32_t displayHeight,
                                     std::int32_t pictureWidth, std::int32_t pictureHeight, bool keepAspectRatio,
                                     AspectPair ratio)
{
    if (pictureWidth <= 0 || pictureHeight <= 0 || displayWidth <= 0 || displayHeight <= 0)
        return CropPart{Rect{}, sNoPictureToCrop};
    const std::int64_t dw = displayWidth, dh = displayHeight, pw = pictureWidth, ph = pictureHeight;
    const std::int64_t l = std::clamp<std::int64_t>(std::min(frame.left, frame.right), 0, dw);
    const std::int64_t r = std::clamp<std::int64_t>(std::max(frame.left, frame.right), 0, dw);
    const std::int64_t t = std::clamp<std::int64_t>(std::min(frame.top, frame.bottom), 0, dh);
    const std::int64_t b = std::clamp<std::int64_t>(std::max(frame.top, frame.bottom), 0, dh);
    if (r <= l || b <= t)
        return CropPart{Rect{}, sFrameOutsidePicture};

    const double sx = static_cast<double>(pictureWidth) / displayWidth;
    const double sy = static_cast<double>(pictureHeight) / displayHeight;
    std::int64_t x0 = mapEdge(l, sx), x1 = mapEdge(r, sx);
    std::int64_t y0 = mapEdge(t, sy), y1 = mapEdge(b, sy);
    widenToOnePixel(x0, x1, pw);
    widenToOnePixel(y0, y1, ph);

    const std::int64_t ax = ratio.horizontal, ay = ratio.vertical;
    if (keepAspectRatio && ax > 0 && ay > 0) {
        const std::int64_t w = x1 - x0, h = y1 - y0;
        const Wide blocks = (Wide{w} * ay + Wide{h} * ax + Wide{ax} * ay) / (Wide{2} * ax * ay);
        // No further than one display pixel's worth past the frame on either axis.
        const std::int64_t acrossWidth = (w + (pw + dw - 1) / dw) / ax;
        const std::int64_t acrossHeight = (h + (ph + dh - 1) / dh) / ay;
        const Wide fits = std::min<Wide>(pw / ax, ph / ay);
        // At least one block where the picture holds one: a thin frame must not leave the
        // locked part out of proportion.
        const std::int64_t k = static_cast<std::int64_t>(
            std::max<Wide>(std::min<Wide>({blocks, Wide{acrossWidth}, Wide{acrossHeight}, fits}), fits > 0 ? 1 : 0));
        if (k > 0) {
            const std::int64_t kw = k * ax, kh = k * ay;
            x0 = std::clamp<std::int64_t>(x0 + floorHalf(w - kw), 0, pw - kw);
            y0 = std::clamp<std::int64_t>(y0 + floorHalf(h - kh), 0, ph - kh);
            x1 = x0 + kw;
            y1 = y0 + kh;
        }
    }
    return CropPart{Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
                         static_cast<std::int32_t>(y1)},
                    nullptr};
}

CropPart CropEditorCore::cropPart() const
{
    if (empty())
        return CropPart{Rect{}, sNoPictureToCrop};
    // A typed part is used as typed: never moved onto the block grid, so it is written
    // without loss only where it already lies on it.
    if (m_typedPart)
        return CropPart{*m_typedPart, nullptr, partWritableWithoutLoss(*m_bitmap, *m_typedPart)};
    // The frame as it is shown: in the middle of a move it stands at its offset.
    const Rect shown{m_cropArea.left + m_moveOffset.x, m_cropArea.top + m_moveOffset.y,
                     m_cropArea.right + m_moveOffset.x, m_cropArea.bottom + m_moveOffset.y};
    CropPart part = mapCropPart(shown, m_displayRect.width(), m_displayRect.height(), m_bitmap->width(),
                                m_bitmap->height(), m_keepAspectRatio, m_aspect.reduced());
    if (!part.valid())
        return part;
    // Moved onto the block grid after the mapping; where no proportional part fits there,
    // the lock's part stays and is encoded again.
    if (m_losslessCrop)
        if (const std::optional<Size> grid = losslessGrid(*m_bitmap)) {
            const bool lock = m_keepAspectRatio && m_aspect.reduced().horizontal > 0 && m_aspect.reduced().vertical > 0;
            const std::optional<Rect> snapped =
                partOnBlockGrid(part.rect, *grid, Size{m_bitmap->width(), m_bitmap->height()},
                                lock ? m_aspect.reduced().horizontal : 0, lock ? m_aspect.reduced().vertical : 0);
            if (snapped)
                part.rect = *snapped;
        }
    part.lossless = partWritableWithoutLoss(*m_bitmap, part.rect);
    return part;
}

void CropEditorCore::setLosslessCrop(bool value)
{
    if (value == m_losslessCrop)
        return;
    m_losslessCrop = value;
    // The frame stays; the part it marks may move.
    frameChanged();
}

Rect CropEditorCore::cropRect() const
{
    const CropPart part = cropPart();
    if (!part.valid())
        throw Error(part.error);
    return part.rect;
}

std::unique_ptr<CustomBitmap> CropEditorCore::croppedBitmap() const
{
    return copyPart(*m_bitmap, cropRect());
}

} // namespace ramkor
