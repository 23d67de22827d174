// SPDX-License-Identifier: GPL-3.0-or-later
// Going through the pictures of a folder: the files whose extension we read, in the
// order a person expects (IMG_2 before IMG_10, case aside). The folder is listed when a
// picture is placed in it and again only when its modification time changes; a file
// deleted since the listing is passed over.
#pragma once

#include <compare>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramkor {

// Case-insensitive (ASCII, Latin-1, Greek and Cyrillic letters, the Ukrainian ones in
// their alphabet's order), runs of digits compared as numbers; names equal that way fall
// back to their bytes, so that the order is total.
std::strong_ordering naturalCompare(std::string_view a, std::string_view b);

inline bool naturalLess(std::string_view a, std::string_view b)
{
    return naturalCompare(a, b) < 0;
}

// Whether a picture reader takes files of this name's extension.
bool readsExtension(const std::filesystem::path& file);

class PictureFolder {
  public:
    // Where `file` stands among the pictures of its folder.
    struct Place {
        std::size_t index = 0; // from 1; 0 when the file is not among them (any more)
        std::size_t count = 0;
    };

    // The folder of `file` is listed (again when it is another folder or has changed);
    // `file` becomes the place browsing goes on from.
    void placeAt(const std::filesystem::path& file);
    void clear();
    bool placed() const { return !m_current.empty(); }
    const std::filesystem::path& current() const { return m_current; }

    // The next (step > 0) or previous picture after the current one that is still there;
    // nothing at either end. Does not move.
    std::optional<std::filesystem::path> neighbour(int step);
    Place place() { return placeOf(m_current); }
    // The same for another file of the folder (the held picture, when browsing has gone
    // on past a file that failed).
    Place placeOf(const std::filesystem::path& file);

    // The names as listed, for tests.
    const std::vector<std::string>& names() const { return m_names; }

  private:
    // Lists the folder again when its modification time is not the one listed.
    void refresh();

    std::filesystem::path m_folder;
    std::filesystem::path m_current;
    std::vector<std::string> m_names; // file names in natural order
    std::optional<std::filesystem::file_time_type> m_listedTime;
};

} // namespace ramkor
