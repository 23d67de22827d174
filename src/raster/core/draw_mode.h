// SPDX-License-Identifier: GPL-3.0-or-later
// How drawing combines a colour with the pixel under it. The ordinal values are fixed.
#pragma once

namespace ramkor {

enum DrawMode : int {
    dmSet = 0,
    dmSetExceptTransparent = 1,
    dmLinearBlend = 2,
    dmDrawWithTransparency = 3,
    dmXor = 4,
};

} // namespace ramkor
