// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/beside_name.h"

#include "picture_io/picture_formats.h"

#include <string>

namespace ramkor {

namespace {

namespace fs = std::filesystem;

bool writes(const std::string& ext)
{
    if (ext.empty())
        return false;
    for (const ImageHandler& h : imageHandlers().handlers())
        if (h.writer && ImageHandlerRegistry::matches(h, ext))
            return true;
    return false;
}

// A dangling symbolic link counts as a file: writing there would follow it. A folder that
// cannot be looked into has no files here; the writing then says what is wrong.
bool present(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// NAME of NAME.EXT; a name with nothing before its dot (".hidden") or after it is all NAME.
std::string stemOf(const std::string& name)
{
    const std::string ext = fileExtension(name);
    if (ext.empty() || name.size() == ext.size() + 1)
        return name;
    return name.substr(0, name.size() - ext.size() - 1);
}

} // namespace

std::string besideExtension(const fs::path& picture)
{
    const std::string name = picture.filename().string();
    const std::string stem = stemOf(name);
    if (stem == name || !writes(fileExtension(name)))
        return ".png";
    return name.substr(stem.size());
}

fs::path besideNameIn(const fs::path& folder, const fs::path& picture, std::string_view suffix,
                      const std::function<bool(const fs::path&)>& taken)
{
    const std::string extension = besideExtension(picture);
    const std::string base = stemOf(picture.filename().string()) + std::string(suffix);
    for (long n = 1;; ++n) {
        fs::path candidate = folder / base;
        if (n > 1) {
            candidate += "-";
            candidate += std::to_string(n);
        }
        candidate += extension;
        if (!present(candidate) && !(taken && taken(candidate)))
            return candidate;
    }
}

fs::path ownNameToWrite(const fs::path& picture)
{
    return picture.parent_path() / (stemOf(picture.filename().string()) + besideExtension(picture));
}

fs::path besideName(const fs::path& picture, std::string_view suffix)
{
    return besideNameIn(picture.parent_path(), picture, suffix);
}

} // namespace ramkor
