// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG a picture was opened from, kept beside its pixels so that a save can move the
// file's compressed blocks instead of encoding the pixels a second time. It says which of
// the eight turns and mirrors of a rectangle leads from the stored blocks to the held
// pixels and which part of that turned picture is held; a quarter turn composes, a copy
// of a part narrows the part, and any other change of the pixels forgets the source.
//
// Whether a save can be done without loss is decided here, without the codec library, so
// that the editor can tell it before anything is written.
#pragma once

#include "geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace ramkor {

class CustomBitmap;

// The turns and mirrors of a rectangle, numbered as libjpeg-turbo numbers its lossless
// transforms. A stored pixel (x, y) of a W x H picture goes to:
//   mirror (W-1-x, y)      flip (x, H-1-y)          transpose (y, x)
//   transverse (H-1-y, W-1-x)    turnRight (H-1-y, x)    halfTurn (W-1-x, H-1-y)
//   turnLeft (y, W-1-x)
enum class BlockTransform : std::uint8_t {
    none = 0,
    mirror,
    flip,
    transpose,
    transverse,
    turnRight,
    halfTurn,
    turnLeft,
};

// `first`, then `then`.
BlockTransform composeTransforms(BlockTransform first, BlockTransform then);
// What turns a picture stored with the EXIF orientation 1 .. 8 upright; none otherwise.
BlockTransform transformFromOrientation(int orientation);
// True when the transform exchanges width and height.
constexpr bool exchangesSides(BlockTransform t)
{
    return t == BlockTransform::transpose || t == BlockTransform::transverse || t == BlockTransform::turnRight ||
           t == BlockTransform::turnLeft;
}

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend constexpr bool operator==(Size, Size) = default;
};

// What the file is and how a re-encoding keeps as much of it as it can.
struct JpegFile {
    // The whole file as it was read.
    std::shared_ptr<const std::uint8_t[]> bytes;
    std::size_t byteCount = 0;
    Size stored;      // the picture as its blocks lie
    Size mcu;         // the block grid of the stored picture (8 x 8 .. 32 x 16)
    int quality = 90; // estimated from the luminance table, 50 .. 100
    // Luminance samples per chroma sample across and down (1 x 1 for 4:4:4, 2 x 1 for
    // 4:2:2, 2 x 2 for 4:2:0); grey pictures have no chroma.
    int chromaStepX = 1;
    int chromaStepY = 1;
    bool grey = false;
    bool progressive = false;
};

// A JpegFile as seen by one held picture.
struct JpegSource {
    std::shared_ptr<const JpegFile> file;
    BlockTransform transform = BlockTransform::none;
    // The held part of the transformed picture; the whole of it when nothing was cut.
    Rect part;

    // The transformed picture's size and block grid.
    Size transformedSize() const;
    Size transformedMcu() const;
};

// The source as the held picture sees it after the whole held picture is turned or
// mirrored by `transform`.
JpegSource turnedBy(const JpegSource& source, BlockTransform transform);
// The same for a quarter turn.
JpegSource turnedSource(const JpegSource& source, bool clockwise);
// The source of a copy of `part` (in the held picture's pixels).
JpegSource sourceOfPart(const JpegSource& source, Rect part);

// True when moving the blocks through `transform` leaves none of the partial blocks of the
// right and bottom edges on the top or left side.
bool transformIsPerfect(const JpegFile& file, BlockTransform transform);

// True when a picture of width x height held with this source can be written by moving
// blocks: the transform is perfect, the part starts on the block grid of the transformed
// picture, and the source describes pixels of exactly that size.
bool writableWithoutLoss(const JpegSource& source, std::int32_t width, std::int32_t height);

// The source a bitmap holds; nothing when it holds none.
std::optional<JpegSource> jpegSourceOf(const CustomBitmap& bitmap);
// Whether `part` of the held picture would be written without loss.
bool partWritableWithoutLoss(const CustomBitmap& bitmap, Rect part);

// The block grid (width x height) that a part of the held picture must start on to be
// written without loss; nothing when no part of it can be (no JPEG source, or a transform
// that is not perfect).
std::optional<Size> losslessGrid(const CustomBitmap& bitmap);

// `part` with its left and top edges moved down to multiples of `grid` (x0 and y0 floored,
// x1 and y1 kept, so that the part only grows).
Rect snapToGrid(Rect part, Size grid);

} // namespace ramkor
