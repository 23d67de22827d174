// SPDX-License-Identifier: GPL-3.0-or-later
// Composing turns and mirrors, and the rules of a save without loss.
#include "jpeg_source.h"

#include "bitmap.h"

#include <algorithm>
#include <array>

namespace ramkor {

namespace {

// The side of JPEG's blocks.
constexpr std::int32_t DctBlock = 8;

// A transform as the matrix that maps centred coordinates: x' = a·x + b·y, y' = c·x + d·y.
struct Matrix {
    int a, b, c, d;
    friend constexpr bool operator==(Matrix, Matrix) = default;
};

// In BlockTransform's order.
constexpr std::array<Matrix, 8> Matrices{{
    {1, 0, 0, 1},   // none
    {-1, 0, 0, 1},  // mirror
    {1, 0, 0, -1},  // flip
    {0, 1, 1, 0},   // transpose
    {0, -1, -1, 0}, // transverse
    {0, -1, 1, 0},  // turnRight
    {-1, 0, 0, -1}, // halfTurn
    {0, 1, -1, 0},  // turnLeft
}};

Matrix matrixOf(BlockTransform t)
{
    return Matrices[static_cast<std::size_t>(t)];
}

} // namespace

BlockTransform composeTransforms(BlockTransform first, BlockTransform then)
{
    const Matrix f = matrixOf(first), t = matrixOf(then);
    // The product is t·f, so `first` acts on a point before `then`. Example: turnRight twice, with
    // f = t = {0, -1, 1, 0}, gives a = 0·0 + (-1)·1 = -1, b = 0, c = 0 and d = 1·(-1) + 0·0 = -1,
    // which is halfTurn.
    const Matrix product{t.a * f.a + t.b * f.c, t.a * f.b + t.b * f.d, t.c * f.a + t.d * f.c, t.c * f.b + t.d * f.d};
    // A linear search maps the product matrix back to the enumerator at the same position.
    for (std::size_t i = 0; i < Matrices.size(); ++i)
        if (Matrices[i] == product)
            return static_cast<BlockTransform>(i);
    return BlockTransform::none; // not reached: the eight form a group
}

BlockTransform transformFromOrientation(int orientation)
{
    // Each EXIF value maps to the transform that undoes it; for example, 6 (stored turned left)
    // needs turnRight. 1, 0 and any other value give none.
    switch (orientation) {
    case 2:
        return BlockTransform::mirror;
    case 3:
        return BlockTransform::halfTurn;
    case 4:
        return BlockTransform::flip;
    case 5:
        return BlockTransform::transpose;
    case 6:
        return BlockTransform::turnRight;
    case 7:
        return BlockTransform::transverse;
    case 8:
        return BlockTransform::turnLeft;
    default:
        return BlockTransform::none;
    }
}

Size JpegSource::transformedSize() const
{
    const Size s = file->stored;
    // A side-exchanging transform swaps the stored sides, so 4000 x 3000 read through turnRight is
    // 3000 x 4000.
    return exchangesSides(transform) ? Size{s.height, s.width} : s;
}

Size JpegSource::transformedMcu() const
{
    // The block grid swaps the same way, so 16 x 8 becomes 8 x 16.
    const Size m = file->mcu;
    return exchangesSides(transform) ? Size{m.height, m.width} : m;
}

JpegSource turnedBy(const JpegSource& source, BlockTransform transform)
{
    // `whole` is the held picture's frame, which is already transformed; `after` is that frame
    // once `transform` is applied too.
    const Size whole = source.transformedSize();
    const Matrix m = matrixOf(transform);
    const Size after = exchangesSides(transform) ? Size{whole.height, whole.width} : whole;
    // A pixel's centre in doubled coordinates about the picture's centre, moved, and back.
    auto move = [&](std::int64_t x, std::int64_t y, std::int64_t& outX, std::int64_t& outY) {
        // Doubling keeps pixel centres integral and symmetric about 0. For a width of 4, x = 0
        // gives -3 and x = 3 gives 3.
        const std::int64_t cx = 2 * x + 1 - whole.width, cy = 2 * y + 1 - whole.height;
        // Adding the new side minus 1 keeps the sum even, so halving is exact and yields an index.
        // Example: turnRight on a 4 x 2 frame (after 2 x 4), pixel (0,0): cx = -3, cy = -1, outX =
        // (1 + 1) / 2 = 1, outY = (-3 + 3) / 2 = 0, which matches (H-1-y, x).
        outX = (m.a * cx + m.b * cy + after.width - 1) / 2;
        outY = (m.c * cx + m.d * cy + after.height - 1) / 2;
    };
    const Rect p = source.part;
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A turn or mirror maps a rectangle to a rectangle with these two corners opposite, so min and
    // max rebuild it, and the +1 makes right and bottom exclusive again.
    move(p.left, p.top, x0, y0);
    move(p.right - 1, p.bottom - 1, x1, y1);
    JpegSource turned = source;
    // The composed transform stays relative to the stored blocks, not to the previous held
    // picture.
    turned.transform = composeTransforms(source.transform, transform);
    turned.part =
        Rect{static_cast<std::int32_t>(std::min(x0, x1)), static_cast<std::int32_t>(std::min(y0, y1)),
             static_cast<std::int32_t>(std::max(x0, x1) + 1), static_cast<std::int32_t>(std::max(y0, y1) + 1)};
    return turned;
}

JpegSource turnedSource(const JpegSource& source, bool clockwise)
{
    return turnedBy(source, clockwise ? BlockTransform::turnRight : BlockTransform::turnLeft);
}

JpegSource sourceOfPart(const JpegSource& source, Rect part)
{
    JpegSource copy = source;
    // `part` counts from the held picture's top-left, which is the source part's top-left, so it
    // is shifted by that corner. No clipping is done here.
    copy.part = Rect{source.part.left + part.left, source.part.top + part.top, source.part.left + part.right,
                     source.part.top + part.bottom};
    return copy;
}

bool transformIsPerfect(const JpegFile& file, BlockTransform transform)
{
    // Partial blocks can only lie along the right and bottom edges, and only when a stored side is
    // not a multiple of the grid.
    const bool wholeColumns = file.stored.width % file.mcu.width == 0;
    const bool wholeRows = file.stored.height % file.mcu.height == 0;
    // mirror and turnLeft carry the right edge to the left or top, flip and turnRight carry the
    // bottom edge there, and transverse and halfTurn carry both. transpose keeps them at the
    // bottom and right.
    switch (transform) {
    case BlockTransform::mirror:
    case BlockTransform::turnLeft:
        return wholeColumns;
    case BlockTransform::flip:
    case BlockTransform::turnRight:
        return wholeRows;
    case BlockTransform::transverse:
    case BlockTransform::halfTurn:
        return wholeColumns && wholeRows;
    case BlockTransform::none:
    case BlockTransform::transpose:
        return true;
    }
    // Reached only for a value outside the eight enumerators.
    return false;
}

bool writableWithoutLoss(const JpegSource& source, std::int32_t width, std::int32_t height)
{
    // Nothing can be moved without the bytes or a known grid; this check also keeps the modulos
    // below from dividing by zero.
    if (!source.file || !source.file->bytes || source.file->mcu.width <= 0 || source.file->mcu.height <= 0)
        return false;
    const Size whole = source.transformedSize();
    const Size grid = source.transformedMcu();
    const Rect p = source.part;
    // A part of a turned picture with 4:1:1's 32 x 8 blocks would need libjpeg-turbo to cut
    // blocks of 8 x 32, which it does not know: such parts are encoded again.
    const bool cut = p != Rect{0, 0, whole.width, whole.height};
    if (cut && exchangesSides(source.transform) && std::max(grid.width, grid.height) > 2 * DctBlock)
        return false;
    // The part must match the pixel size, lie inside the transformed frame and start on its grid;
    // right and bottom may end mid-block. On a 16 x 16 grid, left 32 passes and left 40 fails.
    return p.width() == width && p.height() == height && width > 0 && height > 0 && p.left >= 0 && p.top >= 0 &&
           p.right <= whole.width && p.bottom <= whole.height && p.left % grid.width == 0 && p.top % grid.height == 0 &&
           transformIsPerfect(*source.file, source.transform);
}

std::optional<JpegSource> jpegSourceOf(const CustomBitmap& bitmap)
{
    const MetadataPtr& metadata = bitmap.metadata();
    if (!metadata || !metadata->jpeg || !metadata->jpeg->file)
        return std::nullopt;
    return metadata->jpeg;
}

bool partWritableWithoutLoss(const CustomBitmap& bitmap, Rect part)
{
    const std::optional<JpegSource> source = jpegSourceOf(bitmap);
    // The bounds are checked in held pixels before sourceOfPart shifts them into the source.
    if (!source || part.isEmpty() || part.left < 0 || part.top < 0 || part.right > bitmap.width() ||
        part.bottom > bitmap.height())
        return false;
    return writableWithoutLoss(sourceOfPart(*source, part), part.width(), part.height());
}

std::optional<Size> losslessGrid(const CustomBitmap& bitmap)
{
    const std::optional<JpegSource> source = jpegSourceOf(bitmap);
    // The whole held picture must be writable as it stands; otherwise no grid is offered.
    if (!source || !writableWithoutLoss(*source, bitmap.width(), bitmap.height()))
        return std::nullopt;
    return source->transformedMcu();
}

Rect snapToGrid(Rect part, Size grid)
{
    if (grid.width <= 0 || grid.height <= 0)
        return part;
    // For non-negative edges, division floors, so left 37 on a 16-wide grid becomes 32.
    return Rect{part.left / grid.width * grid.width, part.top / grid.height * grid.height, part.right, part.bottom};
}

} // namespace ramkor

namespace ramkor {

MetadataPtr withoutJpegSource(const MetadataPtr& metadata)
{
    if (!metadata || !metadata->jpeg)
        return metadata;
    // Metadata is shared and never changed, so the change goes into a fresh copy.
    auto copy = std::make_shared<PictureMetadata>(*metadata);
    copy->jpeg.reset();
    // When the JPEG source was all it held, null stands for no metadata.
    if (copy->empty())
        return nullptr;
    return copy;
}

MetadataPtr turnedMetadata(const MetadataPtr& metadata, bool clockwise)
{
    if (!metadata || !metadata->jpeg)
        return metadata;
    auto copy = std::make_shared<PictureMetadata>(*metadata);
    // Only the JPEG source is replaced; EXIF, ICC and orientation are copied as they are.
    copy->jpeg = turnedSource(*metadata->jpeg, clockwise);
    return copy;
}

MetadataPtr partMetadata(const MetadataPtr& metadata, Rect part)
{
    if (!metadata || !metadata->jpeg)
        return metadata;
    auto copy = std::make_shared<PictureMetadata>(*metadata);
    copy->jpeg = sourceOfPart(*metadata->jpeg, part);
    return copy;
}

} // namespace ramkor
