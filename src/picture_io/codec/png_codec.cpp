// SPDX-License-Identifier: GPL-3.0-or-later
// Reading PNG through libpng (the writer is png_writer.cpp). libpng reports errors by longjmp, so every call into it
// runs inside guarded(), the one frame here that calls setjmp; neither that frame nor the steps it runs keep objects
// with destructors, and no C++ exception passes through libpng.
#include "picture_io/codec/library_codecs.h"
#include "picture_io/exif.h"

#include "raster/core/decoded_rows.h"
#include "raster/core/progress.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace ramkor::codec {

namespace {

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Everything libpng's callbacks and the guarded steps share: plain data only.
struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};
    // reading
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int passes = 1;
    CustomBitmap* target = nullptr;
    png_bytep row = nullptr;   // one row for non-interlaced files
    bool direct = false;       // rows are decoded straight into the target's own rows
    png_bytepp rows = nullptr; // every row for interlaced ones
    bool cancelled = false;    // the progress observer asked to stop
};

void onError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep to, std::size_t count)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->size - job->pos < count)
        png_error(png, "PNG file is truncated");
    std::memcpy(to, job->data + job->pos, count);
    job->pos += count;
}

// Runs step with libpng's error jump aimed here; false when libpng raised an error.
bool guarded(PngJob& job, void (*step)(PngJob&))
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    step(job);
    return true;
}

// Asks libpng for 8-bit blue, green, red, alpha whatever the file holds.
void readHeaderStep(PngJob& job)
{
    png_structp png = job.png;
    png_infop info = job.info;
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16)
        png_set_strip_16(png); // keeps the high byte
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool hasKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (hasKey)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasKey)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    job.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    job.width = png_get_image_width(png, info);
    job.height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{job.width} * 4)
        png_error(png, "Unexpected PNG row layout");
}

void readRowsStep(PngJob& job)
{
    for (png_uint_32 y = 0; y < job.height; ++y) {
        if (!progress::report(y, job.height)) {
            job.cancelled = true;
            return;
        }
        if (job.direct) {
            png_read_row(job.png, reinterpret_cast<png_bytep>(job.target->scanline(static_cast<std::int32_t>(y))),
                         nullptr);
        } else {
            png_read_row(job.png, job.row, nullptr);
            job.target->writeCodecRow(static_cast<std::int32_t>(y), reinterpret_cast<const Pixel*>(job.row),
                                      static_cast<std::int32_t>(job.width));
        }
        rows::done(*job.target, static_cast<std::int32_t>(y) + 1);
    }
}

// Called by libpng after every row of every pass of an interlaced file; a stop leaves
// the library by its own error jump.
void onRowRead(png_structp png, png_uint_32 row, int pass)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    const std::int64_t passes = std::max(job->passes, 1);
    const std::int64_t done = std::int64_t{std::clamp(pass, 0, 7)} * job->height + row;
    if (progress::report(std::min(done, passes * job->height), passes * job->height))
        return;
    job->cancelled = true;
    png_error(png, "Cancelled");
}

void readImageStep(PngJob& job)
{
    if (progress::watched())
        png_set_read_status_fn(job.png, onRowRead);
    png_read_image(job.png, job.rows);
}

// What a failed or stopped guarded step raises.
[[noreturn]] void raiseFailure(const PngJob& job)
{
    if (job.cancelled)
        throw Cancelled();
    throw ImageError(job.message);
}

// Deflate turns two bits into at most 258 bytes, so the image data of a file can hold no
// more than about 1032 times its own size. A header that promises far more pixels than
// that is refused before any memory is taken for them.
void refuseSizeBeyondTheData(Bytes data)
{
    if (data.size() < 33)
        return; // libpng reports what is missing
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
               (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
    };
    const double width = be32(16);
    const double height = be32(20);
    const int depth = data[24];
    const int channels = data[25] == 2 ? 3 : data[25] == 4 ? 2 : data[25] == 6 ? 4 : 1;
    double imageData = 0;
    for (std::size_t pos = 8; pos + 8 <= data.size();) {
        const std::uint32_t length = be32(pos);
        if (std::memcmp(data.data() + pos + 4, "IDAT", 4) == 0)
            imageData += length;
        pos += std::size_t{12} + length;
    }
    if (width * height > 2147483647.0)
        return; // "Image too big" is the message for that
    const double pixelBytes = width * height * depth * channels / 8;
    if (pixelBytes > (imageData + 1) * 1100)
        throw ImageError("PNG image data is too short for the picture's size");
}

// The metadata chunks, read here from the file's bytes rather than through libpng, whose
// strict checks would cost the user the picture for a broken block: a chunk that is cut
// short, fails its CRC or does not hold what it should is passed over.
std::uint32_t chunkWord(Bytes data, std::size_t at)
{
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
           std::uint32_t{data[at + 3]};
}

