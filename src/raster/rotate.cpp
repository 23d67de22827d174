// Quarter turns and whole-bitmap copies. Every pixel moves as its four bytes; nothing
// blends.
#include "bitmap.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ramkor {

namespace {

// A turn is a transpose with one axis reversed. It goes through square tiles so that the
// rows it reads and the rows it writes both stay in cache while a tile is done.
constexpr std::int32_t TileSize = 64;

// One tile: source rows y0 .. y1 - 1, columns x0 .. x1 - 1. Source pixel (x, y) goes to
// result row destRow(x) at column destColumn(y); for a clockwise turn the result column
// falls as y rises, for a counter-clockwise one the result row falls as x rises.
template <bool Clockwise>
void turnTile(const CustomBitmap& source, CustomBitmap& result, std::int32_t x0, std::int32_t x1, std::int32_t y0,
              std::int32_t y1)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const Pixel* rows[TileSize];
    for (std::int32_t y = y0; y < y1; ++y)
        rows[y - y0] = source.scanline(y);
    Pixel* dest[TileSize];
    for (std::int32_t x = x0; x < x1; ++x)
        dest[x - x0] = result.scanline(Clockwise ? x : w - 1 - x);

    std::int32_t y = y0;
#if defined(__SSE2__)
    // Four source rows by four columns at a time: a 4 x 4 transpose in registers.
    for (; y + 4 <= y1; y += 4) {
        const Pixel* r0 = rows[y - y0];
        const Pixel* r1 = rows[y - y0 + 1];
        const Pixel* r2 = rows[y - y0 + 2];
        const Pixel* r3 = rows[y - y0 + 3];
        // For a clockwise turn rows y .. y + 3 land at result columns h - 4 - y .. h - 1 - y
        // in reverse order; counter-clockwise at columns y .. y + 3 in order.
        const std::int32_t column = Clockwise ? h - 4 - y : y;
        std::int32_t x = x0;
        for (; x + 4 <= x1; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x));
            // Clockwise the last source row comes first in the result row.
            const __m128i p = Clockwise ? d : a;
            const __m128i q = Clockwise ? c : b;
            const __m128i r = Clockwise ? b : c;
            const __m128i s = Clockwise ? a : d;
            const __m128i pq0 = _mm_unpacklo_epi32(p, q); // p0 q0 p1 q1
            const __m128i pq1 = _mm_unpackhi_epi32(p, q); // p2 q2 p3 q3
            const __m128i rs0 = _mm_unpacklo_epi32(r, s);
            const __m128i rs1 = _mm_unpackhi_epi32(r, s);
            const __m128i col0 = _mm_unpacklo_epi64(pq0, rs0); // p0 q0 r0 s0
            const __m128i col1 = _mm_unpackhi_epi64(pq0, rs0);
            const __m128i col2 = _mm_unpacklo_epi64(pq1, rs1);
            const __m128i col3 = _mm_unpackhi_epi64(pq1, rs1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0] + column), col0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0 + 1] + column), col1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0 + 2] + column), col2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[x - x0 + 3] + column), col3);
        }
        for (; x < x1; ++x)
            for (std::int32_t k = 0; k < 4; ++k)
                dest[x - x0][Clockwise ? h - 1 - (y + k) : y + k] = rows[y - y0 + k][x];
    }
#endif
    for (; y < y1; ++y) {
        const Pixel* row = rows[y - y0];
        const std::int32_t column = Clockwise ? h - 1 - y : y;
        for (std::int32_t x = x0; x < x1; ++x)
            dest[x - x0][column] = row[x];
    }
}

template <bool Clockwise> std::unique_ptr<CustomBitmap> turned(const CustomBitmap& source)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    auto result = source.newBlank(h, w);
    // A source without columns but with rows has nowhere to put them: its rows are
    // walked, and the result has no row to receive them.
    if (w == 0 && h > 0)
        result->scanline(0);
    if (w == 0 || h == 0)
        return result;
    for (std::int32_t ty = 0; ty < h; ty += TileSize)
        for (std::int32_t tx = 0; tx < w; tx += TileSize)
            turnTile<Clockwise>(source, *result, tx, std::min(tx + TileSize, w), ty, std::min(ty + TileSize, h));
    result->markPixelsChanged();
    return result;
}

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

std::unique_ptr<CustomBitmap> DefaultBitmap::rotatedClockwise() const
{
    return turned<true>(*this);
}

std::unique_ptr<CustomBitmap> DefaultBitmap::rotatedCounterClockwise() const
{
    return turned<false>(*this);
}

void DefaultBitmap::assignBitmap(const CustomBitmap& source)
{
    setSize(source.width(), source.height());
    copyInto(*this, source);
}

std::unique_ptr<CustomBitmap> DefaultBitmap::clone() const
{
    auto result = newBlank(m_width, m_height);
    copyInto(*result, *this);
    return result;
}

} // namespace ramkor
