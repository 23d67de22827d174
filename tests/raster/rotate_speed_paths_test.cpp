// SPDX-License-Identifier: GPL-3.0-or-later
// Every vector form of the quarter turns, each forced in turn, against the defining
// mapping: result (h - 1 - y, x) clockwise and (y, w - 1 - x) counter-clockwise hold
// source pixel (x, y).
#include "raster/core/bitmap.h"
#include "support/vector_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ramkor {
namespace {

struct Size {
    std::int32_t w;
    std::int32_t h;
};

template <class BitmapType> std::unique_ptr<CustomBitmap> noiseBitmap(Size size)
{
    // Turns write into recycled blocks that are not cleared first; new pixels on every call
    // keep an earlier turn of the same picture from passing for a pixel never written.
    static std::uint32_t calls = 0;
    auto b = std::make_unique<BitmapType>(size.w, size.h);
    std::uint32_t seed = ++calls * 2654435761u;
    for (std::int32_t y = 0; y < size.h; ++y) {
        Pixel* row = b->scanline(y);
        for (std::int32_t x = 0; x < size.w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Position bits in the word, so a pixel landing one place off never matches.
            row[x] = pixelFromWord(seed ^ static_cast<std::uint32_t>(x) << 12 ^ static_cast<std::uint32_t>(y));
        }
    }
    return b;
}

void expectTurnedExactly(const CustomBitmap& source)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const auto cw = source.rotatedClockwise();
    const auto ccw = source.rotatedCounterClockwise();
    ASSERT_EQ(cw->width(), h);
    ASSERT_EQ(cw->height(), w);
    ASSERT_EQ(ccw->width(), h);
    ASSERT_EQ(ccw->height(), w);
    for (std::int32_t y = 0; y < h; ++y) {
        const Pixel* row = source.scanline(y);
        for (std::int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(pixelWord(cw->scanline(x)[h - 1 - y]), pixelWord(row[x])) << "clockwise at " << x << "," << y;
            ASSERT_EQ(pixelWord(ccw->scanline(w - 1 - x)[y]), pixelWord(row[x]))
                << "counter-clockwise at " << x << "," << y;
        }
    }
}

// The vector level under test: 0 four-pixel blocks only, 1 AVX2 strips, 2 AVX-512 strips
// (a level the processor lacks falls back to the one below, which must be exact too).
class TurnLevel : public testing::TestWithParam<int> {
  protected:
    void SetUp() override { m_forms.emplace(test::vectorFormsUpTo(GetParam())); }
    void TearDown() override { m_forms.reset(); }

  private:
    std::optional<simd::ScopedCpuFeatures> m_forms;
};

// Results that stay in the cache: 8- and 16-row strips, 4 x 4 blocks and the single
// pixels left at the right and bottom edges.
TEST_P(TurnLevel, SmallPicturesOfEveryShape)
{
    const std::vector<Size> sizes = {{1, 1},  {1, 2},  {2, 1},   {1, 33},   {33, 1},   {2, 2},    {3, 7},   {7, 3},
                                     {8, 8},  {9, 17}, {16, 16}, {17, 9},   {15, 31},  {31, 15},  {32, 32}, {33, 47},
                                     {64, 1}, {1, 64}, {65, 63}, {100, 37}, {37, 100}, {257, 129}};
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        expectTurnedExactly(*noiseBitmap<ScreenBitmap>(size));
        expectTurnedExactly(*noiseBitmap<DefaultBitmap>(size));
    }
}

// Results beyond 16 MiB whose rows start their 64-byte lines alike (height a multiple of
// 16) go through whole-line strips written past the cache: 32 rows, then 16, then the
// rows left over. The widths leave columns beyond the last block of 16; the narrow and
// the short picture have strips too short for any row to be fetched ahead, or too few
// rows for a 32-row strip after the rows that bring the result columns onto a line.
TEST_P(TurnLevel, LargePicturesThroughWholeLineStrips)
{
    const std::vector<Size> sizes = {{2049, 2064}, {2063, 2048}, {4100, 1040}, {17, 246736}, {131075, 32}};
    for (const Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        expectTurnedExactly(*noiseBitmap<ScreenBitmap>(size));
    }
    // The bottom-to-top row order: result rows step backwards through the block.
    expectTurnedExactly(*noiseBitmap<DefaultBitmap>({2050, 2080}));
}

INSTANTIATE_TEST_SUITE_P(Levels, TurnLevel, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& test) { return "Level" + std::to_string(test.param); });

} // namespace
} // namespace ramkor
