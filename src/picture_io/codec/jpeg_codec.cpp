// JPEG through libjpeg-turbo. Its errors arrive by longjmp, so every call into the library
// runs inside guarded(), the one frame here that calls setjmp; neither it nor the steps it
// runs keep objects with destructors, and no C++ exception passes through the library.
#include "picture_io/codec/library_codecs.h"
#include "picture_io/exif.h"

#include "raster/core/decoded_rows.h"
#include "raster/core/progress.h"
#include "raster/draw/over_white.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <unistd.h>

namespace ramkor::codec {

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 64];
};

struct JpegJob;

// libjpeg's progress monitor, with the way back to the job it belongs to.
struct JpegProgress {
    jpeg_progress_mgr mgr;
    JpegJob* job;
};

struct JpegJob {
    JpegError error{};
    JpegProgress progress{};
    bool cancelled = false; // the progress observer asked to stop
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    // reading
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    CustomBitmap* target = nullptr;
    JSAMPROW row = nullptr;
    bool direct = false; // rows are decoded straight into the target's own rows
    bool cmyk = false;
    bool adobeInverted = false;
    JOCTET* icc = nullptr; // malloc'd by libjpeg
    unsigned int iccSize = 0;
    // writing
    const CustomBitmap* source = nullptr;
    Pixel* overWhiteRow = nullptr; // room for one row laid over white
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    const std::uint8_t* exifSegment = nullptr; // "Exif\0\0" and the TIFF form
    std::size_t exifSegmentSize = 0;
    const std::uint8_t* iccProfile = nullptr;
    std::size_t iccProfileSize = 0;
};

void onErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// A file that ends before its picture does is an error, not a grey lower half; the
// other corrupt-data warnings (stray bytes between segments and the like) are common in
// real files and libjpeg recovers from them.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        onErrorExit(info);
}

// The share of all passes done so far. A user who stops the work leaves the library by
// the same jump as an error, and the job remembers why.
void onProgress(j_common_ptr info)
{
    auto* watch = reinterpret_cast<JpegProgress*>(info->progress);
    const jpeg_progress_mgr& mgr = watch->mgr;
    const std::int64_t limit = std::max(1L, mgr.pass_limit);
    const std::int64_t done = std::int64_t{mgr.completed_passes} * limit + std::clamp<long>(mgr.pass_counter, 0, limit);
    const std::int64_t total = std::int64_t{std::max(1, mgr.total_passes)} * limit;
    if (progress::report(std::min(done, total), total))
        return;
    watch->job->cancelled = true;
    std::longjmp(watch->job->error.jump, 1);
}

void watchProgress(JpegJob& job, j_common_ptr info)
{
    if (!progress::watched())
        return;
    job.progress.mgr.progress_monitor = onProgress;
    job.progress.job = &job;
    info->progress = &job.progress.mgr;
}

// What a failed guarded step raises: Cancelled when the user stopped it.
[[noreturn]] void raiseFailure(const JpegJob& job)
{
    if (job.cancelled)
        throw Cancelled();
    throw ImageError(job.error.message);
}

bool guarded(JpegJob& job, void (*step)(JpegJob&))
{
    if (setjmp(job.error.jump))
        return false;
    step(job);
    return true;
}

// At most this much memory for the library's own buffers (a progressive file keeps every
// coefficient): a quarter of the machine, so a hostile header cannot exhaust it.
long libraryMemoryLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 1L << 30;
    return static_cast<long>(static_cast<unsigned long>(pages) / 4 * static_cast<unsigned long>(pageSize));
}

void createDecompressStep(JpegJob& job)
{
    jpeg_create_decompress(&job.in);
    job.in.mem->max_memory_to_use = libraryMemoryLimit();
}

void readHeaderStep(JpegJob& job)
{
    jpeg_mem_src(&job.in, job.data, static_cast<unsigned long>(job.size));
    // EXIF (APP1) and the colour profile (APP2) are kept for the picture's metadata.
    jpeg_save_markers(&job.in, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&job.in, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&job.in, TRUE);
    job.cmyk = job.in.jpeg_color_space == JCS_CMYK || job.in.jpeg_color_space == JCS_YCCK;
    job.adobeInverted = job.in.saw_Adobe_marker;
    job.in.out_color_space = job.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    job.in.dct_method = JDCT_ISLOW;
}

