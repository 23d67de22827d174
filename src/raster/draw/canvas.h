// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing-canvas object of a bitmap: smoothed shape filling on top of the pixel rules.
#pragma once

#include "raster/core/geometry.h"
#include "raster/core/pixel.h"
#include "raster/draw/bevel_style.h"

#include <cstdint>

namespace ramkor {

class CustomBitmap;

class BitmapCanvas {
  public:
    explicit BitmapCanvas(CustomBitmap& bitmap) : m_bitmap(bitmap) {}

    // Smoothed (anti-aliased) filling; on from creation.
    bool antialiasing = true;

    // Draws a bevel frame of the given width inside r (style bvLowered or bvRaised; any
    // other value draws nothing) and shrinks r by the width on every side.
    void drawBevel(Rect& r, std::int32_t width, int style, Pixel colorA, Pixel colorB);

  private:
    CustomBitmap& m_bitmap;
};

} // namespace ramkor
