// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF (HEVC) and AVIF (AV1) through libheif and the decoders Debian builds it with. The
// primary image is decoded to 8-bit RGBA with the file's own rotation, mirroring and
// cropping applied by libheif, which is why the reader never reports an orientation.
#include "picture_io/codec/modern_codecs.h"

#include "picture_io/codec/heif_grid.h"
#include "picture_io/exif.h"
#include "raster/core/progress.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ramkor::codec {

namespace {

[[noreturn]] void fail(const heif_error& error)
{
    // A limit libheif keeps is its own message ("... exceeds the maximum image size"),
    // not a machine out of memory.
    if (error.code == heif_error_Memory_allocation_error && error.subcode != heif_suberror_Security_limit_exceeded)
        throw OutOfMemory("Out of memory");
    std::string message = error.message && *error.message ? error.message : "HEIF decoding failed";
    // Some of libheif's messages end in a line break, which is no part of the sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    throw ImageError(message);
}

// The brands of still pictures in HEVC or AV1 and of the HEIF structure itself.
bool knownBrand(std::string_view brand)
{
    for (std::string_view known :
         {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "mif2", "avif", "avis"})
        if (brand == known)
            return true;
    return false;
}

inline std::uint8_t unpremultiply(unsigned c, unsigned alpha)
{
    return static_cast<std::uint8_t>(std::min(255u, (c * 255 + alpha / 2) / alpha));
}

// The EXIF block and the colour profile. libheif has already turned the pixels as the
// file's own transforms say, so the picture counts as upright: an EXIF orientation beside
// them (which those transforms repeat) must not turn it a second time.
void readMetadata(const heif_image_handle* handle, CustomBitmap& target)
{
    std::vector<std::uint8_t> exif, icc;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
        const std::size_t size = heif_image_handle_get_metadata_size(handle, id);
        if (size > 4 && size <= MaxExifBytes) {
            std::vector<std::uint8_t> block(size);
            if (heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok) {
                // A big-endian offset from the end of these four bytes to the TIFF header.
                const std::size_t offset = (std::size_t{block[0]} << 24) | (std::size_t{block[1]} << 16) |
                                           (std::size_t{block[2]} << 8) | std::size_t{block[3]};
                if (offset < size - 4)
                    exif = exifFromFile(Bytes(block.data() + 4 + offset, size - 4 - offset));
            }
        }
    }
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > 0 && size <= MaxIccBytes) {
            std::vector<std::uint8_t> profile(size);
            if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
                icc = iccFromFile(profile);
        }
    }
    attachMetadata(target, std::move(exif), std::move(icc), 1);
}

struct Watch {
    int total = 0;
    bool cancelled = false;
};

void onStart(heif_progress_step, int total, void* user)
{
    static_cast<Watch*>(user)->total = total;
}

void onProgress(heif_progress_step, int done, void* user)
{
    auto* watch = static_cast<Watch*>(user);
    if (!watch->cancelled && !progress::report(done, watch->total))
        watch->cancelled = true;
}

class HeifReader final : public ImageReader {
    static constexpr int MaxSide = 32768;

  public:
    bool checkContents(Bytes data) const override
    {
        if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0)
            return false;
        const std::size_t boxSize = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                                    (std::size_t{data[2]} << 8) | std::size_t{data[3]};
        const auto brandAt = [&](std::size_t at) {
            return std::string_view(reinterpret_cast<const char*>(data.data() + at), 4);
        };
        if (knownBrand(brandAt(8)))
            return true;
        // The compatible brands follow the major brand and its version.
        const std::size_t end = std::min(boxSize, data.size());
        for (std::size_t at = 16; at + 4 <= end; at += 4)
            if (knownBrand(brandAt(at)))
                return true;
        return false;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        struct Context {
            heif_context* c = heif_context_alloc();
            heif_image_handle* handle = nullptr;
            heif_image* image = nullptr;
            heif_decoding_options* options = heif_decoding_options_alloc();
            ~Context()
            {
                heif_decoding_options_free(options);
                heif_image_release(image);
                heif_image_handle_release(handle);
                heif_context_free(c);
            }
        } ctx;
        if (!ctx.c || !ctx.options)
            throw OutOfMemory("Out of memory");
        // libheif's own limits, set here rather than left to its defaults: no side above
        // what it takes by default.
        heif_context_set_maximum_image_size_limit(ctx.c, MaxSide);
        heif_error error = heif_context_read_from_memory_without_copy(ctx.c, data.data(), data.size(), nullptr);
        if (error.code != heif_error_Ok)
            fail(error);
        error = heif_context_get_primary_image_handle(ctx.c, &ctx.handle);
        if (error.code != heif_error_Ok)
            fail(error);
        // The declared size, and a grid against its tiles, are checked before the decoder
        // takes memory for them.
        if (const std::optional<HeifGrid> grid = primaryHeifGrid(data))
            checkHeifGrid(*grid);
        setPictureSize(target, heif_image_handle_get_width(ctx.handle), heif_image_handle_get_height(ctx.handle));
        const bool alpha = heif_image_handle_has_alpha_channel(ctx.handle) != 0;
        const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(ctx.handle);
        ctx.options->convert_hdr_to_8bit = 1; // deeper samples keep their high bits
        // libheif tells how many tiles of a grid picture it has decoded, but cannot be
        // stopped half-way: a stop asked for meanwhile is honoured once it returns.
        Watch watch;
        if (progress::watched()) {
            ctx.options->start_progress = onStart;
            ctx.options->on_progress = onProgress;
            ctx.options->progress_user_data = &watch;
        }
        error =
            heif_decode_image(ctx.handle, &ctx.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, ctx.options);
        if (watch.cancelled)
            throw Cancelled();
        if (error.code != heif_error_Ok)
            fail(error);
        const int width = heif_image_get_width(ctx.image, heif_channel_interleaved);
        const int height = heif_image_get_height(ctx.image, heif_channel_interleaved);
        int stride = 0;
        const std::uint8_t* pixels = heif_image_get_plane_readonly(ctx.image, heif_channel_interleaved, &stride);
        if (!pixels || width < 0 || height < 0 || stride < width * 4)
            throw ImageError("HEIF decoding gave no picture");
        if (width != target.width() || height != target.height())
            setPictureSize(target, width, height);
        const DirectRows direct = directRows(target);
        std::vector<Pixel> row(direct.first ? 0 : static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            auto* out = direct.first ? direct.first + y * direct.stride : reinterpret_cast<std::uint8_t*>(row.data());
            copySwappingRedBlue(pixels + static_cast<std::ptrdiff_t>(y) * stride, out, static_cast<std::size_t>(width),
                                !alpha);
            auto* p = reinterpret_cast<Pixel*>(out);
            if (premultiplied)
                for (int x = 0; x < width; ++x)
                    if (p[x].alpha != 0 && p[x].alpha != 255)
                        p[x] = Pixel{unpremultiply(p[x].blue, p[x].alpha), unpremultiply(p[x].green, p[x].alpha),
                                     unpremultiply(p[x].red, p[x].alpha), p[x].alpha};
            if (!direct.first)
                target.writeCodecRow(y, row.data(), width);
        }
        if (direct.first)
            target.markPixelsChanged();
        readMetadata(ctx.handle, target);
    }
};

} // namespace

std::unique_ptr<ImageReader> makeHeifReader()
{
    return std::make_unique<HeifReader>();
}

} // namespace ramkor::codec
