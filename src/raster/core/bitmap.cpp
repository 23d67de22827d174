// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/bitmap.h"
#include "raster/core/block_pool.h"

#include "raster/core/errors.h"
#include "raster/draw/blend.h"
#include "raster/draw/canvas.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace ramkor {

// ---- construction and storage ----

DefaultBitmap::DefaultBitmap()
{
    // During base construction, the virtual calls here (initDefaults, and reallocBitmap inside
    // setSize) resolve to DefaultBitmap's own versions.
    initDefaults();
}

// A new block is zero-filled, which is transparent already.
DefaultBitmap::DefaultBitmap(std::int32_t width, std::int32_t height)
{
    // For a 0 x 0 request, setSize returns at once because the size already matches, and no block
    // is allocated.
    initDefaults();
    setSize(width, height);
}

DefaultBitmap::DefaultBitmap(std::int32_t width, std::int32_t height, Pixel color)
{
    initDefaults();
    setSize(width, height);
    // The fill overwrites the block's zero fill.
    fill(color);
}

DefaultBitmap::~DefaultBitmap()
{
    freeBlock();
}

void DefaultBitmap::initDefaults()
{
    m_pixels = nullptr;
    m_width = 0;
    m_height = 0;
    m_pixelCount = 0;
    m_lineOrder = riloTopToBottom;
    m_pixelWriteMode = dmDrawWithTransparency;
    resampleFilter = rfHalfCosine;
}

void DefaultBitmap::setSize(std::int32_t width, std::int32_t height)
{
    // An unchanged size keeps the pixels, the clip rectangle and the changed flag as they are. The
    // comparison is made before negatives are clamped to 0.
    if (width == m_width && height == m_height)
        return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Checked before the old block goes, so a refused size leaves the bitmap as it was.
    const std::int64_t count = std::int64_t{width} * height;
    if (count > std::numeric_limits<std::int32_t>::max())
        throw OutOfMemory("Image too big");
    vetSize(width, height);
    m_width = width;
    m_height = height;
    m_pixelCount = static_cast<std::int32_t>(count);
    // reallocBitmap is virtual; it frees the old block and allocates a new one. The clip is reset
    // afterwards so it covers the new size.
    reallocBitmap();
    resetClip();
}

namespace detail {

// The flag is set only on DefaultBitmap descendants. It is cleared on both the normal and the
// throwing path, so a later setSize zero-fills again. It only matters for pool blocks, because
// calloc zeroes anyway.
void sizeForOverwrite(CustomBitmap& bitmap, std::int32_t width, std::int32_t height)
{
    auto* own = dynamic_cast<DefaultBitmap*>(&bitmap);
    if (own)
        own->m_overwriteAll = true;
    try {
        bitmap.setSize(width, height);
    } catch (...) {
        if (own)
            own->m_overwriteAll = false;
        throw;
    }
    if (own)
        own->m_overwriteAll = false;
}

} // namespace detail

// An adopted block goes back through its own release function. std::exchange clears m_release
// before the call, so that block is released once and later blocks go to the pool.
void DefaultBitmap::freeBlock()
{
    if (m_release)
        std::exchange(m_release, nullptr)(m_pixels, m_blockBytes);
    else
        detail::blockPool().give(m_pixels, m_blockBytes);
    m_pixels = nullptr;
    m_blockBytes = 0;
}

void DefaultBitmap::releasePixels()
{
    freeBlock();
}

