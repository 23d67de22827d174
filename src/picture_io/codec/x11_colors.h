// SPDX-License-Identifier: GPL-3.0-or-later
// The X Window System's colour names, as XPM files use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ramkor::codec {

// 0xRRGGBB for an X11 colour name ("Light Steel Blue", "grey50", ...), compared without
// regard to case and with spaces ignored; nullopt for an unknown name.
std::optional<std::uint32_t> x11ColorByName(std::string_view name);

} // namespace ramkor::codec
