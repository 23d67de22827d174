// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace ramkor {
namespace {

TEST(Pixel, ConversionsKeepTheRightBytes)
{
    // The colour value is laid out as 0x00BBGGRR: 0x00336699 gives red 0x99, green 0x66 and blue
    // 0x33. The second argument replaces the alpha.
    const Pixel p = pixelFromColor(0x00336699u);
    EXPECT_EQ(p, makePixel(0x99, 0x66, 0x33, 255));
    EXPECT_EQ(colorFromPixel(p), 0x00336699u);
    EXPECT_EQ(pixelFromColor(0xFF336699u, 7).alpha, 7) << "the top byte is ignored";

    // Narrowing a 16-bit channel keeps its high byte without rounding, so 0xAB12 and 0xABFF both
    // give 0xAB. Widening repeats the byte, so 0xAB becomes 0xABAB, which is 0xAB times 257.
    EXPECT_EQ(pixelFromFPColor(FPColor{0xAB12, 0, 0, 0xFFFF}).red, 0xAB);
    EXPECT_EQ(pixelFromFPColor(FPColor{0xABFF, 0, 0, 0}).red, 0xAB);
    EXPECT_EQ(fpColorFromPixel(makePixel(0xAB, 0, 0)).red, 0xABAB);
    for (int v = 0; v < 256; ++v) {
        const Pixel q{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                      static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(v)};
        EXPECT_EQ(pixelFromFPColor(fpColorFromPixel(q)), q);
    }
    // The packed word is alpha, red, green, blue from the top byte down.
    EXPECT_EQ(pixelWord(makePixel(0x11, 0x22, 0x33, 0x44)), 0x44112233u);
}

TEST(Bitmap, ConstructedWithoutPixels)
{
    ScreenBitmap b;
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_EQ(b.pixels(), nullptr);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(b.hasTransparentPixels());
    EXPECT_EQ(b.clipRect(), Rect{});
    EXPECT_EQ(b.resampleFilter, rfHalfCosine);
    EXPECT_EQ(b.pixelWriteMode(), dmDrawWithTransparency);
    // A try block is used instead of EXPECT_THROW so the message can be checked as well as the
    // type.
    try {
        b.scanline(0);
        FAIL() << "no exception";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "Scanline: out of bounds");
    }
}

