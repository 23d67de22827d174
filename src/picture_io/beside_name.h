// SPDX-License-Identifier: GPL-3.0-or-later
// Where a cropped copy of a picture goes without asking: NAME-crop.EXT beside it, in the
// picture's own format when we write that format, else PNG, and never over a file that
// is already there (NAME-crop-2.EXT, NAME-crop-3.EXT, ...).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace ramkor {

// The first free name NAME+SUFFIX.EXT beside `picture` (the window's suffix is "-crop").
std::filesystem::path besideName(const std::filesystem::path& picture, std::string_view suffix);

// The same in another folder. `taken` names that count as used besides the files there
// (names promised to other work that has not written them yet); it may be empty.
std::filesystem::path besideNameIn(const std::filesystem::path& folder, const std::filesystem::path& picture,
                                   std::string_view suffix,
                                   const std::function<bool(const std::filesystem::path&)>& taken = {});

// The picture's own name with the extension it is written with (below): what Save
// proposes for the whole picture, where replacing the file is the user's to confirm.
std::filesystem::path ownNameToWrite(const std::filesystem::path& picture);

// The extension the copy is written with: the picture's own (as spelled) when a writer
// serves it, else ".png".
std::string besideExtension(const std::filesystem::path& picture);

} // namespace ramkor
