// The codecs written here from each format's public definition: BMP, the PNM family,
// PCX and XPM.
#pragma once

#include "codec.h"

namespace ramkor::codec {

std::unique_ptr<ImageReader> makeBmpReader();
std::unique_ptr<ImageWriter> makeBmpWriter();
// P1 to P6, plain and raw.
std::unique_ptr<ImageReader> makePnmReader();
// Writes PBM (P4, raw): a pixel is black when its luminance is below the middle.
std::unique_ptr<ImageWriter> makePbmWriter();
std::unique_ptr<ImageReader> makePcxReader();
std::unique_ptr<ImageWriter> makePcxWriter();
std::unique_ptr<ImageReader> makeXpmReader();
std::unique_ptr<ImageWriter> makeXpmWriter();

} // namespace ramkor::codec
