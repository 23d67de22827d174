// SPDX-License-Identifier: GPL-3.0-or-later
// The bevel styles of the drawing canvas. The ordinal values are fixed.
#pragma once

namespace ramkor {

// Bevel styles of the drawing canvas.
enum BevelStyle : int {
    bvLowered = 1,
    bvRaised = 2,
};

} // namespace ramkor
