// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG saves that keep what the source file had: its compressed blocks moved through the
// picture's turns and cuts by libjpeg-turbo's lossless transforms, or else its quality and
// chroma subsampling for a new encoding.
#pragma once

#include "picture_io/codec/codec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ramkor::codec {

// The quality 1 .. 100 whose table, scaled from the standard luminance table by the IJG
// formula (5000 / q below 50, else 200 - 2q, in percent), is nearest to `table` (natural
// order). Tables of other encoders get the quality that comes closest.
int estimateJpegQuality(const std::array<std::uint16_t, 64>& table);

// Writes `picture` into `out` by moving the blocks of its JPEG source when the rules of
// jpeg_source.h allow it, with the EXIF and colour profile of a save. False, with `out`
// untouched, when they do not or libjpeg-turbo refuses the source: the caller encodes.
// Raises Cancelled when the user stops it.
bool writeJpegWithoutLoss(const CustomBitmap& picture, std::vector<std::uint8_t>& out);

// How a new encoding of `picture` keeps what its JPEG source had; nothing when it came
// from no JPEG.
struct JpegEncoding {
    int quality = 90;
    int chromaStepX = 2; // luminance samples per chroma sample across
    int chromaStepY = 2; // and down
    bool grey = false;
};
std::optional<JpegEncoding> sourceEncoding(const CustomBitmap& picture);

} // namespace ramkor::codec
