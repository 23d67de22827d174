#include "raster/core/bitmap.h"

#include "raster/core/errors.h"
#include "raster/draw/blend.h"
#include "raster/draw/canvas.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace ramkor {

// ---- construction and storage ----

DefaultBitmap::DefaultBitmap()
{
    initDefaults();
}

// A new block is zero-filled, which is transparent already.
DefaultBitmap::DefaultBitmap(std::int32_t width, std::int32_t height)
{
    initDefaults();
    setSize(width, height);
}

DefaultBitmap::DefaultBitmap(std::int32_t width, std::int32_t height, Pixel color)
{
    initDefaults();
    setSize(width, height);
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
    if (width == m_width && height == m_height)
        return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Checked before the old block goes, so a refused size leaves the bitmap as it was.
    const std::int64_t count = std::int64_t{width} * height;
    if (count > std::numeric_limits<std::int32_t>::max())
        throw OutOfMemory("Image too big");
    m_width = width;
    m_height = height;
    m_pixelCount = static_cast<std::int32_t>(count);
    reallocBitmap();
    resetClip();
}

namespace {

// Recently released large pixel blocks, kept for the next allocation of the same size: a
// picture turned, resampled or copied and put back in place of the old one frees a block
// of just the size the next such step needs, and a reused block is already mapped in,
// where a fresh one costs a page fault per page on first write.
class BlockPool {
  public:
    static constexpr std::size_t MinBytes = std::size_t{1} << 20;
    static constexpr std::size_t MaxBlocks = 2;

    // A kept block of exactly `bytes`, or null.
    void* take(std::size_t bytes)
    {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = m_count; i-- > 0;) {
            if (m_blocks[i].bytes != bytes)
                continue;
            void* p = m_blocks[i].block;
            m_total -= bytes;
            std::copy(m_blocks + i + 1, m_blocks + m_count, m_blocks + i);
            --m_count;
            return p;
        }
        return nullptr;
    }

    // Keeps `block` if it is large and fits the limits, dropping the oldest kept one when
    // full; frees whatever is not kept.
    void give(void* block, std::size_t bytes)
    {
        if (!block)
            return;
        if (bytes < MinBytes || bytes > limit()) {
            std::free(block);
            return;
        }
        void* dropped[MaxBlocks];
        std::size_t droppedCount = 0;
        {
            const std::lock_guard lock(m_mutex);
            while (m_count > 0 && (m_count == MaxBlocks || m_total + bytes > limit())) {
                dropped[droppedCount++] = m_blocks[0].block;
                m_total -= m_blocks[0].bytes;
                std::copy(m_blocks + 1, m_blocks + m_count, m_blocks);
                --m_count;
            }
            m_blocks[m_count++] = Kept{block, bytes};
            m_total += bytes;
        }
        for (std::size_t i = 0; i < droppedCount; ++i)
            std::free(dropped[i]);
    }

    std::size_t count()
    {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

    std::size_t bytes()
    {
        const std::lock_guard lock(m_mutex);
        return m_total;
    }

    void clear()
    {
        void* blocks[MaxBlocks];
        std::size_t count = 0;
        {
            const std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < m_count; ++i)
                blocks[count++] = m_blocks[i].block;
            m_count = 0;
            m_total = 0;
        }
        for (std::size_t i = 0; i < count; ++i)
            std::free(blocks[i]);
    }

    ~BlockPool()
    {
        for (std::size_t i = 0; i < m_count; ++i)
            std::free(m_blocks[i].block);
    }

  private:
    struct Kept {
        void* block = nullptr;
        std::size_t bytes = 0;
    };

    // At most an eighth of the physical memory is held.
    static std::size_t limit()
    {
        static const std::size_t value = [] {
            const long pages = sysconf(_SC_PHYS_PAGES);
            const long pageSize = sysconf(_SC_PAGE_SIZE);
            if (pages <= 0 || pageSize <= 0)
                return std::size_t{256} << 20;
            return static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(pageSize);
        }();
        return value;
    }

