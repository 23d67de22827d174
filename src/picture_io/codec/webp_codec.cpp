// SPDX-License-Identifier: GPL-3.0-or-later
// WebP through libwebp: still pictures with WebPDecode, an animation's first frame
// through the demuxer, placed on its canvas here.
#include "picture_io/codec/modern_codecs.h"

#include "picture_io/exif.h"
#include "raster/core/progress.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ramkor::codec {

namespace {

// Maps a decoder status to the message text for the exception. VP8_STATUS_USER_ABORT and
// VP8_STATUS_SUSPENDED fall to the default text, but fail() turns a user abort into Cancelled
// before any message is used.
std::string statusMessage(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "Out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "Invalid WebP decoding parameters";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "Invalid WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "Unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "WebP file is truncated";
    default:
        return "WebP decoding failed";
    }
}

// Called only with a status other than VP8_STATUS_OK, and it always throws. A user abort becomes
// Cancelled, out of memory becomes OutOfMemory, and every other status becomes ImageError with its
// message.
[[noreturn]] void fail(VP8StatusCode status)
{
    if (status == VP8_STATUS_USER_ABORT)
        throw Cancelled();
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        throw OutOfMemory(statusMessage(status));
    throw ImageError(statusMessage(status));
}

// The incremental decoder, handed 64 KB more of the file each time, so that
// the rows it has finished can be reported. VP8_STATUS_USER_ABORT when told to stop.
VP8StatusCode decodeWatched(Bytes data, WebPDecoderConfig& config, std::int32_t height)
{
    // Owns the incremental decoder so that WebPIDelete runs on every return, including the early
    // return on cancel. Created with no data, it writes into config.output as bytes arrive.
    struct Decoder {
        WebPIDecoder* d;
        ~Decoder() { WebPIDelete(d); }
    } decoder{WebPIDecode(nullptr, 0, &config)};
    // A null decoder means libwebp could not set one up, which is treated as an allocation
    // failure.
    if (!decoder.d)
        return VP8_STATUS_OUT_OF_MEMORY;
    // 65536 bytes are added per step.
    constexpr std::size_t Piece = std::size_t{1} << 16;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    // Each update passes the whole prefix read so far, not just the new piece, because WebPIUpdate
    // takes the complete data seen so far. For example, a 150000-byte file is fed as prefixes of
    // 65536, 131072 and 150000 bytes, and the loop stops early once the status leaves SUSPENDED.
    for (std::size_t fed = 0; status == VP8_STATUS_SUSPENDED && fed < data.size();) {
        fed = std::min(data.size(), fed + Piece);
        status = WebPIUpdate(decoder.d, data.data(), fed);
        int rows = 0;
        // Only the count of rows decoded so far is wanted, so the other outputs are passed as
        // null.
        WebPIDecGetRGB(decoder.d, &rows, nullptr, nullptr, nullptr);
        // A false return from progress::report stops decoding; the user-abort status then makes
        // fail() throw Cancelled.
        if (!progress::report(rows, height))
            return VP8_STATUS_USER_ABORT;
    }
    // If every byte was fed and the decoder still wants more, the file ended early, which is
    // reported as truncated data.
    return status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status;
}

// Decodes a non-animated picture. When directRows gives the target's own pixel block, libwebp
// writes straight into it; otherwise it writes into a packed temporary buffer that is then copied
// in row by row.
void decodeStill(Bytes data, CustomBitmap& target)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw ImageError("WebP library version mismatch");
    // The bytes must already be in Pixel order, because the temporary rows are handed to
    // writeCodecRow as Pixel without conversion.
    config.output.colorspace = MODE_BGRA;
    const DirectRows direct = directRows(target);
    std::vector<std::uint8_t> buffer;
    const std::size_t lineBytes = checkedByteCount(target.width(), 4);
    if (direct.first) {
        // External memory makes libwebp write into the block given here instead of allocating its
        // own output.
        config.output.is_external_memory = 1;
        // libwebp takes the first row and a signed stride; the block below (or above) it
        // covers every row.
        config.output.u.RGBA.rgba = direct.first;
        config.output.u.RGBA.stride = static_cast<int>(direct.stride);
        config.output.u.RGBA.size = checkedByteCount(target.height(), static_cast<std::int64_t>(lineBytes));
    } else {
        // Fallback path: a packed buffer with a stride of exactly four bytes per pixel.
        buffer.resize(checkedByteCount(target.height(), static_cast<std::int64_t>(lineBytes)));
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = buffer.data();
        config.output.u.RGBA.stride = static_cast<int>(lineBytes);
        config.output.u.RGBA.size = buffer.size();
    }
    // The slower incremental path is used only when someone watches progress; otherwise a single
    // WebPDecode call does the work.
    const VP8StatusCode status = progress::watched() ? decodeWatched(data, config, target.height())
                                                     : WebPDecode(data.data(), data.size(), &config);
    // With external memory this releases only libwebp's private state, not the target's pixels or
    // the buffer. It runs before any throw, so nothing leaks when decoding fails.
    WebPFreeDecBuffer(&config.output);
    // Marked even on failure, because rows may already have been written into the target's memory.
    if (direct.first)
        target.markPixelsChanged();
    if (status != VP8_STATUS_OK)
        fail(status);
    // The copy runs only after a successful decode, since a failure has already thrown.
    if (!direct.first)
        for (std::int32_t y = 0; y < target.height(); ++y)
            target.writeCodecRow(y, reinterpret_cast<const Pixel*>(buffer.data() + y * lineBytes), target.width());
}

