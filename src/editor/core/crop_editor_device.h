// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor keeps to compose itself at device resolution, beside the logical virtual
// screen: the screen and its background at device size, the work area's background with
// the device-size display copy on it (plain and shaded), and which logical pixel every
// device pixel belongs to.
#pragma once

#include "raster/core/bitmap.h"
#include "raster/core/geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ramkor {

struct DeviceScreen {
    // Rows top-down, so that a host draws it with one call at its device pixel ratio.
    DefaultBitmap screen;
    DefaultBitmap background;
    DefaultBitmap base;
    DefaultBitmap shaded;
    // The work area in device pixels of the screen, and its logical corner.
    Rect area;
    Point logicalCorner;
    // For each device column (row) of the screen, the logical column (row) it shows: its
    // margin and bevels are scaled from the screen's corner, its work area from the work
    // area's corner, so that the display copy starts exactly at the work area.
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    // Background pixels outside the work area that are not opaque (the bevel corners).
    std::vector<Point> softBackgroundPixels;

    bool laidOut = false;    // screen, background and tables follow the logical screen
    bool cacheValid = false; // base and shaded follow the display copy
    bool frameDrawn = false;
    Rect drawnExtent; // in device pixels of the work area
    Rect drawnCore;
};

// Steps that the composition at either resolution shares (crop_editor_compose.cpp).
namespace compose {

inline constexpr Pixel shadeFill{0, 0, 0, 128};

// The background's pixels outside `area` whose alpha is not 255: placing the background
// blends them with what the screen held, so each composition places them again.
std::vector<Point> softPixels(const CustomBitmap& background, Rect area);
void blendSoftPixels(CustomBitmap& screen, const CustomBitmap& background, const std::vector<Point>& pixels);

// On the rows where the old or the new frame lies, everything of the work area (`area`,
// in screen pixels) that is not inside both cores is rewritten: `base` (the work area's
// background with the display copy on it) within the new extent, `shaded` outside it.
// Extents and cores are in pixels of the work area; an empty one is no frame.
void rewriteFrameRows(CustomBitmap& screen, Rect area, const CustomBitmap& base, const CustomBitmap& shaded,
                      Rect extent, Rect core, Rect oldExtent, Rect oldCore);

// Where the frame (the crop area at its move offset) draws, in pixels of the work area
// (`display`): its extent with the anchors, and the core inside that it leaves untouched.
void frameRects(Rect crop, Point offset, std::int32_t halfSize, Rect display, Rect& extent, Rect& core);

// The parts of `extent` around `core` that the frame draws on: all of it when the core is
// empty, else the strips above, below, left and right of the core. Returns the count.
int frameParts(Rect extent, Rect core, Rect (&parts)[4]);

} // namespace compose

} // namespace ramkor
