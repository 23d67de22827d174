// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor core needs of whatever hosts it: a widget, the command-line
// interpreter, a test or a benchmark. The core never paints; it asks its host to.
#pragma once

#include "raster/core/geometry.h"
#include "raster/core/pixel.h"

#include <cstdint>
#include <string_view>

namespace ramkor {

// The cursor constants with the platform's own numbers.
enum Cursor : int {
    crDefault = 0,
    crCross = -3,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crSizeAll = -22,
};

// "crSizeNWSE" and so on; "crUnknown" for a value outside the list.
std::string_view cursorName(Cursor cursor);

// The four system colours the bevels are drawn in, as 0x00BBGGRR colour values.
struct SystemColors {
    // A desktop's usual greys, for hosts without a palette of their own.
    Color cl3DDkShadow = 0x00696969;
    Color clBtnHighlight = 0x00FFFFFF;
    Color clBtnShadow = 0x00A0A0A0;
    Color cl3DLight = 0x00E3E3E3;

    friend constexpr bool operator==(const SystemColors&, const SystemColors&) = default;
};

class EditorHost {
  public:
    virtual ~EditorHost() = default;
    // Repaint later (the platform's invalidate).
    virtual void invalidate() = 0;
    // Repaint before returning (the platform's immediate repaint).
    virtual void repaintNow() = 0;
    // The same for a drag step: only `parts` (control coordinates) show anything new; the
    // rest is as the last paint left it. A host that cannot repaint parts repaints it all.
    virtual void repaintParts(const Rect* parts, int count)
    {
        (void)parts;
        (void)count;
        repaintNow();
    }
    virtual void setCursor(Cursor cursor) = 0;
    virtual SystemColors systemColors() const = 0;
    // The frame, the picture or the lock changed, so the part of the picture that the
    // frame marks may have changed. Called on every drag step: keep it cheap.
    virtual void frameChanged() {}
    // The undo history changed: what Undo and Redo would do, or whether they can.
    virtual void historyChanged() {}
};

// Mouse notifications as the platform reports them.
enum MouseButton : int {
    mbLeft = 0,
    mbRight = 1,
    mbMiddle = 2,
};

// The keys and buttons down with a mouse notification, as a bit set.
using ShiftState = std::uint32_t;
inline constexpr ShiftState ssShift = 1u << 0;
inline constexpr ShiftState ssAlt = 1u << 1;
inline constexpr ShiftState ssCtrl = 1u << 2;
inline constexpr ShiftState ssLeft = 1u << 3;
inline constexpr ShiftState ssRight = 1u << 4;
inline constexpr ShiftState ssMiddle = 1u << 5;
inline constexpr ShiftState ssDouble = 1u << 6;

} // namespace ramkor