// An animation's first frame on its canvas, as libwebp's animation decoder composes it:
// the first frame is a key frame, decoded over a fully transparent canvas without
// blending. It is decoded here straight into its place in the target's block (zero-filled:
// transparent), so that no canvas-sized copy is made, nor the decoder's two canvases.
void decodeFirstFrame(Bytes data, CustomBitmap& target)
{
    // The demuxer reads the caller's bytes in place, so data must stay valid for as long as demux
    // and the frame iterator are used.
    const WebPData input{data.data(), data.size()};
    struct Demuxer {
        WebPDemuxer* d;
        ~Demuxer() { WebPDemuxDelete(d); }
    } demux{WebPDemux(&input)};
    if (!demux.d)
        throw ImageError("Invalid WebP animation");
    // The target was sized in read() from WebPGetFeatures; a canvas of any other size would not
    // match the block about to be written.
    if (static_cast<std::int32_t>(WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_WIDTH)) != target.width() ||
        static_cast<std::int32_t>(WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_HEIGHT)) != target.height())
        throw ImageError("Invalid WebP animation");
    WebPIterator frame;
    // libwebp numbers frames from 1, so this asks for the first frame.
    if (!WebPDemuxGetFrame(demux.d, 1, &frame))
        throw ImageError("WebP animation has no readable frame");
    // Releases the frame iterator on every path, including the throws below.
    struct Release {
        WebPIterator& i;
        ~Release() { WebPDemuxReleaseIterator(&i); }
    } release{frame};
    // The frame must lie wholly inside the canvas, because its pixels are written at its offset.
    // For example, on a 100×80 canvas, a frame at x 90 that is 20 wide ends at 110 and is
    // rejected.
    if (frame.x_offset < 0 || frame.y_offset < 0 || frame.width <= 0 || frame.height <= 0 ||
        frame.x_offset + frame.width > target.width() || frame.y_offset + frame.height > target.height())
        throw ImageError("WebP animation has no readable frame");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw ImageError("WebP library version mismatch");
    config.output.colorspace = MODE_BGRA;
    config.output.is_external_memory = 1;
    const DirectRows direct = directRows(target);
    const std::size_t frameLineBytes = checkedByteCount(frame.width, 4);
    std::vector<std::uint8_t> buffer;
    if (direct.first) {
        // Points libwebp at the frame's top-left pixel inside the target block; with the canvas
        // stride, each frame row lands in its canvas row and the rest stays zero. Example: x 10, y
        // 5 and a stride of 400 give an offset of 5·400 + 10·4 = 2040 bytes.
        config.output.u.RGBA.rgba = direct.first + frame.y_offset * direct.stride + std::ptrdiff_t{frame.x_offset} * 4;
        config.output.u.RGBA.stride = static_cast<int>(direct.stride);
        // The size given is the frame's height times a full canvas row in bytes.
        config.output.u.RGBA.size = checkedByteCount(frame.height, static_cast<std::int64_t>(target.width()) * 4);
    } else {
        buffer.resize(checkedByteCount(frame.height, static_cast<std::int64_t>(frameLineBytes)));
        config.output.u.RGBA.rgba = buffer.data();
        config.output.u.RGBA.stride = static_cast<int>(frameLineBytes);
        config.output.u.RGBA.size = buffer.size();
    }
    // frame.fragment holds only this frame's bitstream, which WebPDecode decodes like a still
    // picture.
    const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    // As with still pictures, marked before the status check because rows may have been written
    // already.
    if (direct.first)
        target.markPixelsChanged();
    // Every decode failure, out of memory included, is reported with the same message as an
    // ImageError.
    if (status != VP8_STATUS_OK)
        throw ImageError("WebP animation has no readable frame");
    if (direct.first)
        return;
    // Row by row onto the transparent canvas.
    std::vector<Pixel> row(static_cast<std::size_t>(target.width()), TransparentPixel);
    for (std::int32_t y = 0; y < target.height(); ++y) {
        // The row is refilled each time because the previous row's frame pixels are still in it.
        std::fill(row.begin(), row.end(), TransparentPixel);
        // Rows above or below the frame stay fully transparent. The copy cannot overrun the row,
        // because the check near the top bounds x_offset + width by the canvas width.
        if (y >= frame.y_offset && y < frame.y_offset + frame.height)
            std::memcpy(row.data() + frame.x_offset, buffer.data() + std::size_t(y - frame.y_offset) * frameLineBytes,
                        frameLineBytes);
        target.writeCodecRow(y, row.data(), target.width());
    }
}