void readIccStep(JpegJob& job)
{
    if (!jpeg_read_icc_profile(&job.in, &job.icc, &job.iccSize)) {
        job.icc = nullptr;
        job.iccSize = 0;
    }
}

// The first APP1 segment that holds a sound EXIF block, in TIFF form; empty when none does.
std::vector<std::uint8_t> findExif(const jpeg_decompress_struct& in)
{
    for (jpeg_saved_marker_ptr m = in.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof ExifHeader &&
            std::memcmp(m->data, ExifHeader, sizeof ExifHeader) == 0) {
            std::vector<std::uint8_t> exif = exifFromFile(Bytes(m->data, m->data_length));
            if (!exif.empty())
                return exif;
        }
    return {};
}

void startStep(JpegJob& job)
{
    jpeg_start_decompress(&job.in);
    if (job.in.output_components != 4)
        ERREXIT(&job.in, JERR_BAD_J_COLORSPACE);
}

// c, m, y, k as the file stores them; Adobe's files store them inverted (255 = no ink).
inline std::uint8_t inkToChannel(unsigned ink, unsigned black)
{
    return static_cast<std::uint8_t>((ink * black + 127) / 255);
}

void convertCmykRow(JpegJob& job)
{
    std::uint8_t* p = job.row;
    const bool inverted = job.adobeInverted;
    for (JDIMENSION x = 0; x < job.in.output_width; ++x, p += 4) {
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        // The row is BGRA afterwards.
        p[0] = inkToChannel(y, k);
        p[1] = inkToChannel(m, k);
        p[2] = inkToChannel(c, k);
        p[3] = 255;
    }
}

void readRowsStep(JpegJob& job)
{
    while (job.in.output_scanline < job.in.output_height) {
        const JDIMENSION y = job.in.output_scanline;
        if (job.direct)
            job.row = reinterpret_cast<JSAMPROW>(job.target->scanline(static_cast<std::int32_t>(y)));
        JSAMPROW rows[1] = {job.row};
        if (jpeg_read_scanlines(&job.in, rows, 1) != 1)
            ERREXIT(&job.in, JERR_INPUT_EMPTY);
        if (job.cmyk)
            convertCmykRow(job);
        if (!job.direct)
            job.target->writeCodecRow(static_cast<std::int32_t>(y), reinterpret_cast<const Pixel*>(job.row),
                                      static_cast<std::int32_t>(job.in.output_width));
        rows::done(*job.target, static_cast<std::int32_t>(y) + 1);
    }
}

// The frame type and sample precision from the first start-of-frame segment, so that
// modes this decoder does not take are refused with a plain message.
void refuseUnsupportedModes(Bytes data)
{
    std::size_t pos = 2;
    while (pos + 4 <= data.size()) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return; // scan data: the frame header, if any, came before
        if (marker == 0xF7)
            throw ImageError("JPEG-LS files are not supported");
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
                throw ImageError("Lossless JPEG files are not supported");
            if (pos + 4 < data.size() && data[pos + 4] != 8)
                throw ImageError(std::to_string(data[pos + 4]) + "-bit JPEG files are not supported");
            return;
        }
        const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
        pos += 2 + length;
    }
}

class JpegReader final : public ImageReader {
  public:
    bool checkContents(Bytes data) const override
    {
        return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        refuseUnsupportedModes(data);
        JpegJob job;
        job.data = data.data();
        job.size = data.size();
        job.target = &target;
        job.in.err = jpeg_std_error(&job.error.mgr);
        job.error.mgr.error_exit = onErrorExit;
        job.error.mgr.emit_message = onMessage;
        if (!guarded(job, createDecompressStep))
            throw ImageError(job.error.message);
        Cleanup cleanup{job};
        watchProgress(job, reinterpret_cast<j_common_ptr>(&job.in));
        if (!guarded(job, readHeaderStep))
            raiseFailure(job);
        // A profile libjpeg cannot put together costs the profile, not the picture.
        guarded(job, readIccStep);
        std::vector<std::uint8_t> exif = findExif(job.in);
        std::vector<std::uint8_t> icc =
            job.icc ? iccFromFile(Bytes(job.icc, job.iccSize)) : std::vector<std::uint8_t>{};
        // Checked before the library allocates anything for the picture.
        setPictureSize(target, job.in.image_width, job.in.image_height);
        if (!guarded(job, startStep))
            raiseFailure(job);
        std::vector<std::uint8_t> row;
        job.direct = storesCodecRowsAsTheyCome(target);
        if (!job.direct) {
            row.resize(checkedByteCount(job.in.output_width, 4));
            job.row = row.data();
        }
        // The rows of a photo stored turned are not the rows it is shown with.
        const int orientation = exifOrientation(Bytes(exif.data(), exif.size()));
        if (orientation < 2 || orientation > 8)
            rows::started(target);
        const bool ok = guarded(job, readRowsStep);
        if (job.direct)
            target.markPixelsChanged();
        if (!ok)
            raiseFailure(job);
        // The rest of the file (trailing markers) does not change the picture.
        attachMetadata(target, std::move(exif), std::move(icc));
    }

