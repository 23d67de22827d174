// SPDX-License-Identifier: GPL-3.0-or-later
// The formats that phones, cameras, scanners and the web hand people today, each through
// its Debian library: WebP (libwebp), TIFF (libtiff), HEIF and AVIF (libheif) and JPEG XL
// (libjxl).
#pragma once

#include "picture_io/codec/codec.h"

#include <cstddef>

namespace ramkor::codec {

// Lossy, lossless and with alpha; an animation gives its first frame on its canvas.
std::unique_ptr<ImageReader> makeWebpReader();
// Lossy at quality 90; alpha only when the picture has a pixel that is not opaque.
std::unique_ptr<ImageWriter> makeWebpWriter();
inline constexpr int WebpWriteQuality = 90;

// The first page: every photometric and bit depth libtiff takes, strips and tiles;
// 16-bit channels keep their high byte.
std::unique_ptr<ImageReader> makeTiffReader();
// 8-bit RGB, or RGBA when the picture has a pixel that is not opaque; deflate.
std::unique_ptr<ImageWriter> makeTiffWriter();

// HEIF (HEVC) and AVIF (AV1): the primary image with its alpha, turned and mirrored as
// the file's own transforms say.
std::unique_ptr<ImageReader> makeHeifReader();
std::unique_ptr<ImageReader> makeJxlReader();

// Where a decoder may put the target's rows itself: the first row and the distance in
// bytes from one row to the next (negative for a bottom-up block). Null first when the
// target's rows must go through writeCodecRow().
struct DirectRows {
    std::uint8_t* first = nullptr;
    std::ptrdiff_t stride = 0;
};
DirectRows directRows(CustomBitmap& target);

// Swaps red and blue in count four-byte pixels: RGBA <-> BGRA.
void swapRedBlue(std::uint8_t* pixels, std::size_t count);
// The same from one row into another in a single pass; opaque sets every alpha to 255.
void copySwappingRedBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t count, bool opaque);

} // namespace ramkor::codec
