// SPDX-License-Identifier: GPL-3.0-or-later
// What a picture file says about its picture beside the pixels: the EXIF block (camera,
// date, place, orientation), the ICC colour profile, and an orientation for formats that
// state it outside EXIF. A bitmap keeps it (CustomBitmap::metadata) so that a save can
// carry it into the new file; it never changes a pixel.
//
// Readers hand it over through the target bitmap with codec::attachMetadata (codec/exif.h)
// after the pixels are in place; loadFromFile then turns the pixels upright. Writers take
// what they can hold from codec::metadataForSaving, which returns the EXIF rewritten for
// the picture as it is now.
#pragma once

#include "jpeg_source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ramkor {

struct PictureMetadata {
    // EXIF in its TIFF form: the byte-order mark ("II*\0" or "MM\0*") first, without the
    // "Exif\0\0" that a JPEG's APP1 segment puts before it. Empty when there is none.
    std::vector<std::uint8_t> exif;
    // The ICC colour profile, exactly its declared length. Empty when there is none.
    std::vector<std::uint8_t> icc;
    // How the stored pixels are meant to be seen, 1 to 8 as EXIF numbers it, for formats
    // with a field of their own (TIFF's Orientation tag); 0 leaves it to the EXIF block.
    // Once loadFromFile has turned the pixels upright it is 1.
    int orientation = 0;
    // The JPEG the pixels were decoded from, while they are still exactly its picture
    // turned and cut (jpeg_source.h).
    std::optional<JpegSource> jpeg;

    bool empty() const { return exif.empty() && icc.empty() && orientation == 0 && !jpeg; }
};

// Shared, never changed once made: copies and turns of a picture point at the same one.
using MetadataPtr = std::shared_ptr<const PictureMetadata>;

class CustomBitmap;

// The metadata of a picture whose pixels were changed otherwise than by a quarter turn or
// a copy: the same, without a JPEG source. The pointer itself when it has none.
MetadataPtr withoutJpegSource(const MetadataPtr& metadata);
// The metadata of the picture turned a quarter: its JPEG source composes the turn.
MetadataPtr turnedMetadata(const MetadataPtr& metadata, bool clockwise);
// The metadata of a copy of `part` of the picture.
MetadataPtr partMetadata(const MetadataPtr& metadata, Rect part);

// EXIF's orientation values: how the stored picture is turned or mirrored to be upright.
enum class Orientation : int {
    upright = 1,
    mirrored = 2,    // left and right exchanged
    halfTurn = 3,    // upside down
    flipped = 4,     // top and bottom exchanged
    transposed = 5,  // mirrored along the top-left to bottom-right diagonal
    turnedLeft = 6,  // stored a quarter turn to the left: shown turned right
    transverse = 7,  // mirrored along the other diagonal
    turnedRight = 8, // stored a quarter turn to the right: shown turned left
};

// Turns and mirrors the pixels of `bitmap` from the given EXIF orientation to upright.
// Values outside 2 .. 8 leave it as it is. The metadata stays with the bitmap.
void applyOrientation(CustomBitmap& bitmap, int orientation);

} // namespace ramkor
