// SPDX-License-Identifier: GPL-3.0-or-later
// The grid of a HEIF file's primary image (ISO/IEC 23008-12: an item of type "grid" whose
// tiles are the items it references with "dimg"), read from the file's boxes before
// libheif decodes anything, so that a grid its data cannot back is refused at once.
#pragma once

#include "picture_io/codec/codec.h"

#include <cstdint>
#include <optional>

namespace ramkor::codec {

struct HeifGrid {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint32_t tileCount = 0;     // the references to tiles
    std::uint32_t distinctTiles = 0; // the items among them
    std::uint32_t tileWidth = 0;     // from the first tile's "ispe"; 0 when it has none
    std::uint32_t tileHeight = 0;
};

// The primary image's grid; nothing when the primary image is no grid or the boxes
// cannot be read (libheif then says what is wrong).
std::optional<HeifGrid> primaryHeifGrid(Bytes file);

// Raises ImageError with a plain message when the grid cannot be a picture its data
// holds: tiles other than rows x columns, a tile used more than once, an output larger
// than its tiles.
void checkHeifGrid(const HeifGrid& grid);

} // namespace ramkor::codec
