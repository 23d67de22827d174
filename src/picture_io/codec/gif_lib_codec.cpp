// SPDX-License-Identifier: GPL-3.0-or-later
// GIF through giflib, the reader that gets a file after the engine's own one refused it.
// Only the first image is decoded, a row at a time, onto the logical screen.
#include "picture_io/codec/library_codecs.h"
#include "raster/core/progress.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ramkor::codec {

namespace {

// Holds the whole file and a read position for giflib; DGifOpen gets its address as UserData, and
// readFromMemory moves `pos` forward.
struct MemorySource {
    Bytes data;
    std::size_t pos = 0;
};

// Copies up to `count` bytes from the current position and returns how many it copied. That is
// fewer than asked near the end, and zero once the data is used up.
int readFromMemory(GifFileType* gif, GifByteType* to, int count)
{
    auto* source = static_cast<MemorySource*>(gif->UserData);
    // A negative `count` counts as zero. `pos` never passes `data.size()`, so the subtraction
    // cannot wrap.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), source->data.size() - source->pos);
    if (n > 0)
        std::memcpy(to, source->data.data() + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

// Throws giflib's own text for the code, or "GIF error N" when GifErrorString gives no text.
[[noreturn]] void fail(int code)
{
    const char* text = GifErrorString(code);
    throw ImageError(text ? std::string(text) : "GIF error " + std::to_string(code));
}

// Closes the handle on every way out of read, including the throws from fail; any error from
// closing is dropped.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// Decodes the first image, placed at its left and top offsets on the logical screen, into a bitmap
// of the screen's size.
class GifLibReader final : public ImageReader {
  public:
    // Tests only the three-byte signature, not the version after it.
    bool checkContents(Bytes data) const override
    {
        return data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0;
    }

    // Walks the records until the first image descriptor and decodes that image. Extensions before
    // it are read and skipped, except that each graphics control extension sets the transparent
    // index.
    void read(Bytes data, CustomBitmap& target) override
    {
        // `source` is declared before `closer`, so it is destroyed after the handle is closed and
        // outlives every read giflib makes from it.
        MemorySource source{data};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, readFromMemory, &error);
        if (!gif)
            fail(error);
        const GifCloser closer{gif};
        int transparentIndex = -1;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR)
                fail(gif->Error);
            if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif) == GIF_ERROR)
                    fail(gif->Error);
                readImage(gif, transparentIndex, target);
                return;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                    fail(gif->Error);
                // block[0] is the sub-block's length, so at least 4 bytes are needed for block[1]
                // to block[4]. Bit 0 of block[1] marks transparency and block[4] is the index. A
                // later extension without the bit sets the index back to -1.
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                    transparentIndex = (block[1] & 1) ? block[4] : -1;
                // The remaining sub-blocks are read until giflib returns a null block.
                while (block) {
                    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                        fail(gif->Error);
                }
                continue;
            }
            if (type == TERMINATE_RECORD_TYPE) {
                // No image: the logical screen, transparent (as a resized bitmap is).
                const bool resized = target.width() != gif->SWidth || target.height() != gif->SHeight;
                setPictureSize(target, gif->SWidth, gif->SHeight);
                if (resized)
                    return;
                // A bitmap that kept its size still holds old pixels, so every row is overwritten
                // with transparency.
                const std::vector<Pixel> line(static_cast<std::size_t>(gif->SWidth), TransparentPixel);
                for (std::int32_t y = 0; y < gif->SHeight; ++y)
                    target.writeCodecRow(y, line.data(), gif->SWidth);
                return;
            }
        }
    }

  private:
    static void readImage(GifFileType* gif, int transparentIndex, CustomBitmap& target)
    {
        const std::int32_t screenWidth = gif->SWidth;
        const std::int32_t screenHeight = gif->SHeight;
        const GifImageDesc& desc = gif->Image;
        // A local colour map wins over the global one. With neither, colorCount is 0 and every
        // pixel stays transparent.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const int colorCount = colors ? colors->ColorCount : 0;
        if (desc.Width < 0 || desc.Height < 0 || desc.Left < 0 || desc.Top < 0)
            throw ImageError("Invalid GIF image descriptor");
        const bool resized = target.width() != screenWidth || target.height() != screenHeight;
        setPictureSize(target, screenWidth, screenHeight);

        // `indices` holds one frame row and `line` one screen row. `written` marks the screen rows
        // already sent, so that the rest can be filled afterwards.
        std::vector<GifPixelType> indices(static_cast<std::size_t>(desc.Width));
        std::vector<Pixel> line(static_cast<std::size_t>(screenWidth), TransparentPixel);
        std::vector<std::uint8_t> written(static_cast<std::size_t>(screenHeight), 0);
        // Clips the frame to the screen's right edge: screen width 100, Left 90, Width 20 gives 10
        // columns. A Left past the edge gives a negative count, and no pixel is copied.
        const std::int32_t count = std::min(desc.Width, screenWidth - desc.Left);

        std::int64_t rowsDone = 0;
        // Progress counts every row read, even those below the screen. Such rows must still be
        // read to keep giflib's position, but are not written.
        auto emitRow = [&](std::int32_t frameRow) {
            progress::step(rowsDone++, desc.Height);
            const std::int32_t y = desc.Top + frameRow;
            if (y >= screenHeight)
                return;
            std::fill(line.begin(), line.end(), TransparentPixel);
            for (std::int32_t fx = 0; fx < count; ++fx) {
                const int index = indices[static_cast<std::size_t>(fx)];
                // Indices outside the map, and the transparent one, leave the pixel transparent.
                if (index >= colorCount || index == transparentIndex)
                    continue;
                const GifColorType& c = colors->Colors[index];
                line[static_cast<std::size_t>(desc.Left) + static_cast<std::size_t>(fx)] =
                    makePixel(c.Red, c.Green, c.Blue);
            }
            target.writeCodecRow(y, line.data(), screenWidth);
            written[static_cast<std::size_t>(y)] = 1;
        };

        // A frame of width 0 has no lines to read.
        if (desc.Width > 0) {
            // GIF interlacing stores rows in four passes: every 8th from 0, every 8th from 4,
            // every 4th from 2, then every 2nd from 1. For height 10 the order is 0, 8, 4, 2, 6,
            // 1, 3, 5, 7, 9. Each row is emitted at its own frame row, so the result is not
            // interlaced.
            static constexpr std::int32_t start[4] = {0, 4, 2, 1};
            static constexpr std::int32_t step[4] = {8, 8, 4, 2};
            const int passes = desc.Interlace ? 4 : 1;
            for (int pass = 0; pass < passes; ++pass) {
                const std::int32_t from = desc.Interlace ? start[pass] : 0;
                const std::int32_t by = desc.Interlace ? step[pass] : 1;
                for (std::int32_t row = from; row < desc.Height; row += by) {
                    if (DGifGetLine(gif, indices.data(), desc.Width) == GIF_ERROR)
                        fail(gif->Error);
                    emitRow(row);
                }
            }
        }
        // A resized bitmap is transparent already.
        if (resized)
            return;
        // Screen rows the frame did not reach are written as transparent.
        std::fill(line.begin(), line.end(), TransparentPixel);
        for (std::int32_t y = 0; y < screenHeight; ++y)
            if (!written[static_cast<std::size_t>(y)])
                target.writeCodecRow(y, line.data(), screenWidth);
    }
};

} // namespace

std::unique_ptr<ImageReader> makeGifLibReader()
{
    return std::make_unique<GifLibReader>();
}

} // namespace ramkor::codec
