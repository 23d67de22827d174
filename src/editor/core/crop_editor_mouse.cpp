// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse handling: hovering picks what a press will do; a left press starts drawing,
// resizing or moving the frame; each move re-composes; the release commits. The keys work
// the frame through the same steps: each is a whole drag of one step.
#include "editor/core/crop_editor_core.h"
#include "editor/core/crop_editor_device.h"

#include <algorithm>

#include <array>
#include <utility>

namespace ramkor {

namespace {

bool isAnchor(Direction d)
{
    switch (d) {
    case dirNorth:
    case dirSouth:
    case dirWest:
    case dirEast:
    case dirNorth | dirWest:
    case dirSouth | dirWest:
    case dirNorth | dirEast:
    case dirSouth | dirEast:
        return true;
    default:
        return false;
    }
}

Cursor anchorCursor(Direction d)
{
    switch (d) {
    case dirNorth:
    case dirSouth:
        return crSizeNS;
    case dirWest:
    case dirEast:
        return crSizeWE;
    case dirNorth | dirWest:
    case dirSouth | dirEast:
        return crSizeNWSE;
    case dirSouth | dirWest:
    case dirNorth | dirEast:
        return crSizeNESW;
    case dirAll:
        return crSizeAll;
    default:
        return crCross;
    }
}

// The hover test's order: where hit zones overlap, the later anchor wins.
constexpr std::array<Direction, 8> hoverOrder{dirNorth | dirWest, dirWest, dirSouth | dirWest, dirSouth,
                                              dirSouth | dirEast, dirEast, dirNorth | dirEast, dirNorth};

} // namespace

void CropEditorCore::mouseDown(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y)
{
    const Rect area = computeWorkArea();
    const bool inside = area.left <= x && x <= area.right && area.top <= y && y <= area.bottom;
    if (!inside || button != mbLeft || (shift & ssDouble))
        return;
    m_buttonHeld = true;
    m_dragOrigin = Point{x - area.left, y - area.top};
    // The keys' series and their loupe end where the mouse takes over.
    endKeySeries();
    if (!empty())
        m_dragBefore = editState();
    if (!isAnchor(m_anchorSelected))
        return;
    m_dragOrigin = fixedCorner(m_anchorSelected);
}

Point CropEditorCore::fixedCorner(Direction anchor) const
{
    // The corner that stays where it is while this anchor is dragged.
    const Rect& f = m_cropArea;
    switch (anchor) {
    case dirNorth:
    case dirWest:
    case dirNorth | dirWest:
        return {f.right, f.bottom};
    case dirSouth | dirWest:
        return {f.right, f.top};
    case dirNorth | dirEast:
        return {f.left, f.bottom};
    default:
        return {f.left, f.top};
    }
}

void CropEditorCore::mouseMove(ShiftState, std::int32_t x, std::int32_t y)
{
    const Rect area = computeWorkArea();
    const bool inside = area.left <= x && x <= area.right && area.top <= y && y <= area.bottom;
    if (empty()) {
        setCursor(crDefault);
        return;
    }
    const Point p{x - area.left, y - area.top};
    if (m_buttonHeld) {
        m_mousePos = p;
        // The mouse's frame: the typed part gives way to the frame's own mapping.
        dropTypedPart();
        m_loupeDrag = true;
        m_loupeAnchor = m_anchorSelected;
        if (m_anchorSelected == dirAll) {
            setCursor(crSizeAll);
            m_moveOffset = moveOffsetFor(std::int64_t{p.x} - m_dragOrigin.x, std::int64_t{p.y} - m_dragOrigin.y);
        } else {
            // Drawing a new frame (no anchor) or resizing by an anchor.
            setCursor(anchorCursor(m_anchorSelected));
            m_cropArea = draggedFrame(m_dragOrigin, m_mousePos, m_anchorSelected);
        }
        recomposeAndRepaint();
        return;
    }
    if (!inside) {
        setCursor(crDefault);
        return;
    }
    // Hovering: only the cursor and the selected anchor change; nothing is composed.
    m_mousePos = p;
    Direction selected = dirNone;
    for (const Direction anchor : hoverOrder)
        if (isNearAnchor(p, anchorPoint(anchor)))
            selected = anchor;
    if (selected == dirNone && m_cropArea.left <= p.x && p.x <= m_cropArea.right && m_cropArea.top <= p.y &&
        p.y <= m_cropArea.bottom)
        selected = dirAll;
    m_anchorSelected = selected;
    setCursor(anchorCursor(selected));
}

void CropEditorCore::mouseUp(MouseButton, ShiftState, std::int32_t, std::int32_t)
{
    if (!m_buttonHeld)
        return;
    m_buttonHeld = false;
    commitDrag();
    const bool loupeShown = m_loupeDrag;
    m_loupeDrag = false;
    recomposeAndRepaint();
    if (loupeShown)
        invalidate(); // the loupe goes
    if (m_dragBefore) {
        const EditState before = *m_dragBefore;
        m_dragBefore.reset();
        record(before);
    }
    // Undo and Redo wait while the button is held.
    historyChanged();
}

void CropEditorCore::commitDrag()
{
    if (m_anchorSelected == dirAll) {
        m_cropArea.left += m_moveOffset.x;
        m_cropArea.right += m_moveOffset.x;
        m_cropArea.top += m_moveOffset.y;
        m_cropArea.bottom += m_moveOffset.y;
        m_moveOffset = Point{};
    } else {
        if (m_cropArea.left > m_cropArea.right)
            std::swap(m_cropArea.left, m_cropArea.right);
        if (m_cropArea.top > m_cropArea.bottom)
            std::swap(m_cropArea.top, m_cropArea.bottom);
    }
    m_anchorSelected = dirNone;
}

Point CropEditorCore::moveOffsetFor(std::int64_t dx, std::int64_t dy) const
{
    // Each offset cut so that the frame stays on the display: left and top first.
    const Rect bounds = computeDisplayRect(m_displayRect.width(), m_displayRect.height());
    if (m_cropArea.left + dx < 0)
        dx = -std::int64_t{m_cropArea.left};
    if (m_cropArea.right + dx > bounds.right)
        dx = std::int64_t{bounds.right} - m_cropArea.right;
    if (m_cropArea.top + dy < 0)
        dy = -std::int64_t{m_cropArea.top};
    if (m_cropArea.bottom + dy > bounds.bottom)
        dy = std::int64_t{bounds.bottom} - m_cropArea.bottom;
    return Point{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
}

Rect CropEditorCore::draggedFrame(Point origin, Point pointer, Direction anchor) const
{
    const Rect bounds = computeDisplayRect(m_displayRect.width(), m_displayRect.height());
    const Direction direction = directionBetween(origin, pointer);
    const Rect frame = constrainFrame(Rect{origin.x, origin.y, pointer.x, pointer.y}, direction, bounds, anchor);
    return enforceMinimumSize(frame, direction, bounds);
}

bool CropEditorCore::keyDown(FrameKey key, ShiftState shift)
{
    if (empty() || m_buttonHeld)
        return false;
    const ShiftState modifiers = shift & (ssShift | ssAlt | ssCtrl);
    if (modifiers != 0 && modifiers != ssShift && modifiers != ssAlt)
        return false;
    const EditState before = editState();
    dropTypedPart();
    const std::int32_t dx = key == FrameKey::left ? -1 : key == FrameKey::right ? 1 : 0;
    const std::int32_t dy = key == FrameKey::up ? -1 : key == FrameKey::down ? 1 : 0;
    if (modifiers == 0 || modifiers == ssShift) {
        // A move of the whole frame, clamped like the mouse's and applied like its release.
        const std::int32_t step = modifiers == ssShift ? 10 : 1;
        m_anchorSelected = dirAll;
        m_moveOffset = moveOffsetFor(std::int64_t{dx} * step, std::int64_t{dy} * step);
        m_loupeAnchor = dirAll;
    } else {
        // The east anchor (Left, Right) or the south one (Up, Down): selected, pressed at its
        // point, the pointer moved by one pixel and released.
        const Direction anchor = dx != 0 ? dirEast : dirSouth;
        m_anchorSelected = anchor;
        const Point at = anchorPoint(anchor);
        m_cropArea = draggedFrame(fixedCorner(anchor), Point{at.x + dx, at.y + dy}, anchor);
        m_loupeAnchor = anchor;
    }
    commitDrag();
    m_loupeKeys = true;
    recomposeAndRepaint();
    record(before, 0, Recording::keySeries);
    return true;
}

namespace {

Rect boundsOf(Rect a, Rect b)
{
    if (a.right <= a.left || a.bottom <= a.top)
        return b;
    if (b.right <= b.left || b.bottom <= b.top)
        return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

} // namespace

std::optional<CropEditorCore::FrameOnScreen> CropEditorCore::frameOnScreen() const
{
    const Rect area = computeWorkArea();
    if (m_bitmap->isEmpty() || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    FrameOnScreen f;
    compose::frameRects(m_cropArea, m_moveOffset, m_anchorHalfSize, Rect{0, 0, area.width(), area.height()}, f.extent,
                        f.core);
    for (Rect* r : {&f.extent, &f.core})
        *r = Rect{r->left + area.left, r->top + area.top, r->right + area.left, r->bottom + area.top};
    return f;
}

void CropEditorCore::recomposeAndRepaint()
{
    const std::optional<FrameOnScreen> before = m_shownFrame;
    composeVirtualScreen();
    const std::optional<FrameOnScreen> after = frameOnScreen();
    if (m_host && before && after) {
        // Outside both frames the picture was shaded and stays so; inside both frames'
        // untouched parts it was plain and stays so: only the ring between can change. A
        // pixel more around it covers the device pixels a logical edge splits.
        Rect all = boundsOf(before->extent, after->extent);
        all = Rect{all.left - 1, all.top - 1, all.right + 1, all.bottom + 1};
        Rect untouched{
            std::max(before->core.left, after->core.left) + 1, std::max(before->core.top, after->core.top) + 1,
            std::min(before->core.right, after->core.right) - 1, std::min(before->core.bottom, after->core.bottom) - 1};
        if (untouched.right <= untouched.left || untouched.bottom <= untouched.top)
            untouched = Rect{all.left, all.top, all.left, all.top};
        Rect parts[4];
        const int count = compose::frameParts(all, untouched, parts);
        m_host->repaintParts(parts, count);
    } else {
        repaintNow();
    }
    m_shownFrame = after;
    frameChanged();
}

} // namespace ramkor
