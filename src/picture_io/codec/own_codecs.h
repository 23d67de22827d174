// SPDX-License-Identifier: GPL-3.0-or-later
// The codecs written here from each format's public definition: BMP, the PNM family,
// PCX and XPM.
#pragma once

#include "picture_io/codec/codec.h"

namespace ramkor::codec {

// 1 to 32 bits, RLE4/RLE8/OS/2 RLE24, bit-field masks, BITMAPINFOHEADER to V5 and OS/2 headers.
// 32-bit BI_RGB: the fourth byte is alpha unless it is 0 everywhere (then opaque); pixels
// that RLE skips are transparent.
std::unique_ptr<ImageReader> makeBmpReader();
// 24-bit BI_RGB for an opaque picture, else 32-bit BI_BITFIELDS with a V4 header and an
// alpha mask.
std::unique_ptr<ImageWriter> makeBmpWriter();
// P1 to P6, plain and raw.
std::unique_ptr<ImageReader> makePnmReader();
// Writes PBM (P4, raw): a pixel is black when its luminance is below the middle.
std::unique_ptr<ImageWriter> makePbmWriter();
// 1 bit in 1 to 4 planes, 2, 4 and 8 bits in one plane, 8 bits in three or four planes.
std::unique_ptr<ImageReader> makePcxReader();
// 24 bits in three planes, run-length encoded; alpha is lost.
std::unique_ptr<ImageWriter> makePcxWriter();
// XPM3 (and the older XPM2 and XPM1 forms), any characters per pixel, X11 colour names.
std::unique_ptr<ImageReader> makeXpmReader();
// XPM3 with "None" for fully transparent pixels; no size limit of its own.
std::unique_ptr<ImageWriter> makeXpmWriter();

} // namespace ramkor::codec
