// SPDX-License-Identifier: GPL-3.0-or-later
// Turning a picture upright from the orientation its file states: the engine's quarter
// turns plus mirroring, so every pixel is moved unchanged.
#include "raster/core/bitmap.h"
#include "raster/core/metadata.h"

#include <algorithm>
#include <cstdint>

namespace ramkor {

namespace {

// Left and right exchanged, row by row.
void mirrorRows(CustomBitmap& bitmap)
{
    for (std::int32_t y = 0; y < bitmap.height(); ++y) {
        Pixel* row = bitmap.scanline(y);
        std::reverse(row, row + bitmap.width());
    }
    bitmap.markPixelsChanged();
}

// Top and bottom exchanged.
void flipRows(CustomBitmap& bitmap)
{
    const std::int32_t h = bitmap.height();
    for (std::int32_t y = 0; y < h / 2; ++y)
        std::swap_ranges(bitmap.scanline(y), bitmap.scanline(y) + bitmap.width(), bitmap.scanline(h - 1 - y));
    bitmap.markPixelsChanged();
}

void takeTurned(CustomBitmap& bitmap, bool clockwise)
{
    const auto turned = clockwise ? bitmap.rotatedClockwise() : bitmap.rotatedCounterClockwise();
    bitmap.takeBitmap(*turned);
}

} // namespace

// With (x, y) a stored pixel of a W x H picture, the upright picture has it at:
//   2 (W-1-x, y)   3 (W-1-x, H-1-y)   4 (x, H-1-y)   5 (y, x)
//   6 (H-1-y, x)   7 (H-1-y, W-1-x)   8 (y, W-1-x)
// A clockwise turn puts it at (H-1-y, x), a counter-clockwise one at (y, W-1-x).
void applyOrientation(CustomBitmap& bitmap, int orientation)
{
    if (bitmap.width() == 0 || bitmap.height() == 0)
        return;
    switch (static_cast<Orientation>(orientation)) {
    case Orientation::mirrored:
        mirrorRows(bitmap);
        break;
    case Orientation::halfTurn:
        mirrorRows(bitmap);
        flipRows(bitmap);
        break;
    case Orientation::flipped:
        flipRows(bitmap);
        break;
    case Orientation::transposed:
        takeTurned(bitmap, true);
        mirrorRows(bitmap);
        break;
    case Orientation::turnedLeft:
        takeTurned(bitmap, true);
        break;
    case Orientation::transverse:
        takeTurned(bitmap, true);
        flipRows(bitmap);
        break;
    case Orientation::turnedRight:
        takeTurned(bitmap, false);
        break;
    default:
        break;
    }
}

} // namespace ramkor
