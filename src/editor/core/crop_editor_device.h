// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor keeps to compose itself at device resolution, beside the logical virtual
// screen: the screen and its background at device size, the composition cache over the
// device-size display copy, and which logical pixel every device pixel belongs to.
#pragma once

#include "editor/core/composition_cache.h"
#include "raster/core/bitmap.h"
#include "raster/core/geometry.h"

#include <cstdint>
#include <vector>

namespace ramkor {

struct DeviceScreen {
    // Rows top-down, so that a host draws it with one call at its device pixel ratio.
    DefaultBitmap screen;
    DefaultBitmap background;
    // The work area in device pixels of the screen, and its logical corner.
    Rect area;
    Point logicalCorner;
    // For each device column (row) of the screen, the logical column (row) it shows: its
    // margin and bevels are scaled from the screen's corner, its work area from the work
    // area's corner, so that the display copy starts exactly at the work area.
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    // The work area kept plain and shaded at device resolution; extents in device pixels.
    CompositionCache cache;

    bool laidOut = false; // screen, background and tables follow the logical screen
};

// Steps that the composition at either resolution shares (crop_editor_compose.cpp).
namespace compose {

// Where the frame (the crop area at its move offset) draws, in pixels of the work area
// (`display`): its extent with the anchors, and the core inside that it leaves untouched.
void frameRects(Rect crop, Point offset, std::int32_t halfSize, Rect display, Rect& extent, Rect& core);

// The parts of `extent` around `core` that the frame draws on: all of it when the core is
// empty, else the strips above, below, left and right of the core. Returns the count.
int frameParts(Rect extent, Rect core, Rect (&parts)[4]);

} // namespace compose

} // namespace ramkor
