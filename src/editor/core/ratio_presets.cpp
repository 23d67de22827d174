// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/core/ratio_presets.h"

#include <array>

namespace ramkor {

namespace {

using Kind = RatioPreset::Kind;

// The array order is the list's order, and the indices returned below point into it. The free and
// picture entries carry empty ratio text.
constexpr std::array<RatioPreset, 11> presets{{
    {Kind::free, "Довільні", "free", ""},
    {Kind::picture, "Як у зображення", "picture", ""},
    {Kind::fixed, "1:1", "1:1", "1:1"},
    {Kind::fixed, "4:5", "4:5", "4:5"},
    {Kind::fixed, "3:4", "3:4", "3:4"},
    {Kind::fixed, "2:3", "2:3", "2:3"},
    {Kind::fixed, "9:16", "9:16", "9:16"},
    {Kind::fixed, "5:4", "5:4", "5:4"},
    {Kind::fixed, "4:3", "4:3", "4:3"},
    {Kind::fixed, "3:2", "3:2", "3:2"},
    {Kind::fixed, "16:9", "16:9", "16:9"},
}};

} // namespace

std::span<const RatioPreset> ratioPresets()
{
    return presets;
}

std::optional<std::size_t> presetForRatio(const std::string& text)
{
    // Only fixed entries are compared, by exact text; "8:10" is not reduced to find "4:5".
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].kind == Kind::fixed && presets[i].ratio == text)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> presetByScriptName(std::string_view name)
{
    // Entries of every kind are searched, so "free" and "picture" are found as well.
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].scriptName == name)
            return i;
    return std::nullopt;
}

} // namespace ramkor
