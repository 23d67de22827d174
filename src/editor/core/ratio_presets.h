// SPDX-License-Identifier: GPL-3.0-or-later
// The ratios a user picks with one click (the window's "Пропорції" list, the script's
// preset command), in the list's order.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ramkor {

struct RatioPreset {
    enum class Kind {
        free,    // the lock off
        picture, // the held picture's own ratio
        fixed,   // `ratio`
    };
    Kind kind = Kind::fixed;
    std::string_view caption;    // as the list shows it (UTF-8)
    std::string_view scriptName; // as `ramkor-cli run` takes it
    std::string_view ratio;      // the ratio text, for a fixed entry; empty otherwise
};

// "Довільні", "Як у зображення", "1:1", "4:5", "3:4", "2:3", "9:16", "5:4", "4:3", "3:2",
// "16:9".
std::span<const RatioPreset> ratioPresets();

// The index of the fixed entry whose ratio is `text` itself, or nothing ("4:5" is found,
// "8:10" and " 4:5" are not).
std::optional<std::size_t> presetForRatio(const std::string& text);

// The index of the entry with this script name, or nothing.
std::optional<std::size_t> presetByScriptName(std::string_view name);

} // namespace ramkor