    std::mutex m_mutex;
    Kept m_blocks[MaxBlocks];
    std::size_t m_count = 0;
    std::size_t m_total = 0;
};

// Large pictures are walked down their columns as much as along their rows (the column
// sums of shrinking, the turns): on 2 MB pages those walks miss the address translation
// cache once per 2 MB instead of once per row and 4 KB. Only pages not yet touched take
// the hint, so it is given before the first write; where the system refuses it nothing
// changes.
void preferLargePages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Large = std::uintptr_t{2} << 20;
    if (bytes < 4 * Large)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (first + Large - 1) & ~(Large - 1);
    const std::uintptr_t end = (first + bytes) & ~(Large - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

BlockPool& blockPool()
{
    // Never destroyed: bitmaps in other static objects may still be released at exit.
    static BlockPool* pool = new BlockPool;
    return *pool;
}

} // namespace

namespace detail {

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

std::size_t recycledBlockCount()
{
    return blockPool().count();
}

std::size_t recycledBlockBytes()
{
    return blockPool().bytes();
}

void releaseRecycledBlocks()
{
    blockPool().clear();
}

} // namespace detail

void DefaultBitmap::freeBlock()
{
    blockPool().give(m_pixels, m_blockBytes);
    m_pixels = nullptr;
    m_blockBytes = 0;
}

void DefaultBitmap::releasePixels()
{
    freeBlock();
}

void DefaultBitmap::allocatePixels(const char* className)
{
    if (m_width == 0 || m_height == 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(m_pixelCount) * sizeof(Pixel);
    if (bytes >= BlockPool::MinBytes) {
        if (void* reused = blockPool().take(bytes)) {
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
    preferLargePages(m_pixels, bytes);
    m_blockBytes = bytes;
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
    return const_cast<Pixel*>(static_cast<const DefaultBitmap*>(this)->scanline(y));
}

const Pixel* DefaultBitmap::scanline(std::int32_t y) const
{
    if (y < 0 || y >= m_height)
        throw RangeError("Scanline: out of bounds");
    const std::int32_t row = m_lineOrder == riloTopToBottom ? y : m_height - 1 - y;
    return m_pixels + std::ptrdiff_t{row} * m_width;
}

Pixel DefaultBitmap::getPixel(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return TransparentPixel;
    return scanline(y)[x];
}

void DefaultBitmap::setPixel(std::int32_t x, std::int32_t y, Pixel p)
{
    if (x < m_clipRect.left || x >= m_clipRect.right || y < m_clipRect.top || y >= m_clipRect.bottom)
        return;
    scanline(y)[x] = p;
    markPixelsChanged();
}

void DefaultBitmap::setFPColor(std::int32_t x, std::int32_t y, FPColor c)
{
    const Pixel p = pixelFromFPColor(c);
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
    const auto* words = reinterpret_cast<const std::uint32_t*>(m_pixels);
    const std::int64_t n = m_pixelCount;
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint32_t acc = 0;
        for (int k = 0; k < 8; ++k)
            acc |= words[i + k];
        if (acc & 0xFF000000u)
            return false;
    }
    for (; i < n; ++i)
        if (words[i] & 0xFF000000u)
            return false;
    return true;
}

bool DefaultBitmap::hasTransparentPixels() const
{
    const auto* words = reinterpret_cast<const std::uint32_t*>(m_pixels);
    const std::int64_t n = m_pixelCount;
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint32_t acc = 0xFFFFFFFFu;
        for (int k = 0; k < 8; ++k)
            acc &= words[i + k];
        if ((acc & 0xFF000000u) != 0xFF000000u)
            return true;
    }
    for (; i < n; ++i)
        if ((words[i] & 0xFF000000u) != 0xFF000000u)
            return true;
    return false;
}

void DefaultBitmap::fill(Pixel p, std::int64_t start, std::int64_t count)
{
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
    m_clipRect = Rect{0, 0, m_width, m_height};
}

} // namespace ramkor