void DefaultBitmap::allocatePixels(const char* className)
{
    // With a zero width or height, m_pixels stays null after the release and m_blockBytes stays 0.
    if (m_width == 0 || m_height == 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(m_pixelCount) * sizeof(Pixel);
    // Only blocks of at least MinBytes go through the pool. take() may return null, and the code
    // then falls through to calloc.
    if (bytes >= detail::BlockPool::MinBytes) {
        if (void* reused = detail::blockPool().take(bytes)) {
            // A reused block still holds a former bitmap's pixels, so it is cleared unless the
            // caller writes every pixel.
            if (!m_overwriteAll)
                std::memset(reused, 0, bytes);
            m_pixels = static_cast<Pixel*>(reused);
            m_blockBytes = bytes;
            return;
        }
    }
    // calloc hands large blocks over as fresh zero pages, so the zero fill costs nothing.
    errno = 0;
    m_pixels = static_cast<Pixel*>(std::calloc(static_cast<std::size_t>(m_pixelCount), sizeof(Pixel)));
    if (!m_pixels && m_pixelCount > 0) {
        const int code = errno ? errno : ENOMEM;
        throw OutOfMemory(std::string(className) + ".reallocBitmap: system error " + std::to_string(code) + " (" +
                          std::strerror(code) + ")");
    }
    detail::preferLargePages(m_pixels, bytes);
    m_blockBytes = bytes;
}

// Does not free the current block; the caller must have released it already, as adoptPixels does
// through freeBlock.
void DefaultBitmap::useBlock(void* block, std::size_t bytes, BlockRelease release)
{
    m_pixels = static_cast<Pixel*>(block);
    m_blockBytes = bytes;
    m_release = release;
}

void DefaultBitmap::vetSize(std::int32_t, std::int32_t) {}

void DefaultBitmap::adoptPixels(std::int32_t width, std::int32_t height, void* block, std::size_t bytes,
                                BlockRelease release)
{
    // bytes must equal width * height * sizeof(Pixel) after negatives are clamped to 0. On refusal
    // the block is released here, so the caller never keeps it after a throw.
    const std::int64_t count = std::int64_t{std::max(width, 0)} * std::max(height, 0);
    if (count > std::numeric_limits<std::int32_t>::max() ||
        static_cast<std::uint64_t>(count) * sizeof(Pixel) != bytes) {
        release(block, bytes);
        throw RangeError("The pixel block does not match the picture's size");
    }
    try {
        vetSize(std::max(width, 0), std::max(height, 0));
    } catch (...) {
        release(block, bytes);
        throw;
    }
    // The old block is freed only once both checks have passed.
    freeBlock();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixelCount = static_cast<std::int32_t>(count);
    useBlock(block, bytes, release);
    resetClip();
    // Besides setting the flag, this drops a JPEG source from the metadata.
    markPixelsChanged();
}

void DefaultBitmap::reallocBitmap()
{
    releasePixels();
    allocatePixels("DefaultBitmap");
    markPixelsChanged();
}

ScreenBitmap::ScreenBitmap()
{
    initDefaults();
}

ScreenBitmap::ScreenBitmap(std::int32_t width, std::int32_t height)
{
    initDefaults();
    setSize(width, height);
}

ScreenBitmap::ScreenBitmap(std::int32_t width, std::int32_t height, Pixel color)
{
    initDefaults();
    setSize(width, height);
    fill(color);
}

void ScreenBitmap::initDefaults()
{
    DefaultBitmap::initDefaults();
    m_lineOrder = riloBottomToTop;
}

// Matches the base version except for the class name used in the error message.
void ScreenBitmap::reallocBitmap()
{
    releasePixels();
    allocatePixels("ScreenBitmap");
    markPixelsChanged();
}

std::unique_ptr<CustomBitmap> DefaultBitmap::newBlank(std::int32_t width, std::int32_t height) const
{
    return std::make_unique<DefaultBitmap>(width, height);
}

std::unique_ptr<CustomBitmap> ScreenBitmap::newBlank(std::int32_t width, std::int32_t height) const
{
    return std::make_unique<ScreenBitmap>(width, height);
}

BitmapCanvas& DefaultBitmap::canvas()
{
    if (!m_canvas)
        m_canvas = std::make_unique<BitmapCanvas>(*this);
    return *m_canvas;
}

// ---- rows and pixels ----

Pixel* DefaultBitmap::scanline(std::int32_t y)
{
    // The non-const overload goes through the const one, so the bounds check and row mapping exist
    // only once.
    return const_cast<Pixel*>(static_cast<const DefaultBitmap*>(this)->scanline(y));
}

const Pixel* DefaultBitmap::scanline(std::int32_t y) const
{
    if (y < 0 || y >= m_height)
        throw RangeError("Scanline: out of bounds");
    // In bottom-up order with height 4, y = 0 maps to memory row 3 and y = 3 to row 0.
    const std::int32_t row = m_lineOrder == riloTopToBottom ? y : m_height - 1 - y;
    return m_pixels + std::ptrdiff_t{row} * m_width;
}

Pixel DefaultBitmap::getPixel(std::int32_t x, std::int32_t y) const
{
    // Unlike scanline, an out-of-range read returns TransparentPixel instead of throwing.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return TransparentPixel;
    return scanline(y)[x];
}

void DefaultBitmap::setPixel(std::int32_t x, std::int32_t y, Pixel p)
{
    // Bounded by the clip rectangle, which setClip keeps within the bitmap. The pixel is stored as
    // is, whatever the write mode.
    if (x < m_clipRect.left || x >= m_clipRect.right || y < m_clipRect.top || y >= m_clipRect.bottom)
        return;
    scanline(y)[x] = p;
    markPixelsChanged();
}

void DefaultBitmap::setFPColor(std::int32_t x, std::int32_t y, FPColor c)
{
    const Pixel p = pixelFromFPColor(c);
    // The two set modes store the pixel through setPixel. Every other mode blends it into the
    // existing pixel with drawPixel.
    if (m_pixelWriteMode == dmSet || m_pixelWriteMode == dmSetExceptTransparent) {
        setPixel(x, y, p);
        return;
    }
    if (x < m_clipRect.left || x >= m_clipRect.right || y < m_clipRect.top || y >= m_clipRect.bottom)
        return;
    drawPixel(scanline(y)[x], p, m_pixelWriteMode);
    markPixelsChanged();
}

FPColor DefaultBitmap::getFPColor(std::int32_t x, std::int32_t y) const
{
    return fpColorFromPixel(getPixel(x, y));
}

void DefaultBitmap::writeCodecRow(std::int32_t y, const Pixel* row, std::int32_t count)
{
    // Element x of row goes to column x. Example: a clip of left 10, right 20 with count 15 gives
    // x0 = 10 and x1 = 15, so five pixels are written.
    if (count <= 0 || y < m_clipRect.top || y >= m_clipRect.bottom)
        return;
    const std::int32_t x0 = std::max(0, m_clipRect.left);
    const std::int32_t x1 = std::min(count, m_clipRect.right);
    if (x1 <= x0)
        return;
    Pixel* dest = scanline(y);
    if (m_pixelWriteMode == dmSet || m_pixelWriteMode == dmSetExceptTransparent) {
        // The colour write stores codec pixels as they come in both modes.
        std::memcpy(dest + x0, row + x0, static_cast<std::size_t>(x1 - x0) * sizeof(Pixel));
    } else {
        for (std::int32_t x = x0; x < x1; ++x)
            drawPixel(dest[x], row[x], m_pixelWriteMode);
    }
    markPixelsChanged();
}

// ---- whole-block queries and fills ----

bool DefaultBitmap::isEmpty() const
{
    // Words are scanned eight at a time: OR-ing them keeps any alpha byte that is set.
    const Pixel* p = m_pixels;
    const std::int64_t n = m_pixelCount;
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint32_t acc = 0;
        for (int k = 0; k < 8; ++k)
            acc |= pixelWord(p[i + k]);
        // If any of the eight alpha bytes is set, the top byte of the OR is nonzero. A 0 x 0
        // bitmap counts as empty.
        if (acc & 0xFF000000u)
            return false;
    }
    for (; i < n; ++i)
        if (p[i].alpha != 0)
            return false;
    return true;
}

