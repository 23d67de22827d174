// SPDX-License-Identifier: GPL-3.0-or-later
// Points and rectangles of the engine and the editor. Right and Bottom are exclusive
// where a rectangle stands for an area.
#pragma once

#include <cstdint>

namespace ramkor {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(Point, Point) = default;
};

struct PointF {
    float x = 0;
    float y = 0;

    friend constexpr bool operator==(PointF, PointF) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    // No pixel inside.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace ramkor
