// SPDX-License-Identifier: GPL-3.0-or-later
// The bitmap family: CustomBitmap (the interface) -> DefaultBitmap (a block of pixels)
// -> ScreenBitmap (the block laid out bottom-up, ready to be shown on a window as is).
//
// Pixel (x, y) counts x from the left and y from the top whatever the row order in
// memory; code that walks rows goes through scanline().
#pragma once

#include "raster/core/draw_mode.h"
#include "raster/core/geometry.h"
#include "raster/core/line_order.h"
#include "raster/core/metadata.h"
#include "raster/core/pixel.h"
#include "raster/core/resample_mode.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ramkor {

class BitmapCanvas;
class ColorSource;

class CustomBitmap {
  public:
    CustomBitmap() = default;
    CustomBitmap(const CustomBitmap&) = delete;
    CustomBitmap& operator=(const CustomBitmap&) = delete;
    virtual ~CustomBitmap() = default;

    // Every fine resample enlarges with this weight; nothing in the program changes it.
    ResampleFilter resampleFilter = rfHalfCosine;

    // What the picture's file said beside the pixels (metadata.h); null when nothing.
    // assignBitmap, takeBitmap, clone, the quarter turns and resample carry it along; a
    // JPEG source goes with the turns and copies only (jpeg_source.h).
    const MetadataPtr& metadata() const { return m_metadata; }
    void setMetadata(MetadataPtr metadata) { m_metadata = std::move(metadata); }

    // Pixel exchange with the picture codecs: 16-bit channels in, high bytes kept.
    virtual void setFPColor(std::int32_t x, std::int32_t y, FPColor c) = 0;
    virtual FPColor getFPColor(std::int32_t x, std::int32_t y) const = 0;
    // The row form of setFPColor for pixels already converted: (0, y) .. (count - 1, y)
    // combined with the bitmap through pixelWriteMode().
    virtual void writeCodecRow(std::int32_t y, const Pixel* row, std::int32_t count) = 0;

    virtual void setSize(std::int32_t width, std::int32_t height) = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual std::int32_t pixelCount() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool hasTransparentPixels() const = 0;
    virtual Pixel* scanline(std::int32_t y) = 0;
    virtual const Pixel* scanline(std::int32_t y) const = 0;
    virtual Rect clipRect() const = 0;
    virtual bool setClip(Rect r) = 0;
    virtual std::unique_ptr<CustomBitmap> newBlank(std::int32_t width, std::int32_t height) const = 0;
    virtual void assignBitmap(const CustomBitmap& source) = 0;
    // assignBitmap without a copy: takes over source's pixel block and size, and leaves
    // source without pixels (0 x 0). Where the two keep their rows differently the pixels
    // are copied after all, and source keeps them.
    virtual void takeBitmap(CustomBitmap& source) = 0;
    virtual void setPixel(std::int32_t x, std::int32_t y, Pixel p) = 0;
    virtual Pixel getPixel(std::int32_t x, std::int32_t y) const = 0;
    virtual void fillTransparent() = 0;
    virtual void resetClip() = 0;
    virtual void fill(Pixel p) = 0;
    virtual void fill(Pixel p, std::int64_t start, std::int64_t count) = 0;
    virtual void fill(Color c) = 0;
    virtual void markPixelsChanged() = 0;
    virtual std::unique_ptr<CustomBitmap> clone() const = 0;
    // Null for a mode that is not a resampling mode.
    virtual std::unique_ptr<CustomBitmap> resample(std::int32_t width, std::int32_t height,
                                                   ResampleMode mode) const = 0;
    virtual std::unique_ptr<CustomBitmap> rotatedClockwise() const = 0;
    virtual std::unique_ptr<CustomBitmap> rotatedCounterClockwise() const = 0;

