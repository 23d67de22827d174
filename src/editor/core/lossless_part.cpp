// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/core/lossless_part.h"

#include <algorithm>

namespace ramkor {

namespace {

// Rounds the quotient up for non-negative a and positive b: 10 over 3 gives 4.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

// The last start on the grid from which `length` still fits in `size`.
std::int64_t lastStartOnGrid(std::int64_t size, std::int64_t length, std::int64_t step)
{
    // Example: size 100, length 48, step 16 gives (100 - 48) / 16 = 3, so start 48, and 48 + 48 =
    // 96 still fits.
    return (size - length) / step * step;
}

} // namespace

std::optional<Rect> partOnBlockGrid(Rect part, Size grid, Size picture, std::int32_t ratioX, std::int32_t ratioY)
{
    if (grid.width <= 0 || grid.height <= 0 || part.isEmpty())
        return std::nullopt;
    const Rect snapped = snapToGrid(part, grid);
    if (ratioX <= 0 || ratioY <= 0)
        return snapped;
    const std::int64_t w = snapped.width(), h = snapped.height();
    // The smallest k whose block covers the snapped part on both axes: 20×30 at 3:4 gives max(7,
    // 8) = 8, so 24×32.
    const std::int64_t k = std::max(ceilDiv(w, ratioX), ceilDiv(h, ratioY));
    const std::int64_t kw = k * ratioX, kh = k * ratioY;
    // A proportional block larger than the picture cannot be placed by any shift.
    if (kw > picture.width || kh > picture.height)
        return std::nullopt;
    std::int64_t x0 = snapped.left, y0 = snapped.top;
    // Since kw fits the picture here, the shifted start is a grid multiple at or above 0.
    if (x0 + kw > picture.width)
        x0 = lastStartOnGrid(picture.width, kw, grid.width);
    if (y0 + kh > picture.height)
        y0 = lastStartOnGrid(picture.height, kh, grid.height);
    return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x0 + kw),
                static_cast<std::int32_t>(y0 + kh)};
}

} // namespace ramkor
