// SPDX-License-Identifier: GPL-3.0-or-later
// What composing the editor keeps between calls, so that a drag step rewrites only the rows
// where the frame was or now is: the work area's background with the display copy on it,
// plain and shaded, the background's pixels that blend rather than cover, and where the
// last frame was drawn. One serves the logical screen, another the device-resolution one.
#pragma once

#include "raster/core/bitmap.h"
#include "raster/core/geometry.h"

#include <memory>
#include <vector>

namespace ramkor {

namespace compose {
// The shade over the picture outside the frame.
inline constexpr Pixel shadeFill{0, 0, 0, 128};
} // namespace compose

class CompositionCache {
  public:
    // An input other than the frame changed (the background, the work area, the display
    // copy): the next frame builds everything again and starts over on the whole screen.
    void invalidate()
    {
        m_valid = false;
        m_frameDrawn = false;
    }
    // The same, and the kept bitmaps give their memory back.
    void release();
    // The screen was composed otherwise: the next frame starts over on the whole screen.
    void forgetFrame() { m_frameDrawn = false; }

    // Brings `screen` to the new frame's picture: the background and the work area (`area`,
    // in pixels of the screen and of `background`) as they were are kept; on the rows where
    // the last frame or the new one lies, the display copy (`displayCopy`, placed at the
    // work area's corner) shows plain within the new extent and shaded elsewhere. `extent`
    // and `core` (where the frame draws, and the untouched part inside) are in pixels of the
    // work area. The caller then draws the frame itself and calls endFrame().
    void beginFrame(CustomBitmap& screen, const CustomBitmap& background, Rect area, const CustomBitmap& displayCopy,
                    Rect extent, Rect core);
    // The frame begun last is on the screen.
    void endFrame() { m_frameDrawn = true; }

  private:
    void refresh(const CustomBitmap& background, Rect area, const CustomBitmap& displayCopy);

    std::unique_ptr<CustomBitmap> m_base;
    std::unique_ptr<CustomBitmap> m_shaded;
    // Background pixels outside the work area that are not opaque (the bevel corners):
    // placing the background blends them with what the screen held.
    std::vector<Point> m_softBackgroundPixels;
    bool m_valid = false;
    bool m_frameDrawn = false;
    Rect m_drawnExtent; // the frame's box with its anchors, clipped to the work area
    Rect m_drawnCore;   // the part of it that shows the picture unshaded and untouched
};

} // namespace ramkor
