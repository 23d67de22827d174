// SPDX-License-Identifier: GPL-3.0-or-later
// The typed part: numbers in picture pixels that the part follows exactly, for the sizes
// a display pixel of a large photo cannot reach. The frame only shows it, at the nearest
// display rectangle.
#include "editor/core/crop_editor_core.h"

#include <algorithm>

namespace ramkor {

namespace {

// Round(v × num ÷ den) with halves up, for non-negative v.
std::int64_t scaleRounded(std::int64_t v, std::int64_t num, std::int64_t den)
{
    return (2 * v * num + den) / (2 * den);
}

} // namespace

Rect CropEditorCore::clampPart(Rect part, std::optional<PartField> driver) const
{
    const std::int64_t pw = m_bitmap->width(), ph = m_bitmap->height();
    const std::int64_t left = std::min(part.left, part.right), top = std::min(part.top, part.bottom);
    std::int64_t w = std::int64_t{std::max(part.left, part.right)} - left;
    std::int64_t h = std::int64_t{std::max(part.top, part.bottom)} - top;
    const std::int64_t ax = m_aspect.reduced().horizontal, ay = m_aspect.reduced().vertical;
    // The lock holds where one block fits in the picture at all, as in the frame's mapping.
    const bool lock = m_keepAspectRatio && ax > 0 && ay > 0 && ax <= pw && ay <= ph;
    // The position first, so that what was typed stays where it can: inside, with room for
    // a pixel (a block under the lock); the size then reaches no further than the edge.
    const std::int64_t x = std::clamp<std::int64_t>(left, 0, pw - (lock ? ax : 1));
    const std::int64_t y = std::clamp<std::int64_t>(top, 0, ph - (lock ? ay : 1));
    if (lock) {
        std::int64_t k = 0;
        if (driver == PartField::width)
            k = (2 * w + ax) / (2 * ax); // the nearest whole number of blocks
        else if (driver == PartField::height)
            k = (2 * h + ay) / (2 * ay);
        else
            k = std::min(w / ax, h / ay); // the largest that fits in what was given
        k = std::clamp<std::int64_t>(k, 1, std::min((pw - x) / ax, (ph - y) / ay));
        w = k * ax;
        h = k * ay;
    } else {
        w = std::clamp<std::int64_t>(w, 1, pw - x);
        h = std::clamp<std::int64_t>(h, 1, ph - y);
    }
    return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(x + w),
                static_cast<std::int32_t>(y + h)};
}

Rect CropEditorCore::setTypedPart(Rect part)
{
    if (empty())
        return Rect{};
    holdTypedPart(clampPart(part, std::nullopt));
    return *m_typedPart;
}

Rect CropEditorCore::typePartField(PartField field, std::int32_t value)
{
    if (empty())
        return Rect{};
    // The other numbers as the fields show them: the part Save cropped writes now.
    const CropPart shown = cropPart();
    Rect part = m_typedPart     ? *m_typedPart
                : shown.valid() ? shown.rect
                                : Rect{0, 0, m_bitmap->width(), m_bitmap->height()};
    const std::int32_t w = part.width(), h = part.height();
    switch (field) {
    case PartField::x:
        part.left = value;
        part.right = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{value} + w, INT32_MAX));
        break;
    case PartField::y:
        part.top = value;
        part.bottom = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{value} + h, INT32_MAX));
        break;
    case PartField::width:
        part.right =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{part.left} + std::max(value, 0), INT32_MAX));
        break;
    case PartField::height:
        part.bottom =
            static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{part.top} + std::max(value, 0), INT32_MAX));
        break;
    }
    holdTypedPart(clampPart(part, field));
    return *m_typedPart;
}

std::int32_t CropEditorCore::partFieldStep(PartField field) const
{
    const AspectPair r = m_aspect.reduced();
    const bool lock = m_keepAspectRatio && r.horizontal > 0 && r.vertical > 0 && !empty() &&
                      r.horizontal <= m_bitmap->width() && r.vertical <= m_bitmap->height();
    if (!lock)
        return 1;
    if (field == PartField::width)
        return r.horizontal;
    if (field == PartField::height)
        return r.vertical;
    return 1;
}

void CropEditorCore::holdTypedPart(Rect part)
{
    endKeySeries();
    const EditState before = editState();
    m_typedPart = part;
    m_moveOffset = Point{};
    showTypedPart();
    composeVirtualScreen();
    invalidate();
    frameChanged();
    record(before);
}

void CropEditorCore::showTypedPart()
{
    if (!m_typedPart || empty())
        return;
    const std::int64_t dw = m_displayRect.width(), dh = m_displayRect.height();
    const std::int64_t pw = m_bitmap->width(), ph = m_bitmap->height();
    const Rect p = *m_typedPart;
    std::int64_t l = scaleRounded(p.left, dw, pw), r = scaleRounded(p.right, dw, pw);
    std::int64_t t = scaleRounded(p.top, dh, ph), b = scaleRounded(p.bottom, dh, ph);
    // A part thinner than a display pixel still shows as one.
    if (r == l) {
        r = std::min(l + 1, dw);
        l = r - 1;
    }
    if (b == t) {
        b = std::min(t + 1, dh);
        t = b - 1;
    }
    m_cropArea = Rect{static_cast<std::int32_t>(l), static_cast<std::int32_t>(t), static_cast<std::int32_t>(r),
                      static_cast<std::int32_t>(b)};
}

} // namespace ramkor
