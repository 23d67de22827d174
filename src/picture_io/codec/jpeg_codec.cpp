// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG through libjpeg-turbo. Its errors arrive by longjmp, so every call into the library
// runs inside guarded(), the one frame here that calls setjmp; neither it nor the steps it
// runs keep objects with destructors, and no C++ exception passes through the library.
#include "picture_io/codec/jpeg_lossless.h"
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
#include <array>
#include <climits>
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
    std::vector<std::uint8_t>* encoded = nullptr; // the writer's output, appended to
    JOCTET* staging = nullptr;                    // StagingBytes for the library to fill
    Pixel* overWhiteRows = nullptr;               // room for RowsPerCall rows laid over white
    jpeg_destination_mgr destination{};
    const std::uint8_t* exifSegment = nullptr; // "Exif\0\0" and the TIFF form
    std::size_t exifSegmentSize = 0;
    const std::uint8_t* iccProfile = nullptr;
    std::size_t iccProfileSize = 0;
    JpegEncoding encoding;
};

void onErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// A file that ends before its picture does is an error, not a grey lower half: the end
// of the file, and a scan cut short by the next marker ("premature end of data
// segment"), which a file whose header promises more than its data holds ends with. The
// other corrupt-data warnings (stray bytes between segments and the like) are common in
// real files and libjpeg recovers from them.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        onErrorExit(info);
}

