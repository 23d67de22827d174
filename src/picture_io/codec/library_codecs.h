// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs that sit on the system's picture libraries (libpng, libjpeg-turbo, giflib)
// and the engine's own GIF reader.
#pragma once

#include "picture_io/codec/codec.h"

namespace ramkor::codec {

// True when writeCodecRow would copy a whole row unchanged into the target (the write mode
// stores codec pixels as they come and the clip rectangle is the whole bitmap), so that a
// decoder may write the target's rows itself and then call markPixelsChanged().
inline bool storesCodecRowsAsTheyCome(CustomBitmap& target)
{
    const DrawMode mode = target.pixelWriteMode();
    return (mode == dmSet || mode == dmSetExceptTransparent) &&
           target.clipRect() == Rect{0, 0, target.width(), target.height()};
}

// Every colour type and bit depth; 16-bit channels keep their high byte.
std::unique_ptr<ImageReader> makePngReader();
// True colour, 8 bits per channel; alpha (or a transparent-colour chunk) only when the
// picture has a pixel that is not opaque. Rows are compressed in bands on every core.
std::unique_ptr<ImageWriter> makePngWriter();
// True when the picture's only non-opaque pixels are fully transparent ones of one colour
// that no opaque pixel has: it is then written as RGB with that colour marked transparent.
bool findTransparentKey(const CustomBitmap& source, Pixel& key);
namespace detail {
// Rows per band of the PNG writer, for tests of uneven bands; 0 lets the writer choose.
// Returns the previous value.
int setPngBandRows(int rows);
// Joins every band through zlib's own sync flush instead of libdeflate's streams, so that
// tests reach that path too. Returns the previous setting.
bool setPngZlibBands(bool on);
} // namespace detail

// Baseline, progressive, greyscale, CMYK and YCCK.
std::unique_ptr<ImageReader> makeJpegReader();
// Quality 90.
std::unique_ptr<ImageWriter> makeJpegWriter();
inline constexpr int JpegWriteQuality = 90;

// The first frame composed on the logical screen, read through giflib.
std::unique_ptr<ImageReader> makeGifLibReader();
// The same through the engine's own decoder (AnimatedGif).
std::unique_ptr<ImageReader> makeAnimatedGifReader();

} // namespace ramkor::codec
