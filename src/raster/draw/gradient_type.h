// SPDX-License-Identifier: GPL-3.0-or-later
// The shapes of a gradient fill. The ordinal values are fixed.
#pragma once

namespace ramkor {

enum GradientType : int {
    gtLinear = 0,
    gtReflected = 1,
    gtDiamond = 2,
    gtRadial = 3,
};

} // namespace ramkor