  private:
    struct Cleanup {
        JpegJob& job;
        ~Cleanup()
        {
            jpeg_destroy_decompress(&job.in);
            std::free(job.icc);
        }
    };
};

// A marker segment holds at most 65533 bytes after its length; a profile is cut into at
// most 255 of them, each with a 14-byte label.
constexpr std::size_t MaxSegmentBytes = 65533;
constexpr std::size_t MaxIccInSegments = 255 * (MaxSegmentBytes - 14);

void writeStep(JpegJob& job)
{
    jpeg_compress_struct& out = job.out;
    jpeg_create_compress(&out);
    watchProgress(job, reinterpret_cast<j_common_ptr>(&out));
    jpeg_mem_dest(&out, &job.encoded, &job.encodedSize);
    out.image_width = static_cast<JDIMENSION>(job.source->width());
    out.image_height = static_cast<JDIMENSION>(job.source->height());
    out.input_components = 4;
    out.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, JpegWriteQuality, TRUE);
    jpeg_start_compress(&out, TRUE);
    if (job.exifSegment)
        jpeg_write_marker(&out, JPEG_APP0 + 1, job.exifSegment, static_cast<unsigned int>(job.exifSegmentSize));
    if (job.iccProfile)
        jpeg_write_icc_profile(&out, job.iccProfile, static_cast<unsigned int>(job.iccProfileSize));
    while (out.next_scanline < out.image_height) {
        // JPEG keeps no alpha: rows are written as they look over white. libjpeg only
        // reads the rows it is given.
        const Pixel* row = rowOverWhite(job.source->scanline(static_cast<std::int32_t>(out.next_scanline)),
                                        job.source->width(), job.overWhiteRow);
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(row))};
        jpeg_write_scanlines(&out, rows, 1);
    }
    jpeg_finish_compress(&out);
}

class JpegWriter final : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        JpegJob job;
        job.source = &source;
        std::vector<Pixel> overWhiteRow(static_cast<std::size_t>(source.width()));
        job.overWhiteRow = overWhiteRow.data();
        // What does not fit in the segments JPEG has for it is left out.
        const MetadataForSaving metadata = metadataForSaving(source);
        std::vector<std::uint8_t> exifSegment;
        if (!metadata.exif.empty() && sizeof ExifHeader + metadata.exif.size() <= MaxSegmentBytes) {
            exifSegment.assign(std::begin(ExifHeader), std::end(ExifHeader));
            exifSegment.insert(exifSegment.end(), metadata.exif.begin(), metadata.exif.end());
            job.exifSegment = exifSegment.data();
            job.exifSegmentSize = exifSegment.size();
        }
        if (!metadata.icc.empty() && metadata.icc.size() <= MaxIccInSegments) {
            job.iccProfile = metadata.icc.data();
            job.iccProfileSize = metadata.icc.size();
        }
        job.out.err = jpeg_std_error(&job.error.mgr);
        job.error.mgr.error_exit = onErrorExit;
        const bool ok = guarded(job, writeStep);
        Cleanup cleanup{job};
        if (!ok)
            raiseFailure(job);
        out.insert(out.end(), job.encoded, job.encoded + job.encodedSize);
    }

  private:
    struct Cleanup {
        JpegJob& job;
        ~Cleanup()
        {
            jpeg_destroy_compress(&job.out);
            std::free(job.encoded);
        }
    };
};

} // namespace

std::unique_ptr<ImageReader> makeJpegReader()
{
    return std::make_unique<JpegReader>();
}

std::unique_ptr<ImageWriter> makeJpegWriter()
{
    return std::make_unique<JpegWriter>();
}

} // namespace ramkor::codec