TEST(Bitmap, SizeChanges)
{
    ScreenBitmap b(4, 3, makePixel(1, 2, 3));
    const Pixel* block = b.pixels();
    // Asking for the current size keeps both the block and its pixels.
    b.setSize(4, 3);
    EXPECT_EQ(b.pixels(), block) << "the same size keeps the block";
    EXPECT_EQ(b.getPixel(3, 2), makePixel(1, 2, 3));

    b.setClip(Rect{1, 1, 2, 2});
    // Any real resize clears every pixel to transparent and resets the clip to the whole new size,
    // replacing the clip set just before.
    b.setSize(5, 3);
    EXPECT_EQ(b.clipRect(), (Rect{0, 0, 5, 3}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(b.getPixel(x, y), TransparentPixel);

    // A negative width becomes 0 while the height stays 10. With no pixels, no block is held.
    b.setSize(-5, 10);
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 10);
    EXPECT_EQ(b.pixelCount(), 0);
    EXPECT_EQ(b.pixels(), nullptr);
    EXPECT_TRUE(b.isEmpty());
}

TEST(Bitmap, TooBigIsRefusedBeforeAnythingChanges)
{
    ScreenBitmap b(2, 2, makePixel(9, 9, 9));
    try {
        // 65536 by 32768 is 2 to the 31st pixels. It is refused with OutOfMemory, and the 2 by 2
        // content survives.
        b.setSize(65536, 32768);
        FAIL() << "no exception";
    } catch (const OutOfMemory& e) {
        EXPECT_STREQ(e.what(), "Image too big");
    }
    EXPECT_EQ(b.getPixel(1, 1), makePixel(9, 9, 9));
    // 70000 by 70000, about 4.9 billion pixels, is refused by the constructor too.
    EXPECT_THROW(ScreenBitmap(70000, 70000), OutOfMemory);
}

TEST(Bitmap, ScreenBitmapRowsAreBottomUp)
{
    // In a 3 by 2 ScreenBitmap, row 0 is stored second and begins at index 3, while (2, 1) sits at
    // index 2. A DefaultBitmap keeps rows top down, so its (2, 1) sits at 1 * 3 + 2 = 5.
    ScreenBitmap b(3, 2);
    b.setPixel(0, 0, makePixel(1, 0, 0));
    b.setPixel(2, 1, makePixel(2, 0, 0));
    EXPECT_EQ(b.pixels()[3].red, 1);
    EXPECT_EQ(b.pixels()[2].red, 2);
    EXPECT_EQ(b.scanline(0), b.pixels() + 3);

    DefaultBitmap d(3, 2);
    d.setPixel(2, 1, makePixel(2, 0, 0));
    EXPECT_EQ(d.pixels()[5].red, 2);
    EXPECT_EQ(d.lineOrder(), riloTopToBottom);
    EXPECT_EQ(b.lineOrder(), riloBottomToTop);
}

TEST(Bitmap, EmptyAndTransparentLookOnlyAtAlpha)
{
    // White with alpha 0 still counts as empty: only alpha is looked at. One pixel at alpha 1 ends
    // emptiness, and one at 254 counts as transparent.
    ScreenBitmap b(5, 7, makePixel(255, 255, 255, 0));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(b.hasTransparentPixels());
    b.setPixel(4, 6, makePixel(255, 255, 255, 1));
    EXPECT_FALSE(b.isEmpty());

    ScreenBitmap opaque(9, 3, makePixel(0, 0, 0));
    EXPECT_FALSE(opaque.hasTransparentPixels());
    opaque.setPixel(8, 0, makePixel(0, 0, 0, 254));
    EXPECT_TRUE(opaque.hasTransparentPixels());
}

TEST(Bitmap, PixelAccessOutsideIsHarmless)
{
    ScreenBitmap b(3, 3, makePixel(5, 5, 5));
    EXPECT_EQ(b.getPixel(-1, 0), TransparentPixel);
    EXPECT_EQ(b.getPixel(3, 0), TransparentPixel);
    EXPECT_EQ(b.getPixel(0, 3), TransparentPixel);
    b.setPixel(-1, 0, makePixel(1, 1, 1));
    b.setPixel(3, 3, makePixel(1, 1, 1));

    // A clip wholly outside the bitmap is refused, leaving an empty clip, and then even in-range
    // writes are dropped.
    EXPECT_FALSE(b.setClip(Rect{10, 10, 20, 20}));
    EXPECT_EQ(b.clipRect(), Rect{});
    b.setPixel(1, 1, makePixel(7, 7, 7));
    EXPECT_EQ(b.getPixel(1, 1), makePixel(5, 5, 5));

    // The clip is clamped to the bitmap. Its right and bottom edges are exclusive, so x = 1 is
    // written but x = 2 is not.
    EXPECT_TRUE(b.setClip(Rect{-4, 1, 2, 9}));
    EXPECT_EQ(b.clipRect(), (Rect{0, 1, 2, 3}));
    b.setPixel(1, 1, makePixel(7, 7, 7));
    b.setPixel(2, 1, makePixel(7, 7, 7));
    EXPECT_EQ(b.getPixel(1, 1), makePixel(7, 7, 7));
    EXPECT_EQ(b.getPixel(2, 1), makePixel(5, 5, 5));
    b.resetClip();
    EXPECT_EQ(b.clipRect(), (Rect{0, 0, 3, 3}));
}

TEST(Bitmap, FillRuns)
{
    const Pixel red = makePixel(255, 0, 0);
    // start and count index the pixel block as one run. firstFilled and filled give the part
    // expected to be coloured once the run is cut to 0..5. For example, -2 and 4 fill indices 0
    // and 1, 4 and 100 fill 4 and 5, and a run that begins at 6 or ends before 0 fills nothing.
    struct Case {
        std::int64_t start, count;
        int firstFilled, filled;
    };
    for (const Case& c : {Case{0, 6, 0, 6}, Case{-2, 4, 0, 2}, Case{4, 100, 4, 2}, Case{6, 3, 0, 0}, Case{2, 0, 0, 0},
                          Case{-10, 3, 0, 0}}) {
        DefaultBitmap b(3, 2);
        b.fill(red, c.start, c.count);
        for (int i = 0; i < 6; ++i) {
            const bool inside = i >= c.firstFilled && i < c.firstFilled + c.filled;
            EXPECT_EQ(b.pixels()[i], inside ? red : TransparentPixel) << c.start << "," << c.count << " @" << i;
        }
    }
    ScreenBitmap s(2, 2);
    // With the 0x00BBGGRR layout, 0x0000FF00 is pure green.
    s.fill(Color{0x0000FF00});
    EXPECT_EQ(s.getPixel(1, 1), makePixel(0, 255, 0));
    s.fillTransparent();
    EXPECT_TRUE(s.isEmpty());
}

TEST(Bitmap, NewBlankKeepsTheClass)
{
    ScreenBitmap s(1, 1, makePixel(1, 2, 3));
    // newBlank keeps the dynamic class and therefore its row order, and the new pixels are all
    // transparent.
    auto blank = s.newBlank(4, 2);
    EXPECT_EQ(blank->width(), 4);
    EXPECT_EQ(blank->height(), 2);
    EXPECT_TRUE(blank->isEmpty());
    EXPECT_EQ(blank->lineOrder(), riloBottomToTop);
    EXPECT_NE(dynamic_cast<ScreenBitmap*>(blank.get()), nullptr);
    DefaultBitmap d;
    EXPECT_EQ(d.newBlank(1, 1)->lineOrder(), riloTopToBottom);
}

TEST(Bitmap, CodecWritesFollowTheWriteMode)
{
    ScreenBitmap b(2, 1, makePixel(255, 255, 255));
    const Pixel row[2] = {makePixel(0, 0, 0, 128), makePixel(10, 20, 30, 0)};
    // Under dmSet a codec row is stored as it is, including a colour whose alpha is 0.
    b.setPixelWriteMode(dmSet);
    b.writeCodecRow(0, row, 2);
    EXPECT_EQ(b.getPixel(0, 0), row[0]);
    EXPECT_EQ(b.getPixel(1, 0), row[1]);

    b.fill(makePixel(255, 255, 255));
    b.setPixelWriteMode(dmDrawWithTransparency);
    // Under the default mode, black at alpha 128 over white blends to grey 169. Read back as 16
    // bits, that is 169 * 257.
    b.setFPColor(0, 0, fpColorFromPixel(row[0]));
    EXPECT_EQ(b.getPixel(0, 0), makePixel(169, 169, 169));
    EXPECT_EQ(b.getFPColor(0, 0).red, 169 * 257);
}

// Large blocks are kept after release and handed out again; whatever the last owner left
// in them must not show through.
constexpr std::int32_t LargeW = 640;
constexpr std::int32_t LargeH = 480; // 1.2 MB: large enough to be kept

// Releases a block of LargeW x LargeH pixels full of opaque colour.
void releaseDirtyBlock()
{
    // Filling with opaque colour leaves data a careless reuse would show. setSize(0, 0) hands the
    // block to the pool.
    ScreenBitmap dirty(LargeW, LargeH, makePixel(12, 34, 56));
    const std::size_t before = detail::recycledBlockCount();
    dirty.setSize(0, 0);
    // The pool holds at most two blocks, so once it is full the count stays at 2 rather than
    // growing. Because this ASSERT sits in a helper, a failure only returns from the helper.
    ASSERT_GE(detail::recycledBlockCount(), std::min<std::size_t>(before + 1, 2)) << "the block should be kept";
}

bool allZero(const CustomBitmap& b)
{
    // getPixel is used, so the row order of the class does not matter.
    for (std::int32_t y = 0; y < b.height(); ++y)
        for (std::int32_t x = 0; x < b.width(); ++x)
            if (!(b.getPixel(x, y) == TransparentPixel))
                return false;
    return true;
}

TEST(Bitmap, RecycledBlocksComeBackTransparent)
{
    const std::pair<const char*, std::function<std::unique_ptr<CustomBitmap>()>> makers[] = {
        {"ScreenBitmap(w, h)", [] { return std::make_unique<ScreenBitmap>(LargeW, LargeH); }},
        {"DefaultBitmap(w, h)", [] { return std::make_unique<DefaultBitmap>(LargeW, LargeH); }},
        {"newBlank", [] { return ScreenBitmap(1, 1).newBlank(LargeW, LargeH); }},
        {"setSize",
         [] {
             auto b = std::make_unique<ScreenBitmap>();
             b->setSize(LargeW, LargeH);
             return b;
         }},
        {"turned size",
         [] {
             // 480 by 640 has the same pixel count as the released 640 by 480 block and is
             // expected to reuse it, so reuse does not depend on shape.
             auto b = std::make_unique<ScreenBitmap>(LargeH, LargeW);
             return b;
         }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        releaseDirtyBlock();
        const std::size_t kept = detail::recycledBlockCount();
        auto b = make();
        // A count one lower shows the kept block was handed out again instead of a new allocation.
        EXPECT_EQ(detail::recycledBlockCount(), kept - 1) << "the kept block should be reused";
        EXPECT_TRUE(allZero(*b));
        EXPECT_TRUE(b->pixelsChanged());
    }
}

TEST(Bitmap, RecycledBlocksAreBoundedAndDropTheOldest)
{
    // Four releases in a row still leave at most two blocks kept.
    for (int i = 0; i < 4; ++i)
        releaseDirtyBlock();
    EXPECT_LE(detail::recycledBlockCount(), 2u);
    ScreenBitmap other(LargeW + 1, LargeH); // a size nobody kept
    other.setSize(0, 0);
    EXPECT_LE(detail::recycledBlockCount(), 2u);
    // The byte total is bounded by two blocks of the larger 641 by 480 size.
    EXPECT_LE(detail::recycledBlockBytes(), 2u * static_cast<std::size_t>(LargeW + 1) * LargeH * sizeof(Pixel));
    // Small blocks are not kept.
    const std::size_t kept = detail::recycledBlockCount();
    // 16 by 16 pixels falls below the size that is kept, so releasing it leaves the count
    // unchanged.
    ScreenBitmap small(16, 16, makePixel(1, 2, 3));
    small.setSize(0, 0);
    EXPECT_EQ(detail::recycledBlockCount(), kept);
}

// Results that write every pixel take a recycled block as it is: every pixel must still
// come out right.
TEST(Bitmap, TurnsAndCopiesIntoRecycledBlocksWriteEveryPixel)
{
    // Each pixel stores the low bytes of x and y and their high bytes, so every position differs.
    // Alpha is at least 16, so a pixel left at transparent zero would stand out.
    ScreenBitmap source(LargeH, LargeW); // turned, it is LargeW x LargeH
    for (std::int32_t y = 0; y < source.height(); ++y)
        for (std::int32_t x = 0; x < source.width(); ++x)
            source.scanline(y)[x] = Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                          static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y >> 8 | 16)};
    for (const bool clockwise : {true, false}) {
        releaseDirtyBlock();
        const std::size_t kept = detail::recycledBlockCount();
        // Both turns take the freshly released block, as the count check after them shows.
        auto turned = clockwise ? source.rotatedClockwise() : source.rotatedCounterClockwise();
        EXPECT_EQ(detail::recycledBlockCount(), kept - 1);
        ASSERT_EQ(turned->width(), source.height());
        ASSERT_EQ(turned->height(), source.width());
        int wrong = 0;
        for (std::int32_t y = 0; y < turned->height(); ++y)
            for (std::int32_t x = 0; x < turned->width(); ++x) {
                // Clockwise, turned (x, y) comes from source (y, H - 1 - x), where H is the source
                // height of 640. So turned (0, 0) is the source's bottom-left pixel (0, 639).
                const Pixel expected = clockwise ? source.getPixel(y, source.height() - 1 - x)
                                                 : source.getPixel(source.width() - 1 - y, x);
                wrong += !(turned->getPixel(x, y) == expected);
            }
        EXPECT_EQ(wrong, 0) << (clockwise ? "clockwise" : "counter-clockwise");
    }
    // The same shape as the released block, so the clone can land in a recycled block.
    ScreenBitmap wide(LargeW, LargeH);
    for (std::int32_t y = 0; y < wide.height(); ++y)
        for (std::int32_t x = 0; x < wide.width(); ++x)
            wide.scanline(y)[x] = makePixel(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 200);
    releaseDirtyBlock();
    auto copy = wide.clone();
    int wrong = 0;
    for (std::int32_t y = 0; y < wide.height(); ++y)
        for (std::int32_t x = 0; x < wide.width(); ++x)
            wrong += !(copy->getPixel(x, y) == wide.getPixel(x, y));
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace ramkor
