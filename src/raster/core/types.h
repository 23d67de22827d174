// The enumerations the raster engine's operations take. Their ordinal values are fixed.
#pragma once

namespace ramkor {

enum DrawMode : int {
    dmSet = 0,
    dmSetExceptTransparent = 1,
    dmLinearBlend = 2,
    dmDrawWithTransparency = 3,
    dmXor = 4,
};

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

// Where row 0 of the picture (its top row) lies in the pixel block.
enum LineOrder : int {
    riloTopToBottom = 0,
    riloBottomToTop = 1,
};

enum GradientType : int {
    gtLinear = 0,
    gtReflected = 1,
    gtDiamond = 2,
    gtRadial = 3,
};

// Bevel styles of the drawing canvas.
enum BevelStyle : int {
    bvLowered = 1,
    bvRaised = 2,
};

} // namespace ramkor
