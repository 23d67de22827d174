// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/files/picture_files.h"

#include "picture_io/picture_file.h"

namespace ramkor {

void openFile(CropEditorCore& core, const std::string& fileName)
{
    // The loader captures fileName by reference, so it is only valid while this call is still
    // running.
    core.openPicture([&](CustomBitmap& picture) { loadFromFile(picture, fileName); });
}

void saveCropped(const CropEditorCore& core, const std::string& fileName)
{
    saveToFile(*core.croppedBitmap(), fileName);
}

} // namespace ramkor
