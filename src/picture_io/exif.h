// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF blocks and colour profiles on their way from a file into a bitmap's metadata and
// from there into a new file. EXIF is read and rewritten with libexif; before libexif sees
// a block, its directories are walked here with bounds, so that a block pointing outside
// itself, at itself, or at a directory of absurd size is dropped instead of followed.
#pragma once

#include "picture_io/codec/codec.h"
#include "raster/core/metadata.h"

#include <cstdint>
#include <vector>

namespace ramkor::codec {

// The largest EXIF block and colour profile taken from a file. Real ones are a few
// kilobytes (a JPEG segment holds at most 64 KiB).
inline constexpr std::size_t MaxExifBytes = std::size_t{4} << 20;
inline constexpr std::size_t MaxIccBytes = std::size_t{16} << 20;

// The EXIF block of a file in TIFF form: a leading "Exif\0\0" (as JPEG and some WebP files
// have it) is taken off. Empty when the rest is not a sound EXIF block.
std::vector<std::uint8_t> exifFromFile(Bytes block);

// True when `tiff` has a TIFF header and every directory that EXIF links (the first and
// second picture's, the EXIF, GPS and interoperability ones) lies within the block, is
// reached once only and has at most a few thousand entries.
bool exifIsSound(Bytes tiff);

// The orientation an EXIF block in TIFF form states, 1 to 8; 1 when it states none or the
// block is not sound.
int exifOrientation(Bytes tiff);

// The EXIF block rewritten for a picture of width x height that is upright as stored:
// orientation 1 (where the block has one), the pixel dimensions set, the thumbnail of the
// old picture dropped; every other entry kept. TIFF form; empty when the block is not sound.
std::vector<std::uint8_t> exifForSaving(Bytes tiff, std::int32_t width, std::int32_t height);

// A colour profile from a file: the bytes its header declares (never more than are there).
// Empty when it is shorter than an ICC header or declares more than it has.
std::vector<std::uint8_t> iccFromFile(Bytes profile);

// Gives `target` the metadata a reader found (the blocks already passed through
// exifFromFile and iccFromFile); nothing is kept when everything is empty. A reader calls
// it after it has written the pixels (assignBitmap takes the source's metadata).
void attachMetadata(CustomBitmap& target, std::vector<std::uint8_t> exif, std::vector<std::uint8_t> icc,
                    int orientation = 0);

// What a writer puts beside the pixels of `source`: the EXIF block made ready by
// exifForSaving (TIFF form) and the colour profile. Both empty when there is none.
struct MetadataForSaving {
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> icc;
};
MetadataForSaving metadataForSaving(const CustomBitmap& source);

// After a read: turns the pixels as the metadata's orientation (or else its EXIF's) says
// they are meant to be seen, and marks the metadata upright. Nothing happens without one.
void turnUpright(CustomBitmap& bitmap);
// Whether turnUpright would move the pixels of `bitmap`.
bool turnsUpright(const CustomBitmap& bitmap);

// The "Exif\0\0" that JPEG's APP1 segment (and WebP's habit) puts before the TIFF form.
inline constexpr std::uint8_t ExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

} // namespace ramkor::codec