// An iCCP chunk: a name of 1 to 79 bytes, a zero, compression method 0, a zlib stream.
std::vector<std::uint8_t> inflateProfile(Bytes body)
{
    const auto zero = std::find(body.begin(), body.end(), std::uint8_t{0});
    const auto nameLength = zero - body.begin();
    if (zero == body.end() || nameLength < 1 || nameLength > 79 || body.end() - zero < 2 || zero[1] != 0)
        return {};
    const Bytes stream = body.subspan(static_cast<std::size_t>(nameLength) + 2);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    std::vector<std::uint8_t> profile;
    std::uint8_t chunk[16384];
    z.next_in = const_cast<Bytef*>(stream.data()); // zlib only reads it
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        profile.insert(profile.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (profile.size() > MaxIccBytes)
            status = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        return {};
    return iccFromFile(profile);
}

void readMetadataChunks(Bytes data, std::vector<std::uint8_t>& exif, std::vector<std::uint8_t>& icc)
{
    for (std::size_t pos = 8; data.size() - pos >= 12;) {
        const std::uint32_t length = chunkWord(data, pos);
        if (length > data.size() - pos - 12)
            return;
        const Bytes typeAndBody = data.subspan(pos + 4, std::size_t{4} + length);
        const Bytes body = data.subspan(pos + 8, length);
        const bool intact =
            crc32(0, typeAndBody.data(), static_cast<uInt>(typeAndBody.size())) == chunkWord(data, pos + 8 + length);
        if (intact && exif.empty() && std::memcmp(typeAndBody.data(), "eXIf", 4) == 0)
            exif = exifFromFile(body);
        if (intact && icc.empty() && std::memcmp(typeAndBody.data(), "iCCP", 4) == 0 && body.size() <= MaxIccBytes)
            icc = inflateProfile(body);
        if (std::memcmp(typeAndBody.data(), "IEND", 4) == 0)
            return;
        pos += std::size_t{12} + length;
    }
}

class PngReader final : public ImageReader {
  public:
    bool checkContents(Bytes data) const override
    {
        return data.size() >= 8 && std::memcmp(data.data(), PngSignature, 8) == 0;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        readPixels(data, target);
        std::vector<std::uint8_t> exif;
        std::vector<std::uint8_t> icc;
        readMetadataChunks(data, exif, icc);
        attachMetadata(target, std::move(exif), std::move(icc));
    }

  private:
    void readPixels(Bytes data, CustomBitmap& target)
    {
        refuseSizeBeyondTheData(data);
        PngJob job;
        job.data = data.data();
        job.size = data.size();
        job.target = &target;
        job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
        if (!job.png)
            throw OutOfMemory("Out of memory");
        Cleanup cleanup{job};
        job.info = png_create_info_struct(job.png);
        if (!job.info)
            throw OutOfMemory("Out of memory");
        png_set_read_fn(job.png, &job, readBytes);
        // The pixel count is checked by setPictureSize; libpng's own default (a million
        // pixels a side) would refuse legal pictures.
        png_set_user_limits(job.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // A broken chunk is an error, not a warning, as with every other broken part;
        // except the colour profile, which the program does not use: a bad one must not
        // cost the user the picture.
        png_set_benign_errors(job.png, 0);
        // The same for EXIF: both are taken from the bytes by readMetadataChunks.
        static const png_byte ignored[] = {'i', 'C', 'C', 'P', 0, 'e', 'X', 'I', 'f', 0};
        png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, ignored, 2);
        if (!guarded(job, readHeaderStep))
            throw ImageError(job.message);
        setPictureSize(target, job.width, job.height);
        if (job.width == 0 || job.height == 0)
            return;
        const std::size_t lineBytes = std::size_t{job.width} * 4;
        if (job.passes == 1) {
            std::vector<std::uint8_t> row;
            job.direct = storesCodecRowsAsTheyCome(target);
            if (!job.direct) {
                row.resize(lineBytes);
                job.row = row.data();
            }
            rows::started(target);
            const bool ok = guarded(job, readRowsStep);
            if (job.direct)
                target.markPixelsChanged();
            if (!ok || job.cancelled)
                raiseFailure(job);
            return;
        }
        // An interlaced file completes its rows only in the last pass.
        std::vector<std::uint8_t> image(checkedByteCount(job.height, static_cast<std::int64_t>(lineBytes)));
        std::vector<png_bytep> rows(job.height);
        for (png_uint_32 y = 0; y < job.height; ++y)
            rows[y] = image.data() + std::size_t{y} * lineBytes;
        job.rows = rows.data();
        if (!guarded(job, readImageStep))
            raiseFailure(job);
        for (png_uint_32 y = 0; y < job.height; ++y)
            target.writeCodecRow(static_cast<std::int32_t>(y), reinterpret_cast<const Pixel*>(rows[y]),
                                 static_cast<std::int32_t>(job.width));
    }

    struct Cleanup {
        PngJob& job;
        ~Cleanup() { png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr); }
    };
};

} // namespace

std::unique_ptr<ImageReader> makePngReader()
{
    return std::make_unique<PngReader>();
}

} // namespace ramkor::codec