    // Drawing. Everything is bounded by the clip rectangle; boxes are x .. x2 - 1 by
    // y .. y2 - 1 after their corners are put in order.
    virtual void placeBitmap(std::int32_t x, std::int32_t y, const CustomBitmap* source, DrawMode mode,
                             std::uint8_t opacity = 255) = 0;
    virtual void fillBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel color,
                         DrawMode mode) = 0;
    virtual void fillBoxFromSource(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2,
                                   ColorSource& source, DrawMode mode) = 0;
    virtual void outlineBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel color,
                            DrawMode mode) = 0;
    virtual void drawBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel border,
                         Pixel fillColor, DrawMode mode) = 0;
    virtual void blendPixel(std::int32_t x, std::int32_t y, Pixel color) = 0;
    virtual void drawDashedLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Pixel c1, Pixel c2,
                                std::int32_t dashLength, bool drawLastPixel) = 0;
    virtual void drawDashedPolyline(std::span<const Point> points, Pixel c1, Pixel c2, std::int32_t dashLength,
                                    bool drawLastPixel) = 0;
    virtual void eraseBoxSmooth(float x, float y, float x2, float y2, std::uint8_t strength) = 0;
    // Created on first use, kept until the bitmap goes.
    virtual BitmapCanvas& canvas() = 0;

    // The block itself, for code that walks it in memory order (and the presentation).
    virtual Pixel* pixels() = 0;
    virtual const Pixel* pixels() const = 0;
    virtual LineOrder lineOrder() const = 0;
    virtual bool pixelsChanged() const = 0;
    virtual DrawMode pixelWriteMode() const = 0;
    virtual void setPixelWriteMode(DrawMode mode) = 0;

  private:
    MetadataPtr m_metadata;
};

// A copy of the part [part.left, part.right) x [part.top, part.bottom) of `source`, pixel
// for pixel, in a bitmap of the source's own kind. A part that is empty or reaches outside
// the source is refused with a RangeError that names the source's size.
std::unique_ptr<CustomBitmap> copyPart(const CustomBitmap& source, Rect part);

namespace detail {
// Resizes `bitmap` for a caller that writes every pixel right after: a DefaultBitmap's
// block then is not zero-filled first (its contents are unspecified until written).
void sizeForOverwrite(CustomBitmap& bitmap, std::int32_t width, std::int32_t height);
// How many released large pixel blocks are kept for reuse, and their bytes.
std::size_t recycledBlockCount();
std::size_t recycledBlockBytes();
// Gives every kept block back to the system, so that a measurement of memory starts from
// a process that holds none.
void releaseRecycledBlocks();
} // namespace detail

// Gives back a pixel block that a bitmap took over with adoptPixels.
using BlockRelease = void (*)(void* block, std::size_t bytes);

class DefaultBitmap : public CustomBitmap {
  public:
    DefaultBitmap();
    DefaultBitmap(std::int32_t width, std::int32_t height);
    DefaultBitmap(std::int32_t width, std::int32_t height, Pixel color);
    ~DefaultBitmap() override;

    void setFPColor(std::int32_t x, std::int32_t y, FPColor c) override;
    FPColor getFPColor(std::int32_t x, std::int32_t y) const override;
    void writeCodecRow(std::int32_t y, const Pixel* row, std::int32_t count) override;

    void setSize(std::int32_t width, std::int32_t height) override;
    std::int32_t width() const override { return m_width; }
    std::int32_t height() const override { return m_height; }
    std::int32_t pixelCount() const override { return m_pixelCount; }
    bool isEmpty() const override;
    bool hasTransparentPixels() const override;
    Pixel* scanline(std::int32_t y) override;
    const Pixel* scanline(std::int32_t y) const override;
    Rect clipRect() const override { return m_clipRect; }
    bool setClip(Rect r) override;
    std::unique_ptr<CustomBitmap> newBlank(std::int32_t width, std::int32_t height) const override;
    void assignBitmap(const CustomBitmap& source) override;
    void takeBitmap(CustomBitmap& source) override;
    void setPixel(std::int32_t x, std::int32_t y, Pixel p) override;
    Pixel getPixel(std::int32_t x, std::int32_t y) const override;
    void fillTransparent() override;
    void resetClip() override;
    void fill(Pixel p) override;
    void fill(Pixel p, std::int64_t start, std::int64_t count) override;
    void fill(Color c) override;
    // Pixels changed otherwise than by a turn are no longer the JPEG's blocks.
    void markPixelsChanged() override
    {
        m_pixelsChanged = true;
        if (metadata() && metadata()->jpeg)
            setMetadata(withoutJpegSource(metadata()));
    }
    std::unique_ptr<CustomBitmap> clone() const override;
    std::unique_ptr<CustomBitmap> resample(std::int32_t width, std::int32_t height, ResampleMode mode) const override;
    std::unique_ptr<CustomBitmap> rotatedClockwise() const override;
    std::unique_ptr<CustomBitmap> rotatedCounterClockwise() const override;

