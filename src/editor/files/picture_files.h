// SPDX-License-Identifier: GPL-3.0-or-later
// The editor and picture files: opening a file into the editor and saving the frame's
// part. Kept apart from the editor core so that the core builds without the codecs.
#pragma once

#include "editor/core/crop_editor_core.h"

#include <string>

namespace ramkor {

// Reads a picture file and holds the picture as CropEditorCore::setBitmap(unique_ptr)
// holds it. A failed or stopped reading leaves the editor as it was.
void openFile(CropEditorCore& core, const std::string& fileName);

// Saves the frame's part by the rules of saveToFile.
void saveCropped(const CropEditorCore& core, const std::string& fileName);

} // namespace ramkor
