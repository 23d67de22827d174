// SPDX-License-Identifier: GPL-3.0-or-later
// Lossless JPEG saves through TurboJPEG's transform, and the source's encoding settings.
#include "picture_io/codec/jpeg_lossless.h"

#include "picture_io/exif.h"
#include "raster/core/jpeg_source.h"
#include "raster/core/progress.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ramkor::codec {

namespace {

// The luminance table of the JPEG standard's example (Annex K), natural order.
constexpr std::array<int, 64> StandardLuminance{
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55, //
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62, //
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92, //
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

// Owns one TurboJPEG transform handle for the scope it lives in; the handle is null when
// initialisation fails, which every user checks before calling the library, and it is destroyed on
// every way out, the Cancelled throw included.
struct TjHandle {
    tjhandle handle = tjInitTransform();
    ~TjHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// Output the library allocates inside tjTransform; it stays null and zero-sized until a transform
// fills it, and tjFree releases it when the buffer leaves scope.
struct TjBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~TjBuffer() { tjFree(data); }
};

// Progress of the transform, reported from the library's coefficient callback; the
// callback's failure is the way out when the user stops.
struct TransformWatch {
    // Each component plane of each stage is worth 1000 steps; stage counts from 0 to stages - 1,
    // so a second pass reports on from where the first one ended.
    int components = 3;
    int stage = 0;
    int stages = 1;
    bool cancelled = false;
};

// Completed work is stage * 1000 * components + componentIndex * 1000 + the share of the current
// plane. For example, a colour file in one stage, on component 1 with rows covered down to half
// the plane: 0 + 1000 + 500 = 1500 of 3000. Returning 0 leaves the coefficients as they are; -1
// makes tjTransform fail, and the cancelled flag tells transformOnce the user stopped it.
int onCoefficients(short*, tjregion arrayRegion, tjregion planeRegion, int componentIndex, int, tjtransform* transform)
{
    auto* watch = static_cast<TransformWatch*>(transform->data);
    constexpr std::int64_t Steps = 1000;
    // At least one row, so an empty plane cannot divide by zero; the plane's share is then capped
    // at 1000.
    const std::int64_t rows = std::max(1, planeRegion.h);
    const std::int64_t inPlane = std::min<std::int64_t>(Steps, Steps * (arrayRegion.y + arrayRegion.h) / rows);
    const std::int64_t perStage = Steps * watch->components;
    const std::int64_t done = watch->stage * perStage + componentIndex * Steps + inPlane;
    if (progress::report(done, perStage * watch->stages))
        return 0;
    watch->cancelled = true;
    return -1;
}

// One pass of the library: `bytes` through `op`, cut to `region` when `crop`. False when
// the library refuses.
bool transformOnce(const unsigned char* bytes, unsigned long size, int op, bool crop, tjregion region, bool progressive,
                   TransformWatch& watch, TjBuffer& result)
{
    TjHandle tj;
    if (!tj.handle)
        return false;
    tjtransform t{};
    t.op = op;
    // TJXOPT_PERFECT has the library refuse a transform that would leave edge blocks unmoved
    // instead of trimming them; TJXOPT_COPYNONE drops the input's markers, since joinWithMetadata
    // adds the picture's own.
    t.options = TJXOPT_PERFECT | TJXOPT_COPYNONE | (progressive ? TJXOPT_PROGRESSIVE : 0) | (crop ? TJXOPT_CROP : 0);
    if (crop)
        t.r = region;
    if (progress::watched()) {
        t.data = &watch;
        t.customFilter = onCoefficients;
    }
    // Cancellation is checked before the result, so a stop raises Cancelled rather than returning
    // false and falling back to re-encoding.
    const int failed = tjTransform(tj.handle, bytes, size, 1, &result.data, &result.size, &t, 0);
    if (watch.cancelled)
        throw Cancelled();
    return failed == 0 && result.data && result.size > 0;
}

// Reads the transformed file's header and succeeds only when its size is the picture's current
// size; an unreadable header counts as a mismatch.
bool hasSize(const TjBuffer& jpeg, std::int32_t width, std::int32_t height)
{
    TjHandle tj;
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    return tj.handle && tjDecompressHeader3(tj.handle, jpeg.data, jpeg.size, &w, &h, &subsampling, &colourspace) == 0 &&
           w == width && h == height;
}

void appendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::uint8_t* label,
                   std::size_t labelSize, const std::uint8_t* data, std::size_t size)
{
    // The length field counts its own two bytes, the label and the data, written big-endian; the
    // callers keep it at most 65535.
    const std::size_t length = 2 + labelSize + size;
    out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), label, label + labelSize);
    out.insert(out.end(), data, data + size);
}

