// SPDX-License-Identifier: GPL-3.0-or-later
// How a picture is resampled to another size, and the weight that enlarging uses. The
// ordinal values are fixed.
#pragma once

namespace ramkor {

enum ResampleMode : int {
    rmSimpleStretch = 0,
    rmFineResample = 1,
};

enum ResampleFilter : int {
    rfLinear = 0,
    rfHalfCosine = 1,
    rfCosine = 2,
    rfBicubic = 3,
    rfMitchell = 4,
    rfSpline = 5,
    rfBestQuality = 6,
};

} // namespace ramkor