    void placeBitmap(std::int32_t x, std::int32_t y, const CustomBitmap* source, DrawMode mode,
                     std::uint8_t opacity = 255) override;
    void fillBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel color, DrawMode mode) override;
    void fillBoxFromSource(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, ColorSource& source,
                           DrawMode mode) override;
    void outlineBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel color,
                    DrawMode mode) override;
    void drawBox(std::int32_t x, std::int32_t y, std::int32_t x2, std::int32_t y2, Pixel border, Pixel fillColor,
                 DrawMode mode) override;
    void blendPixel(std::int32_t x, std::int32_t y, Pixel color) override;
    void drawDashedLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, Pixel c1, Pixel c2,
                        std::int32_t dashLength, bool drawLastPixel) override;
    void drawDashedPolyline(std::span<const Point> points, Pixel c1, Pixel c2, std::int32_t dashLength,
                            bool drawLastPixel) override;
    void eraseBoxSmooth(float x, float y, float x2, float y2, std::uint8_t strength) override;
    BitmapCanvas& canvas() override;

    Pixel* pixels() override { return m_pixels; }
    const Pixel* pixels() const override { return m_pixels; }
    LineOrder lineOrder() const override { return m_lineOrder; }
    bool pixelsChanged() const override { return m_pixelsChanged; }
    DrawMode pixelWriteMode() const override { return m_pixelWriteMode; }
    void setPixelWriteMode(DrawMode mode) override { m_pixelWriteMode = mode; }

    // Takes over a block of width x height pixels laid out in this bitmap's row order
    // that was made elsewhere (memory shared with the decoding process), without a copy;
    // `release` gives it back when the bitmap lets it go. The old block goes first. A
    // block of another byte count is refused (RangeError) and released.
    void adoptPixels(std::int32_t width, std::int32_t height, void* block, std::size_t bytes, BlockRelease release);

  protected:
    // Refuses, by throwing, a size that this bitmap must not take (a limit of its own);
    // setSize and adoptPixels ask before anything changes. Takes every size here.
    virtual void vetSize(std::int32_t width, std::int32_t height);
    // For a reallocBitmap that makes the block itself: the block for the current size,
    // given back through `release`.
    void useBlock(void* block, std::size_t bytes, BlockRelease release);
    // Storage hooks: replace the block for the current size (zero-filled), and free it.
    virtual void reallocBitmap();
    virtual void releasePixels();
    virtual void initDefaults();
    // Allocates a zero-filled block of m_pixelCount pixels or raises OutOfMemory naming
    // the class that asked. Large blocks come from the recently released ones when one of
    // the same size is at hand; the zero fill is left out when the caller said that it
    // writes every pixel (sizeForOverwrite).
    void allocatePixels(const char* className);

    Pixel* m_pixels = nullptr;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_pixelCount = 0;
    LineOrder m_lineOrder = riloTopToBottom;
    Rect m_clipRect;
    bool m_pixelsChanged = false;
    DrawMode m_pixelWriteMode = dmDrawWithTransparency;

  private:
    friend void detail::sizeForOverwrite(CustomBitmap& bitmap, std::int32_t width, std::int32_t height);
    void freeBlock();

    std::unique_ptr<BitmapCanvas> m_canvas;
    std::size_t m_blockBytes = 0;     // the size m_pixels was allocated with
    BlockRelease m_release = nullptr; // set when the block was made elsewhere
    bool m_overwriteAll = false;      // the next block need not be zero-filled
};

// Every bitmap of the program is a ScreenBitmap: its rows are stored bottom-up, the
// layout a window presents without conversion.
class ScreenBitmap : public DefaultBitmap {
  public:
    ScreenBitmap();
    ScreenBitmap(std::int32_t width, std::int32_t height);
    ScreenBitmap(std::int32_t width, std::int32_t height, Pixel color);

    std::unique_ptr<CustomBitmap> newBlank(std::int32_t width, std::int32_t height) const override;

  protected:
    void reallocBitmap() override;
    void initDefaults() override;
};

} // namespace ramkor