bool DefaultBitmap::hasTransparentPixels() const
{
    const Pixel* p = m_pixels;
    const std::int64_t n = m_pixelCount;
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // The top byte of the AND stays 0xFF only when all eight alphas are 255. A 0 x 0 bitmap
        // has no transparent pixels.
        std::uint32_t acc = 0xFFFFFFFFu;
        for (int k = 0; k < 8; ++k)
            acc &= pixelWord(p[i + k]);
        if ((acc & 0xFF000000u) != 0xFF000000u)
            return true;
    }
    for (; i < n; ++i)
        if (p[i].alpha != 255)
            return true;
    return false;
}

void DefaultBitmap::fill(Pixel p, std::int64_t start, std::int64_t count)
{
    // Example on 5 pixels: start -3, count 10 becomes start 0, count 7, which is then clamped to
    // 5. A start at or beyond the end returns without marking the pixels changed.
    if (start >= m_pixelCount)
        return;
    if (start < 0) {
        count += start;
        start = 0;
    }
    count = std::min(count, std::int64_t{m_pixelCount} - start);
    if (count > 0) {
        if (p == TransparentPixel)
            std::memset(static_cast<void*>(m_pixels + start), 0, static_cast<std::size_t>(count) * sizeof(Pixel));
        else
            std::fill_n(m_pixels + start, count, p);
    }
    markPixelsChanged();
}

void DefaultBitmap::fill(Pixel p)
{
    fill(p, 0, m_pixelCount);
}

void DefaultBitmap::fill(Color c)
{
    fill(pixelFromColor(c));
}

void DefaultBitmap::fillTransparent()
{
    fill(TransparentPixel);
}

// ---- clipping ----

bool DefaultBitmap::setClip(Rect r)
{
    // Example on a 100 x 80 bitmap: {-5, 10, 120, 50} becomes {0, 10, 100, 50}. A result with no
    // area returns false.
    Rect clipped{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, m_width), std::min(r.bottom, m_height)};
    if (clipped.isEmpty()) {
        m_clipRect = Rect{};
        return false;
    }
    m_clipRect = clipped;
    return true;
}

void DefaultBitmap::resetClip()
{
    // Called after every size change, so the clip never describes a former size.
    m_clipRect = Rect{0, 0, m_width, m_height};
}

} // namespace ramkor
