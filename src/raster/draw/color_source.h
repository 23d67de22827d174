// SPDX-License-Identifier: GPL-3.0-or-later
// Colour sources: positioned at a pixel, they yield its colour and then those of the
// pixels to its right, one after another.
#pragma once

#include "raster/core/geometry.h"
#include "raster/core/pixel.h"
#include "raster/draw/gradient_type.h"

#include <cstdint>

namespace ramkor {

class ColorSource {
  public:
    virtual ~ColorSource() = default;
    virtual void scanMoveTo(std::int32_t x, std::int32_t y) = 0;
    virtual Pixel scanNextPixel() = 0;
};

// Gradient between two colours along the line from origin to end (linear kind only).
class GradientScanner : public ColorSource {
  public:
    GradientScanner(Pixel color1, Pixel color2, GradientType kind, PointF origin, PointF end,
                    bool gammaCorrection = true, bool sinus = false);

    void scanMoveTo(std::int32_t x, std::int32_t y) override;
    Pixel scanNextPixel() override;
    // The colour of one pixel, without moving the scan position.
    Pixel colorAt(std::int32_t x, std::int32_t y) const;

  private:
    Pixel m_color1;
    Pixel m_color2;
    GradientType m_kind;
    PointF m_origin;
    PointF m_end;
    bool m_gammaCorrection;
    bool m_sinus;
    float m_unitX = 0;
    float m_unitY = 0;
    float m_factor = 0; // 65536 / distance
    std::int32_t m_scanX = 0;
    std::int32_t m_scanY = 0;
};

} // namespace ramkor
