// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/draw/blend.h"
#include "raster/draw/color_source.h"

#include <algorithm>
#include <cmath>

namespace ramkor {

namespace {

constexpr float two31 = 2147483648.0f;

// Colour between c1 (a = 0) and c2 (a = 65536), in linear light with gamma correction.
Pixel interpolate(Pixel c1, Pixel c2, std::uint32_t a, bool gamma)
{
    const std::uint32_t b = 65536 - a;
    const auto mix = [&](std::uint8_t v1, std::uint8_t v2) -> std::uint8_t {
        if (gamma)
            return gammaCompress[(gammaExpand[v1] * b + gammaExpand[v2] * a + 32767) >> 16];
        return static_cast<std::uint8_t>((v1 * 257u * b + v2 * 257u * a + 32767) >> 24);
    };
    const auto alpha = static_cast<std::uint8_t>((c1.alpha * 257u * b + c2.alpha * 257u * a + 32767) >> 24);
    return Pixel{mix(c1.blue, c2.blue), mix(c1.green, c2.green), mix(c1.red, c2.red), alpha};
}

} // namespace

GradientScanner::GradientScanner(Pixel color1, Pixel color2, GradientType kind, PointF origin, PointF end,
                                 bool gammaCorrection, bool sinus)
    : m_color1(color1), m_color2(color2), m_kind(kind), m_origin(origin), m_end(end),
      m_gammaCorrection(gammaCorrection), m_sinus(sinus)
{
    // A transparent end takes the other end's colour, so that fading out does not pass
    // through black.
    if (m_color1.alpha == 0 && m_color2.alpha != 0)
        m_color1 = Pixel{m_color2.blue, m_color2.green, m_color2.red, 0};
    else if (m_color2.alpha == 0 && m_color1.alpha != 0)
        m_color2 = Pixel{m_color1.blue, m_color1.green, m_color1.red, 0};
    const float dx = end.x - origin.x;
    const float dy = end.y - origin.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > 0) {
        m_unitX = dx / distance;
        m_unitY = dy / distance;
        m_factor = 65536.0f / distance;
    }
}

void GradientScanner::scanMoveTo(std::int32_t x, std::int32_t y)
{
    m_scanX = x;
    m_scanY = y;
}

Pixel GradientScanner::scanNextPixel()
{
    const Pixel p = colorAt(m_scanX, m_scanY);
    ++m_scanX;
    return p;
}

Pixel GradientScanner::colorAt(std::int32_t x, std::int32_t y) const
{
    // A gradient of no length has nothing to run along: it is its first colour.
    if (m_factor == 0)
        return m_color1;
    const float px = static_cast<float>(x) - m_origin.x;
    const float py = static_cast<float>(y) - m_origin.y;
    float t = 0;
    switch (m_kind) {
    case gtLinear:
        t = (px * m_unitX + py * m_unitY) * m_factor;
        break;
    case gtReflected:
        t = std::fabs(px * m_unitX + py * m_unitY) * m_factor;
        break;
    case gtDiamond:
        t = std::max(std::fabs(px * m_unitX + py * m_unitY), std::fabs(py * m_unitX - px * m_unitY)) * m_factor;
        break;
    case gtRadial:
        t = std::sqrt(px * px + py * py) * m_factor;
        break;
    }
    if (!(t >= -two31))
        return m_color1; // also a position too far to compute
    if (t > two31)
        return m_color2;
    const std::int64_t a = static_cast<std::int64_t>(std::nearbyint(t));
    if (a < 0)
        return m_color1;
    if (a >= 65536)
        return m_color2;
    std::uint32_t position = static_cast<std::uint32_t>(a);
    if (m_sinus) {
        // An eased ramp: slow at both ends, fastest in the middle.
        const double angle = position / 65536.0 * 3.14159265358979323846;
        position = static_cast<std::uint32_t>(std::nearbyint((1 - std::cos(angle)) / 2 * 65536));
        position = std::min<std::uint32_t>(position, 65535);
    }
    return interpolate(m_color1, m_color2, position, m_gammaCorrection);
}

} // namespace ramkor
