// SPDX-License-Identifier: GPL-3.0-or-later
// Crop-frame geometry: directions, anchor hit zones, the ratio lock and display bounds,
// the minimum size and the default frame.
#include "editor/core/crop_editor_core.h"

#include <cstdlib>

namespace ramkor {

namespace {

// Trunc(a / b * n): quotient and product in extended precision, truncated toward zero.
// The quotient is deliberately not reduced first: 5 / 7 * 21 gives 14, not 15.
std::int64_t truncRatio(std::int32_t a, std::int32_t b, std::int64_t n)
{
    // A zero divisor yields 0 instead of dividing, so a ratio with a zero side produces a zero
    // length.
    if (b == 0)
        return 0;
    // Example: truncRatio(3, 2, 5) computes 1.5 × 5 = 7.5 and returns 7.
    const long double q = static_cast<long double>(a) / static_cast<long double>(b);
    return static_cast<std::int64_t>(q * static_cast<long double>(n));
}

// Takes the 64-bit intermediates used below back to the 32-bit coordinates of Rect.
std::int32_t narrow(std::int64_t v)
{
    return static_cast<std::int32_t>(v);
}

} // namespace

// Gives where b lies as seen from a; equal coordinates add no bit. Example: a = (0, 0) and b =
// (10, -5) give dirEast | dirNorth, and equal points give dirNone.
Direction CropEditorCore::directionBetween(Point a, Point b)
{
    Direction d = dirNone;
    if (a.x > b.x)
        d |= dirWest;
    if (a.x < b.x)
        d |= dirEast;
    if (a.y > b.y)
        d |= dirNorth;
    if (a.y < b.y)
        d |= dirSouth;
    return d;
}

// The hit zone is the square within anchorSize() of the anchor, with inclusive bounds, widened to
// 64 bits so that anchor ± size cannot overflow. Example: an anchor at x 100 with size 4 accepts x
// from 96 to 104.
bool CropEditorCore::isNearAnchor(Point mouse, Point anchor) const
{
    const std::int64_t s = anchorSize();
    return std::int64_t{anchor.x} - s <= mouse.x && mouse.x <= std::int64_t{anchor.x} + s &&
           std::int64_t{anchor.y} - s <= mouse.y && mouse.y <= std::int64_t{anchor.y} + s;
}

Rect CropEditorCore::constrainFrame(Rect frame, Direction direction, Rect bounds) const
{
    return constrainFrame(frame, direction, bounds, m_anchorSelected);
}

// The frame runs from a fixed origin (left, top) to the pointer (right, bottom) and may be
// inverted. Only the right and bottom are moved, and the result keeps that orientation.
Rect CropEditorCore::constrainFrame(Rect frame, Direction direction, Rect bounds, Direction anchor) const
{
    const std::int64_t l = frame.left, t = frame.top, r = frame.right, b = frame.bottom;
    const std::int64_t bl = bounds.left, bt = bounds.top, br = bounds.right, bb = bounds.bottom;
    const std::int32_t rh = m_aspect.reduced().horizontal;
    const std::int32_t rv = m_aspect.reduced().vertical;
    bool clamped = false;
    std::int64_t w = 0;
    std::int64_t h = 0;

    // A north anchor's fixed corner is the frame's right and bottom, so under the ratio lock its
    // width grows leftward (l - w); a south anchor's grows rightward.
    if (anchor == dirNorth || anchor == dirSouth) {
        // The mouse's y drives; the width follows the ratio or stays as it was.
        h = b - t;
        if (direction & dirSouth) {
            if (t + h > bb)
                h = bb - t;
        } else if (t + h < bt) {
            h = bt - t;
        }
        if (m_keepAspectRatio) {
            // Example: with a 4:3 ratio, h = -90 gives w = 120.
            w = truncRatio(rh, rv, std::llabs(h));
            if (anchor == dirNorth) {
                if (l - w < bl) {
                    w = l - bl;
                    clamped = true;
                }
            } else if (l + w > br) {
                w = br - l;
                clamped = true;
            }
            // The height is recomputed from the cut width and keeps its sign. Example: w = 60 at
            // 4:3 gives h = ±45.
            if (clamped)
                h = h > 0 ? truncRatio(rv, rh, w) : -truncRatio(rv, rh, w);
        } else {
            // Unlocked, the width is the committed frame's own width, whatever the pointer's x.
            w = std::llabs(std::int64_t{m_cropArea.right} - m_cropArea.left);
        }
        return anchor == dirNorth ? Rect{narrow(l), narrow(t), narrow(l - w), narrow(t + h)}
                                  : Rect{narrow(l), narrow(t), narrow(l + w), narrow(t + h)};
    }

    // Every other branch starts from the width, clamped on the moving side only.
    w = r - l;
    // Each clamp applies only when the drag moves toward that side. A frame inverted past the
    // origin is cut at the opposite bound.
    if ((direction & dirEast) && l + w > br)
        w = br - l;
    if ((direction & dirWest) && l + w < bl)
        w = bl - l;

    // A west anchor's fixed corner is the right and bottom, so its locked height extends upward (t
    // - h).
    if (anchor == dirWest || anchor == dirEast) {
        if (m_keepAspectRatio) {
            h = truncRatio(rv, rh, std::llabs(w));
            if (anchor == dirWest) {
                if (t - h < bt) {
                    h = t - bt;
                    clamped = true;
                }
            } else if (t + h > bb) {
                h = bb - t;
                clamped = true;
            }
            if (clamped)
                w = w > 0 ? truncRatio(rh, rv, h) : -truncRatio(rh, rv, h);
        } else {
            // Unlocked, the height stays the committed frame's height.
            h = std::llabs(std::int64_t{m_cropArea.bottom} - m_cropArea.top);
        }
        return anchor == dirWest ? Rect{narrow(l), narrow(t), narrow(l + w), narrow(t - h)}
                                 : Rect{narrow(l), narrow(t), narrow(l + w), narrow(t + h)};
    }

    // A corner, or a new frame.
    if (m_keepAspectRatio) {
        h = truncRatio(rv, rh, std::llabs(w));
        // The height takes the pointer's vertical side: a pointer level with or above the origin
        // makes it negative.
        if (b - t <= 0)
            h = -h;
        const bool south = (direction & dirSouth) != 0;
        // There are four cases, by the sign of h and the south bit. Each cuts the height at the
        // bound it would cross and marks the width for recomputation.
        if (h > 0) {
            if (south && t + h > bb) {
                h = bb - t;
                clamped = true;
            } else if (!south && t - h < bt) {
                h = t - bt;
                clamped = true;
            }
        } else {
            if (south && t - h > bb) {
                h = t - bb;
                clamped = true;
            } else if (!south && t + h < bt) {
                h = bt - t;
                clamped = true;
            }
        }
        // The width is recomputed from the clamped height and keeps its own sign.
        if (clamped)
            w = w > 0 ? truncRatio(rh, rv, std::llabs(h)) : -truncRatio(rh, rv, std::llabs(h));
    } else {
        // Without the lock, width and height are clamped independently.
        h = b - t;
        if ((direction & dirSouth) && t + h > bb)
            h = bb - t;
        if ((direction & dirNorth) && t + h < bt)
            h = bt - t;
    }
    return Rect{narrow(l), narrow(t), narrow(l + w), narrow(t + h)};
}

// A side shorter than its minimum becomes exactly the minimum, grown in the drag's direction. This
// is done only when the picture itself is larger than that minimum.
Rect CropEditorCore::enforceMinimumSize(Rect frame, Direction direction, Rect bounds) const
{
    std::int64_t l = frame.left, t = frame.top, r = frame.right, b = frame.bottom;
    bool widened = false;
    // The minimums are display pixels but are weighed against the picture's own size.
    if (std::llabs(r - l) < m_minWidth && m_bitmap->width() > m_minWidth) {
        const std::int64_t w = m_minWidth;
        if (direction & dirEast) {
            // With no room past the bound, the whole side moves to end at the bound, so the origin
            // shifts too.
            if (l + w > bounds.right) {
                l = std::int64_t{bounds.right} - w;
                r = bounds.right;
            } else {
                r = l + w;
            }
        } else if (l - w < bounds.left) {
            // The west variant keeps the frame inverted. Example: minimum 20, bounds.left 0, l =
            // 10 gives l = 20 and r = 0.
            l = std::int64_t{bounds.left} + w;
            r = bounds.left;
        } else {
            r = l - w;
        }
        // Under the ratio lock, a widened frame also takes the minimum height, even when its
        // height was already enough.
        widened = m_keepAspectRatio;
    }
    if ((std::llabs(b - t) < m_minHeight && m_bitmap->height() > m_minHeight) || widened) {
        const std::int64_t h = m_minHeight;
        if (direction & dirSouth) {
            if (t + h > bounds.bottom) {
                t = std::int64_t{bounds.bottom} - h;
                b = bounds.bottom;
            } else {
                b = t + h;
            }
        } else if (t - h < bounds.top) {
            t = std::int64_t{bounds.top} + h;
            b = bounds.top;
        } else {
            b = t - h;
        }
    }
    return Rect{narrow(l), narrow(t), narrow(r), narrow(b)};
}

void CropEditorCore::makeDefaultFrame()
{
    const Rect display = computeDisplayRect(*m_bitmap);
    // For a display with positive size this is dirSouth | dirEast, so both clamps act on the right
    // and bottom.
    const Direction direction = directionBetween(Point{0, 0}, Point{display.right, display.bottom});
    const Rect bounds = computeDisplayRect(m_displayRect.width(), m_displayRect.height());
    // Always the frame for the whole display, whichever anchor the pointer last hovered:
    // that is the frame every caller means.
    const Rect frame = constrainFrame(display, direction, bounds, dirNone);
    m_cropArea = enforceMinimumSize(frame, direction, bounds);
}

Point CropEditorCore::anchorPoint(Direction anchor) const
{
    const Rect& f = m_cropArea;
    // The midpoints are truncated toward zero. Example: left 10, right 15 gives 12; an inverted
    // left 15, right 10 gives 13.
    const std::int32_t midX = f.left + (f.right - f.left) / 2;
    const std::int32_t midY = f.top + (f.bottom - f.top) / 2;
    switch (anchor) {
    case dirNorth | dirWest:
        return {f.left, f.top};
    case dirWest:
        return {f.left, midY};
    case dirSouth | dirWest:
        return {f.left, f.bottom};
    case dirSouth:
        return {midX, f.bottom};
    case dirSouth | dirEast:
        return {f.right, f.bottom};
    case dirEast:
        return {f.right, midY};
    case dirNorth | dirEast:
        return {f.right, f.top};
    case dirNorth:
        return {midX, f.top};
    // dirNone, dirAll and any other value have no anchor point and give (0, 0).
    default:
        return {};
    }
}

} // namespace ramkor
