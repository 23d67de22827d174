// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a part of a JPEG-sourced picture onto the block grid, so that Save cropped can
// move the file's blocks instead of encoding them again. One small rule for the editor,
// the command line's crop --lossless and any other crop that wants it.
#pragma once

#include "raster/core/geometry.h"
#include "raster/core/jpeg_source.h"

#include <cstdint>
#include <optional>

namespace ramkor {

// `part` of a picture of size `picture` with its left and top edges moved down to the block
// grid (multiples of `grid`; right and bottom kept, so the part only grows). With a ratio
// (both numbers above 0, reduced) it is then made proportional again by growing right and
// down to the smallest k with k·AX >= width and k·AY >= height, and moved left or up, by
// whole blocks, where it would pass the picture's edge. Nothing when no proportional part
// fits.
std::optional<Rect> partOnBlockGrid(Rect part, Size grid, Size picture, std::int32_t ratioX = 0,
                                    std::int32_t ratioY = 0);

} // namespace ramkor
