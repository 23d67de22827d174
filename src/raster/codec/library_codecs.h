// The codecs that sit on the system's picture libraries (libpng, libjpeg-turbo, giflib)
// and the engine's own GIF reader.
#pragma once

#include "codec.h"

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
// picture has a pixel that is not opaque.
std::unique_ptr<ImageWriter> makePngWriter();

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
