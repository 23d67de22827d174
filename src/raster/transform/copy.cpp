// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-bitmap copies and copies of a part. Every pixel moves as its four bytes; nothing
// blends.
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace ramkor {

namespace {

// The dmSet placement at full opacity of `source` at (0, 0): rows copied into the clip
// rectangle, nothing read outside the source.
void copyInto(CustomBitmap& dest, const CustomBitmap& source)
{
    if (&dest == &source)
        return;
    if (dest.width() == 0 || dest.height() == 0 || source.width() == 0 || source.height() == 0)
        return;
    const Rect clip = dest.clipRect();
    const std::int32_t left = std::max(clip.left, 0);
    const std::int32_t top = std::max(clip.top, 0);
    const std::int32_t right = std::min(clip.right, source.width());
    const std::int32_t bottom = std::min(clip.bottom, source.height());
    if (right <= left || bottom <= top)
        return;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * sizeof(Pixel);
    for (std::int32_t y = top; y < bottom; ++y)
        std::memcpy(dest.scanline(y) + left, source.scanline(y) + left, bytes);
    dest.markPixelsChanged();
}

} // namespace

std::unique_ptr<CustomBitmap> copyPart(const CustomBitmap& source, Rect part)
{
    const bool empty = part.isEmpty();
    if (empty || part.left < 0 || part.top < 0 || part.right > source.width() || part.bottom > source.height()) {
        char message[160];
        std::snprintf(message, sizeof message,
                      empty ? "The rectangle [%d, %d) x [%d, %d) is empty; the picture is %dx%d"
                            : "The rectangle [%d, %d) x [%d, %d) reaches outside the %dx%d picture",
                      part.left, part.right, part.top, part.bottom, source.width(), source.height());
        throw RangeError(message);
    }
    auto result = source.newBlank(0, 0);
    // Every pixel is written below, so the block is not zero-filled first.
    detail::sizeForOverwrite(*result, part.width(), part.height());
    const std::size_t bytes = static_cast<std::size_t>(part.width()) * sizeof(Pixel);
    for (std::int32_t y = 0; y < part.height(); ++y)
        std::memcpy(result->scanline(y), source.scanline(part.top + y) + part.left, bytes);
    result->markPixelsChanged();
    // A part of a photo is still that photo: its EXIF and profile go along (the writers set
    // the saved size).
    result->setMetadata(partMetadata(source.metadata(), part));
    return result;
}

// A copied picture is still the same photo: its metadata goes along.
void DefaultBitmap::assignBitmap(const CustomBitmap& source)
{
    setSize(source.width(), source.height());
    copyInto(*this, source);
    setMetadata(source.metadata());
}

void DefaultBitmap::takeBitmap(CustomBitmap& source)
{
    auto* own = dynamic_cast<DefaultBitmap*>(&source);
    if (own == this)
        return;
    if (!own || own->m_lineOrder != m_lineOrder) {
        assignBitmap(source);
        return;
    }
    releasePixels();
    m_pixels = std::exchange(own->m_pixels, nullptr);
    m_blockBytes = std::exchange(own->m_blockBytes, 0);
    m_width = std::exchange(own->m_width, 0);
    m_height = std::exchange(own->m_height, 0);
    m_pixelCount = std::exchange(own->m_pixelCount, 0);
    resetClip();
    markPixelsChanged();
    setMetadata(own->metadata()); // after the mark: the pixels are the source's own
    own->resetClip();
    own->markPixelsChanged();
}

std::unique_ptr<CustomBitmap> DefaultBitmap::clone() const
{
    // The copy writes every pixel, so the block is not zero-filled first.
    auto result = newBlank(0, 0);
    detail::sizeForOverwrite(*result, m_width, m_height);
    copyInto(*result, *this);
    result->setMetadata(metadata());
    return result;
}

} // namespace ramkor
