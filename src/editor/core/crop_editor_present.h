// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the editor's virtual screen with QPainter. Part of the widget library (this is
// the one editor header that includes Qt); the benchmark uses it too.
#pragma once

#include "raster/core/bitmap.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QRect>

namespace ramkor {

// Draws the bitmap with its top-left pixel at the painter's origin, opaque: the pixel
// block is wrapped as it is (Format_RGB32 ignores alpha), nothing is converted or copied.
// The block is stored bottom-up; Qt's flipping transform costs several times a straight
// blit on large images, so each stored row is drawn straight to its upright place. Only
// the rows that meet `rows` (the part being painted) are drawn.
//
// A bitmap with rows top-down is drawn in one call, with `ratio` device pixels to each
// logical one: a composition at device resolution lands one to one on the device pixels.
inline void presentBitmap(QPainter& painter, const CustomBitmap& bitmap, QRect rows = QRect(), double ratio = 1)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    if (w <= 0 || h <= 0 || bitmap.pixels() == nullptr)
        return;
    QImage image(reinterpret_cast<const uchar*>(bitmap.pixels()), w, h, qsizetype{w} * 4, QImage::Format_RGB32);
    const bool bottomUp = bitmap.lineOrder() == riloBottomToTop;
    if (!bottomUp) {
        image.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(0, 0), image);
        return;
    }
    const int top = rows.isNull() ? 0 : std::max(rows.top(), 0);
    const int bottom = rows.isNull() ? h : std::min(rows.bottom() + 1, h);
    for (int y = top; y < bottom; ++y)
        painter.drawImage(QPoint(0, y), image, QRect(0, h - 1 - y, w, 1));
}

// The single-call form: one drawImage under a transform that turns the block upright.
inline void presentBitmapFlipped(QPainter& painter, const CustomBitmap& bitmap)
{
    const int w = bitmap.width();
    const int h = bitmap.height();
    if (w <= 0 || h <= 0 || bitmap.pixels() == nullptr)
        return;
    const QImage image(reinterpret_cast<const uchar*>(bitmap.pixels()), w, h, qsizetype{w} * 4, QImage::Format_RGB32);
    painter.save();
    if (bitmap.lineOrder() == riloBottomToTop)
        painter.setTransform(QTransform(1, 0, 0, -1, 0, h), true);
    painter.drawImage(0, 0, image);
    painter.restore();
}

} // namespace ramkor
