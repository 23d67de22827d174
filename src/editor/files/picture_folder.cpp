// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/files/picture_folder.h"

#include "picture_io/picture_formats.h"

#include <algorithm>
#include <cstdint>

namespace ramkor {

namespace {

namespace fs = std::filesystem;

// One UTF-8 character at `at` as a code point, advancing `at`; a byte that starts no valid
// sequence stands for itself (above every character, so that broken names sort last).
std::uint32_t nextCodePoint(std::string_view s, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    if (length == 0 || at + static_cast<std::size_t>(length) > s.size())
        length = 0;
    for (int i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + static_cast<std::size_t>(i));
        if ((next >> 6) != 0x2) {
            length = 0;
            break;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    if (length == 0) {
        ++at;
        return 0x110000u + lead;
    }
    at += static_cast<std::size_t>(length);
    return code;
}

// Upper-case letters of the alphabets a folder of photos is likely to be named in.
std::uint32_t foldCase(std::uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 letters, not the multiplication sign
        return c + 0x20;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) // Greek
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) // Cyrillic А..Я
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) // Ѐ..Џ, Є, І, Ї among them
        return c + 0x50;
    if (c >= 0x460 && c <= 0x4BF && c % 2 == 0 && !(c >= 0x482 && c <= 0x489)) // Ґ and the pairs around it
        return c + 1;
    return c;
}

// Where a letter sorts: by its code point, except the Ukrainian (and Russian) letters that
// Unicode keeps apart from their alphabet's run: ґ after г, є and ё after е, і and ї after и.
std::uint64_t sortWeight(std::uint32_t c)
{
    switch (c) {
    case 0x491: // ґ
        return std::uint64_t{0x433} * 4 + 1;
    case 0x454: // є
        return std::uint64_t{0x435} * 4 + 1;
    case 0x451: // ё
        return std::uint64_t{0x435} * 4 + 2;
    case 0x456: // і
        return std::uint64_t{0x438} * 4 + 1;
    case 0x457: // ї
        return std::uint64_t{0x438} * 4 + 2;
    default:
        return std::uint64_t{c} * 4;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The run of digits at `at`, advancing past it.
std::string_view digitRun(std::string_view s, std::size_t& at)
{
    const std::size_t from = at;
    while (at < s.size() && isDigit(s[at]))
        ++at;
    return s.substr(from, at - from);
}

// Two runs of digits by value, as long as they are.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b)
{
    const auto significant = [](std::string_view run) {
        const std::size_t first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : run.substr(first);
    };
    const std::string_view x = significant(a);
    const std::string_view y = significant(b);
    if (x.size() != y.size())
        return x.size() <=> y.size();
    return x.compare(y) <=> 0;
}

} // namespace

std::strong_ordering naturalCompare(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::strong_ordering order = compareNumbers(digitRun(a, i), digitRun(b, j));
            if (order != 0)
                return order;
            continue;
        }
        const std::uint64_t x = sortWeight(foldCase(nextCodePoint(a, i)));
        const std::uint64_t y = sortWeight(foldCase(nextCodePoint(b, j)));
        if (x != y)
            return x <=> y;
    }
    if ((i < a.size()) != (j < b.size()))
        return (a.size() - i) <=> (b.size() - j);
    // Alike but for case or leading zeros: the bytes decide.
    return a.compare(b) <=> 0;
}

bool readsExtension(const fs::path& file)
{
    const std::string ext = fileExtension(file.filename().string());
    if (ext.empty())
        return false;
    const auto& handlers = imageHandlers().handlers();
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const ImageHandler& h) { return h.reader && ImageHandlerRegistry::matches(h, ext); });
}

void PictureFolder::placeAt(const fs::path& file)
{
    const fs::path absolute = fs::absolute(file).lexically_normal();
    if (absolute.parent_path() != m_folder) {
        m_folder = absolute.parent_path();
        m_listedTime.reset();
    }
    m_current = absolute;
    refresh();
}

void PictureFolder::clear()
{
    *this = PictureFolder();
}

void PictureFolder::refresh()
{
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(m_folder, error);
    if (!error && m_listedTime == time)
        return;
    std::vector<std::string> names;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (it->is_regular_file(kindError) && readsExtension(it->path()))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), naturalLess);
    m_names = std::move(names);
    if (error)
        m_listedTime.reset(); // half a listing is tried again next time
    else
        m_listedTime = time;
}

std::optional<fs::path> PictureFolder::neighbour(int step)
{
    if (!placed() || step == 0)
        return std::nullopt;
    refresh();
    const std::string name = m_current.filename().string();
    // By name rather than by index: the current file may have gone since.
    if (step > 0) {
        for (auto it = std::upper_bound(m_names.begin(), m_names.end(), name, naturalLess); it != m_names.end(); ++it) {
            std::error_code error;
            if (fs::is_regular_file(m_folder / *it, error))
                return m_folder / *it;
        }
    } else {
        auto it = std::lower_bound(m_names.begin(), m_names.end(), name, naturalLess);
        while (it != m_names.begin()) {
            --it;
            std::error_code error;
            if (fs::is_regular_file(m_folder / *it, error))
                return m_folder / *it;
        }
    }
    return std::nullopt;
}

PictureFolder::Place PictureFolder::placeOf(const fs::path& file)
{
    if (!placed())
        return {};
    refresh();
    if (fs::absolute(file).lexically_normal().parent_path() != m_folder)
        return {0, m_names.size()};
    const std::string name = file.filename().string();
    const auto it = std::lower_bound(m_names.begin(), m_names.end(), name, naturalLess);
    const std::size_t index =
        it != m_names.end() && *it == name ? static_cast<std::size_t>(it - m_names.begin()) + 1 : 0;
    return {index, m_names.size()};
}

} // namespace ramkor