// Huffman coding spends at least one bit on every block's DC coefficient (the shortest
// code is one bit), and the first scan of a valid file codes DC. So the entropy-coded
// data after the first scan header holds at least a bit per block of the component with
// the fewest blocks; a file with less cannot fill its picture. Arithmetic coding can
// spend less than a bit, so it is not bounded here.
bool dataCanFillPicture(const jpeg_decompress_struct& in)
{
    if (in.arith_code || in.num_components < 1)
        return true;
    if (in.progressive_mode && in.Ss != 0)
        return true; // a first scan of AC (bogus, but libjpeg reads it) codes runs of blocks
    std::uint64_t fewest = UINT64_MAX;
    for (int c = 0; c < in.num_components; ++c) {
        const jpeg_component_info& comp = in.comp_info[c];
        fewest = std::min<std::uint64_t>(fewest, std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks);
    }
    return std::uint64_t{in.src->bytes_in_buffer} * 8 >= fewest;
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

// What a later save needs to move this file's blocks or to encode as well as it did;
// nothing for files whose blocks are not kept (CMYK and other colour spaces, whose
// markers a transform does not carry as this reader reads them).
std::shared_ptr<JpegFile> describeFile(const jpeg_decompress_struct& in)
{
    const bool grey = in.jpeg_color_space == JCS_GRAYSCALE && in.num_components == 1;
    const bool ycc = in.jpeg_color_space == JCS_YCbCr && in.num_components == 3;
    if ((!grey && !ycc) || in.data_precision != 8 || in.max_h_samp_factor <= 0 || in.max_v_samp_factor <= 0)
        return nullptr;
    auto file = std::make_shared<JpegFile>();
    file->stored = Size{static_cast<std::int32_t>(in.image_width), static_cast<std::int32_t>(in.image_height)};
    file->grey = grey;
    // A grey picture's blocks are 8 x 8 whatever its sampling factor says.
    file->mcu = grey ? Size{DCTSIZE, DCTSIZE} : Size{in.max_h_samp_factor * DCTSIZE, in.max_v_samp_factor * DCTSIZE};
    if (ycc) {
        const jpeg_component_info& chroma = in.comp_info[1];
        file->chromaStepX = std::max(1, in.max_h_samp_factor / std::max(1, chroma.h_samp_factor));
        file->chromaStepY = std::max(1, in.max_v_samp_factor / std::max(1, chroma.v_samp_factor));
    }
    file->progressive = in.progressive_mode;
    const int table = in.comp_info[0].quant_tbl_no;
    const JQUANT_TBL* luminance = table >= 0 && table < NUM_QUANT_TBLS ? in.quant_tbl_ptrs[table] : nullptr;
    if (luminance) {
        std::array<std::uint16_t, DCTSIZE2> values{};
        std::copy(std::begin(luminance->quantval), std::end(luminance->quantval), values.begin());
        file->quality = estimateJpegQuality(values);
    }
    return file;
}

// The reader's metadata with the file's description beside it.
void attachJpegSource(CustomBitmap& target, std::shared_ptr<JpegFile> file)
{
    if (!file)
        return;
    auto metadata =
        target.metadata() ? std::make_shared<PictureMetadata>(*target.metadata()) : std::make_shared<PictureMetadata>();
    metadata->jpeg = JpegSource{std::move(file), BlockTransform::none, Rect{0, 0, target.width(), target.height()}};
    target.setMetadata(std::move(metadata));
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
        // Checked before the library allocates anything for the picture: the same message
        // as a file cut short, which is what such a file is.
        // A size beyond the pixel count keeps its own message ("Image too big").
        const bool countable = std::uint64_t{job.in.image_width} * job.in.image_height <= INT32_MAX;
        if (countable && !dataCanFillPicture(job.in))
            throw ImageError("Premature end of JPEG file");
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
        attachJpegSource(target, describeFile(job.in));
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

// The encoder's bytes go through a small buffer that stays in the cache straight onto the
// end of the writer's output, which has room reserved for a typical file: no chain of
// doubling buffers, no second copy of the whole file.
constexpr std::size_t StagingBytes = std::size_t{64} << 10;

// Appends what the library wrote; a failure leaves by the library's own error path.
void appendStaged(j_compress_ptr info, std::size_t count)
{
    JpegJob& job = *static_cast<JpegJob*>(info->client_data);
    bool failed = false;
    try {
        job.encoded->insert(job.encoded->end(), job.staging, job.staging + count);
    } catch (...) {
        failed = true;
    }
    if (failed)
        ERREXIT(info, JERR_OUT_OF_MEMORY);
}

void startStaging(j_compress_ptr info)
{
    const JpegJob& job = *static_cast<JpegJob*>(info->client_data);
    info->dest->next_output_byte = job.staging;
    info->dest->free_in_buffer = StagingBytes;
}

boolean flushStaging(j_compress_ptr info)
{
    appendStaged(info, StagingBytes);
    startStaging(info);
    return TRUE;
}

void finishStaging(j_compress_ptr info)
{
    appendStaged(info, StagingBytes - info->dest->free_in_buffer);
}

// Rows handed to the library at once: one MCU row of 4:2:0 blocks.
constexpr int RowsPerCall = 16;

void writeStep(JpegJob& job)
{
    jpeg_compress_struct& out = job.out;
    jpeg_create_compress(&out);
    watchProgress(job, reinterpret_cast<j_common_ptr>(&out));
    out.client_data = &job;
    job.destination.init_destination = startStaging;
    job.destination.empty_output_buffer = flushStaging;
    job.destination.term_destination = finishStaging;
    out.dest = &job.destination;
    out.image_width = static_cast<JDIMENSION>(job.source->width());
    out.image_height = static_cast<JDIMENSION>(job.source->height());
    out.input_components = 4;
    out.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, job.encoding.quality, TRUE);
    if (job.encoding.grey) {
        jpeg_set_colorspace(&out, JCS_GRAYSCALE);
    } else {
        out.comp_info[0].h_samp_factor = job.encoding.chromaStepX;
        out.comp_info[0].v_samp_factor = job.encoding.chromaStepY;
    }
    jpeg_start_compress(&out, TRUE);
    if (job.exifSegment)
        jpeg_write_marker(&out, JPEG_APP0 + 1, job.exifSegment, static_cast<unsigned int>(job.exifSegmentSize));
    if (job.iccProfile)
        jpeg_write_icc_profile(&out, job.iccProfile, static_cast<unsigned int>(job.iccProfileSize));
    const std::int32_t width = job.source->width();
    while (out.next_scanline < out.image_height) {
        // JPEG keeps no alpha: rows are written as they look over white. libjpeg only
        // reads the rows it is given.
        JSAMPROW rows[RowsPerCall];
        const auto first = static_cast<std::int32_t>(out.next_scanline);
        const int count = static_cast<int>(std::min<JDIMENSION>(RowsPerCall, out.image_height - out.next_scanline));
        for (int i = 0; i < count; ++i) {
            const Pixel* row = rowOverWhite(job.source->scanline(first + i), width,
                                            job.overWhiteRows + static_cast<std::ptrdiff_t>(i) * width);
            rows[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(row));
        }
        jpeg_write_scanlines(&out, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&out);
}

class JpegWriter final : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        // A picture that is still its JPEG's blocks turned and cut is written from them.
        if (writeJpegWithoutLoss(source, out))
            return;
        JpegJob job;
        job.source = &source;
        // Otherwise it is encoded as well as its source was, or at the default quality.
        job.encoding.quality = JpegWriteQuality;
        if (const std::optional<JpegEncoding> encoding = sourceEncoding(source))
            job.encoding = *encoding;
        std::vector<Pixel> overWhiteRows(checkedByteCount(source.width(), RowsPerCall));
        job.overWhiteRows = overWhiteRows.data();
        std::vector<JOCTET> staging(StagingBytes);
        job.staging = staging.data();
        job.encoded = &out;
        // Room for a photo at two bytes in eight pixels; only what is written is touched.
        out.reserve(out.size() +
                    static_cast<std::size_t>(source.width()) * static_cast<std::size_t>(source.height()) / 4 +
                    StagingBytes);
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
    }

  private:
    struct Cleanup {
        JpegJob& job;
        ~Cleanup() { jpeg_destroy_compress(&job.out); }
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
