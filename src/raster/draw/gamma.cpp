// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/draw/blend.h"

#include <cmath>

namespace ramkor {

namespace {

// f = 65535 / 255^1.7, held in single precision as the tables' definition requires.
float gammaFactor()
{
    return static_cast<float>(65535.0 / std::pow(255.0, 1.7));
}

std::array<std::uint16_t, 256> buildGammaExpand()
{
    // The float factor widened to double, so every product uses exactly the single-precision value
    // the tables are defined by.
    const double f = gammaFactor();
    std::array<std::uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint16_t>(std::nearbyint(std::pow(static_cast<double>(i), 1.7) * f));
    // Forced after the loop, overriding the computed entry.
    table[1] = 1;
    return table;
}

std::array<std::uint8_t, 65536> buildGammaCompress()
{
    const double f = gammaFactor();
    std::array<std::uint8_t, 65536> table{};
    for (int j = 0; j < 65536; ++j)
        table[j] = static_cast<std::uint8_t>(std::nearbyint(std::pow(j / f, 0.5882352941176471)));
    // Together with gammaExpand[1] = 1 this keeps gammaCompress[gammaExpand[1]] equal to 1.
    table[1] = 1;
    return table;
}

} // namespace

// Both tables are built once, at initialization of this translation unit.
const std::array<std::uint16_t, 256> gammaExpand = buildGammaExpand();
const std::array<std::uint8_t, 65536> gammaCompress = buildGammaCompress();

} // namespace ramkor