// The EXIF and ICCP chunks, which only the extended (VP8X) form holds.
void readMetadata(Bytes data, CustomBitmap& target)
{
    // Only the extended form has "VP8X" at byte 12, just after the RIFF size and "WEBP"; simple
    // files carry no metadata chunks, so nothing is attached for them.
    if (data.size() < 16 || std::memcmp(data.data() + 12, "VP8X", 4) != 0)
        return;
    const WebPData input{data.data(), data.size()};
    struct Demuxer {
        WebPDemuxer* d;
        ~Demuxer() { WebPDemuxDelete(d); }
    } demux{WebPDemux(&input)};
    // An unreadable container only skips the metadata; the pixels have already been decoded.
    if (!demux.d)
        return;
    std::vector<std::uint8_t> exif, icc;
    WebPChunkIterator chunk;
    // Chunk number 1 is the first EXIF chunk. An oversized chunk is ignored rather than rejected,
    // and the iterator is released either way.
    if (WebPDemuxGetChunk(demux.d, "EXIF", 1, &chunk)) {
        if (chunk.chunk.size <= MaxExifBytes)
            exif = exifFromFile(Bytes(chunk.chunk.bytes, chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux.d, "ICCP", 1, &chunk)) {
        if (chunk.chunk.size <= MaxIccBytes)
            icc = iccFromFile(Bytes(chunk.chunk.bytes, chunk.chunk.size));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    // Either vector may be empty here.
    attachMetadata(target, std::move(exif), std::move(icc));
}

class WebpReader final : public ImageReader {
  public:
    // Only the "RIFF" tag and the "WEBP" form type at byte 8 are checked; the four size bytes
    // between them are not.
    bool checkContents(Bytes data) const override
    {
        return data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 &&
               std::memcmp(data.data() + 8, "WEBP", 4) == 0;
    }

    // The steps run in this order: read the declared features, size the target, decode the pixels,
    // then read the metadata. A decode failure therefore throws before any metadata is attached.
    void read(Bytes data, CustomBitmap& target) override
    {
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
        if (status != VP8_STATUS_OK)
            fail(status);
        // The declared size is checked before the library takes memory for it.
        setPictureSize(target, features.width, features.height);
        // An animation yields only its first frame.
        if (features.has_animation)
            decodeFirstFrame(data, target);
        else
            decodeStill(data, target);
        readMetadata(data, target);
    }
};

// libwebp calls this with each piece of encoded output; custom_ptr is the output vector set in
// write(). A return of 0 makes WebPEncode fail with VP8_ENC_ERROR_BAD_WRITE, which encodingMessage
// reports as out of memory.
int appendBytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Puts the EXIF block and the colour profile beside the encoded picture (the extended
// form), which starts at `start` in out.
void addMetadata(const MetadataForSaving& metadata, std::vector<std::uint8_t>& out, std::size_t start)
{
    // The bytes the encoder appended after start form one complete WebP file. Passing copy_data 1
    // to WebPMuxCreate makes the mux keep its own copy of them.
    const WebPData image{out.data() + start, out.size() - start};
    struct Mux {
        WebPMux* m;
        ~Mux() { WebPMuxDelete(m); }
    } mux{WebPMuxCreate(&image, 1)};
    // A null mux is reported as an allocation failure.
    if (!mux.m)
        throw OutOfMemory("Out of memory");
    const WebPData exif{metadata.exif.data(), metadata.exif.size()};
    const WebPData icc{metadata.icc.data(), metadata.icc.size()};
    // Only non-empty blocks are added. copy_data 1 lets the mux hold its own copy of each block.
    if ((!metadata.exif.empty() && WebPMuxSetChunk(mux.m, "EXIF", &exif, 1) != WEBP_MUX_OK) ||
        (!metadata.icc.empty() && WebPMuxSetChunk(mux.m, "ICCP", &icc, 1) != WEBP_MUX_OK))
        throw ImageError("WebP metadata could not be added");
    WebPData assembled;
    WebPDataInit(&assembled);
    // Assembling writes the extended form, with the new chunks beside the encoded picture, into
    // newly allocated memory.
    if (WebPMuxAssemble(mux.m, &assembled) != WEBP_MUX_OK)
        throw ImageError("WebP metadata could not be added");
    // Frees the assembled bytes on every path.
    struct Clear {
        WebPData& d;
        ~Clear() { WebPDataClear(&d); }
    } clear{assembled};
    // Replaces the plain encoded file with the assembled one; any bytes before start are left
    // untouched.
    out.resize(start);
    out.insert(out.end(), assembled.bytes, assembled.bytes + assembled.size);
}

// Maps the encoder's error to the message text. write() compares the result with "Out of memory"
// to choose OutOfMemory, so that text must stay identical in both places. A bad write comes from
// appendBytes failing to grow the vector, so it also maps to out of memory.
std::string encodingMessage(WebPEncodingError error)
{
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "Out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "WebP pictures can be at most 16383 pixels wide and high";
    case VP8_ENC_ERROR_BAD_WRITE:
        return "Out of memory";
    default:
        return "WebP encoding failed";
    }
}

class WebpWriter final : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const std::int32_t width = source.width();
        const std::int32_t height = source.height();
        // Both sizes are checked before anything is allocated for encoding.
        if (width == 0 || height == 0)
            throw ImageError("An empty picture cannot be saved as WebP");
        if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
            throw ImageError(encodingMessage(VP8_ENC_ERROR_BAD_DIMENSION));
        WebPConfig config;
        if (!WebPConfigInit(&config))
            throw ImageError("WebP library version mismatch");
        // The remaining settings keep the defaults from WebPConfigInit.
        config.quality = WebpWriteQuality;
        WebPPicture picture;
        if (!WebPPictureInit(&picture))
            throw ImageError("WebP library version mismatch");
        struct Cleanup {
            WebPPicture& p;
            ~Cleanup() { WebPPictureFree(&p); }
        } cleanup{picture};
        picture.width = width;
        picture.height = height;
        // The rows are taken where they lie: first row and a signed stride.
        const auto* first = reinterpret_cast<const std::uint8_t*>(source.scanline(0));
        // The stride is the byte distance from row 0 to row 1, which may be negative. A one-row
        // picture has no second row, so it uses the packed width·4. Example: rows stored 48 bytes
        // apart give a stride of 48.
        const int stride = height == 1
                               ? width * 4
                               : static_cast<int>(reinterpret_cast<const std::uint8_t*>(source.scanline(1)) - first);
        // Alpha is imported only when some pixel is transparent; otherwise the BGRX import ignores
        // the alpha byte. Any import failure is reported as out of memory.
        const bool imported = source.hasTransparentPixels() ? WebPPictureImportBGRA(&picture, first, stride)
                                                            : WebPPictureImportBGRX(&picture, first, stride);
        if (!imported)
            throw OutOfMemory("Out of memory");
        // Marks where this picture's bytes begin, so a failure can cut out back to it and
        // addMetadata knows where the encoded file starts.
        const std::size_t start = out.size();
        picture.writer = appendBytes;
        picture.custom_ptr = &out;
        // The capture-less lambda converts to the plain function pointer libwebp wants. A 0 return
        // aborts encoding with VP8_ENC_ERROR_USER_ABORT.
        if (progress::watched())
            picture.progress_hook = [](int percent, const WebPPicture*) {
                return progress::report(percent, 100) ? 1 : 0;
            };
        if (!WebPEncode(&config, &picture)) {
            // Drops any partial output, leaving out as it was before this call.
            out.resize(start);
            if (picture.error_code == VP8_ENC_ERROR_USER_ABORT)
                throw Cancelled();
            const std::string message = encodingMessage(picture.error_code);
            if (message == "Out of memory")
                throw OutOfMemory(message);
            throw ImageError(message);
        }
        // The encoded file is rebuilt only when there is metadata to add.
        const MetadataForSaving metadata = metadataForSaving(source);
        if (!metadata.exif.empty() || !metadata.icc.empty())
            addMetadata(metadata, out, start);
    }
};

} // namespace

// Returns a new reader on each call.
std::unique_ptr<ImageReader> makeWebpReader()
{
    return std::make_unique<WebpReader>();
}

// Returns a new writer on each call.
std::unique_ptr<ImageWriter> makeWebpWriter()
{
    return std::make_unique<WebpWriter>();
}

} // namespace ramkor::codec
