// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing picture files. The registry of picture_formats.h picks the codec:
// by the file name's extension, and for reading by the content when no registered
// extension matches.
#pragma once

#include "raster/core/bitmap.h"

#include <string>

namespace ramkor {

// Reads the picture into `bitmap` (its old pixels and metadata go), turned upright as
// its file says. Every fully transparent pixel becomes TransparentPixel.
void loadFromFile(CustomBitmap& bitmap, const std::string& fileName);

// Writes the picture in the format that the name's extension selects, through a
// temporary file that replaces the old one only once complete.
void saveToFile(const CustomBitmap& bitmap, const std::string& fileName);

} // namespace ramkor