// A marker segment holds at most 65533 bytes after its length.
constexpr std::size_t MaxSegmentBytes = 65533;
constexpr std::uint8_t IccLabel[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// 65533 - 12 - 2 = 65519 bytes of profile per segment, leaving room for the label plus the chunk's
// number and the chunk count.
constexpr std::size_t IccChunk = MaxSegmentBytes - sizeof IccLabel - 2;

// The moved blocks with the saved picture's EXIF and profile after the SOI marker and the
// JFIF segment, where the encoder puts them too.
void joinWithMetadata(const CustomBitmap& picture, const TjBuffer& jpeg, std::vector<std::uint8_t>& out)
{
    const std::uint8_t* data = jpeg.data;
    std::size_t head = 2;
    // When a JFIF APP0 segment follows SOI, head covers SOI, its marker and its length, which
    // counts its own two bytes: a length of 16 gives a head of 20.
    if (jpeg.size >= 8 && data[2] == 0xFF && data[3] == 0xE0)
        head = 4 + ((std::size_t{data[4]} << 8) | data[5]);
    head = std::min<std::size_t>(head, jpeg.size);
    const MetadataForSaving metadata = metadataForSaving(picture);
    std::vector<std::uint8_t> segments;
    if (!metadata.exif.empty() && sizeof ExifHeader + metadata.exif.size() <= MaxSegmentBytes)
        appendSegment(segments, 0xE1, ExifHeader, sizeof ExifHeader, metadata.exif.data(), metadata.exif.size());
    // Ceiling division: a 70000-byte profile gives 2 chunks of 65519 and 4481 bytes. An empty
    // profile gives none, and a profile needing more than 255 chunks is left out whole, since both
    // numbers are single bytes.
    const std::size_t chunks = (metadata.icc.size() + IccChunk - 1) / IccChunk;
    if (chunks > 0 && chunks <= 255)
        for (std::size_t i = 0; i < chunks; ++i) {
            const std::size_t at = i * IccChunk;
            std::uint8_t label[sizeof IccLabel + 2];
            std::memcpy(label, IccLabel, sizeof IccLabel);
            label[sizeof IccLabel] = static_cast<std::uint8_t>(i + 1);
            label[sizeof IccLabel + 1] = static_cast<std::uint8_t>(chunks);
            appendSegment(segments, 0xE2, label, sizeof label, metadata.icc.data() + at,
                          std::min(IccChunk, metadata.icc.size() - at));
        }
    out.reserve(out.size() + jpeg.size + segments.size());
    out.insert(out.end(), data, data + head);
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), data + head, data + jpeg.size);
}

} // namespace

// Tries every quality from 100 down to 1, scales the Annex K table by the IJG rule (5000 / q below
// 50, 200 - 2q otherwise, in percent, rounded and clamped to 1..255) and keeps the q whose table
// differs least in summed absolute error; q = 50 gives the table itself, and ties keep the higher
// quality.
int estimateJpegQuality(const std::array<std::uint16_t, 64>& table)
{
    int best = 100;
    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    for (int q = 100; q >= 1; --q) {
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        std::int64_t error = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const int scaled = std::clamp((StandardLuminance[i] * scale + 50) / 100, 1, 255);
            error += std::abs(scaled - int{table[i]});
        }
        if (error < bestError) {
            bestError = error;
            best = q;
        }
    }
    return best;
}

// Out is touched only on success; false means no JPEG source, blocks not movable for this picture,
// a refused transform or a wrong output size, and the caller then encodes. Cancelled may be
// thrown.
bool writeJpegWithoutLoss(const CustomBitmap& picture, std::vector<std::uint8_t>& out)
{
    const std::optional<JpegSource> source = jpegSourceOf(picture);
    if (!source || !writableWithoutLoss(*source, picture.width(), picture.height()))
        return false;
    const JpegFile& file = *source->file;
    const Size whole = source->transformedSize();
    const Rect part = source->part;
    const bool crop = part != Rect{0, 0, whole.width, whole.height};
    const tjregion region{part.left, part.top, part.width(), part.height()};
    const int op = static_cast<int>(source->transform);
    // libjpeg-turbo checks a cut's corner against the blocks of the untransformed picture;
    // where turning changes their shape the turn goes first, on its own.
    const Size mcu = source->transformedMcu();
    // A 4:2:0 file's 16 x 16 blocks keep their shape when turned, so one pass cuts and turns; 16 x
    // 8 blocks do not, so they take two passes.
    const bool twoPasses = crop && op != TJXOP_NONE && mcu.width != mcu.height;

    TransformWatch watch;
    watch.components = file.grey ? 1 : 3;
    watch.stages = twoPasses ? 2 : 1;
    const auto* bytes = file.bytes.get();
    const auto size = static_cast<unsigned long>(file.byteCount);
    TjBuffer result;
    if (twoPasses) {
        TjBuffer turned;
        // The first pass turns the whole file without cutting and without progressive coding; the
        // second cuts the turned file and applies the source's progressive mode.
        if (!transformOnce(bytes, size, op, false, {}, false, watch, turned))
            return false;
        watch.stage = 1;
        if (!transformOnce(turned.data, turned.size, TJXOP_NONE, true, region, file.progressive, watch, result))
            return false;
    } else if (!transformOnce(bytes, size, op, crop, region, file.progressive, watch, result)) {
        return false;
    }
    if (!hasSize(result, picture.width(), picture.height()))
        return false;
    joinWithMetadata(picture, result, out);
    return true;
}

std::optional<JpegEncoding> sourceEncoding(const CustomBitmap& picture)
{
    const std::optional<JpegSource> source = jpegSourceOf(picture);
    if (!source)
        return std::nullopt;
    const JpegFile& file = *source->file;
    JpegEncoding encoding;
    // Kept within 50..100, so a poor source does not pull the new encoding below 50.
    encoding.quality = std::clamp(file.quality, 50, 100);
    encoding.grey = file.grey;
    // Chroma halved across a turned picture is halved down the picture as it is now.
    const bool exchanged = exchangesSides(source->transform);
    // When the turn swaps width and height, the chroma steps swap too: steps of 2 across and 1
    // down on a file turned a quarter turn become 1 across and 2 down.
    encoding.chromaStepX = exchanged ? file.chromaStepY : file.chromaStepX;
    encoding.chromaStepY = exchanged ? file.chromaStepX : file.chromaStepY;
    return encoding;
}

} // namespace ramkor::codec
