// SPDX-License-Identifier: GPL-3.0-or-later
// Where a picture's top row lies in its pixel block. The ordinal values are fixed.
#pragma once

namespace ramkor {

// Where row 0 of the picture (its top row) lies in the pixel block.
enum LineOrder : int {
    riloTopToBottom = 0,
    riloBottomToTop = 1,
};

} // namespace ramkor
