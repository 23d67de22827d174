// SPDX-License-Identifier: GPL-3.0-or-later
// WebP, TIFF and HEIC, single thread, on a 6000 x 4000 photo-like picture. Loading: our
// LoadFromFile against the plain library decoding the same file (read into memory) to
// 8-bit BGRA or RGBA in one buffer. Saving: our SaveToFile against the library's own
// encoder at the same settings, from the same pixels, written to a file.
#include "bench_main.h"
#include "bench_photo.h"
#include "picture_io/picture_file.h"

#include "picture_io/codec/modern_codecs.h"
#include "raster/core/bitmap.h"

#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using ramkor::Pixel;
using ramkor::ScreenBitmap;

// Every file is made at this size, and every load or save is charged for it: 6000 x 4000 is
// 24,000,000 pixels.
constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
// Kept 64-bit because it is multiplied by the iteration count and by 4 bytes in pixelsProcessed.
constexpr std::int64_t PhotoPixels = std::int64_t{PhotoWidth} * PhotoHeight;

// The picture as HEIC at quality 90, through libheif's HEVC encoder (the program writes
// no HEIC of its own).
void writeHeic(const ScreenBitmap& b, const std::string& name)
{
    // The bitmap's red, green and blue go into one interleaved 8-bit plane and alpha is dropped;
    // the plane is then encoded with HEVC at quality 90 and written to the file.
    heif_image* image = nullptr;
    heif_image_create(b.width(), b.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, b.width(), b.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < b.height(); ++y) {
        const Pixel* p = b.scanline(y);
        // Rows are addressed through the stride libheif reports rather than width * 3, since the
        // plane's rows may be longer than their pixels.
        std::uint8_t* to = plane + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < b.width(); ++x, to += 3) {
            to[0] = p[x].red;
            to[1] = p[x].green;
            to[2] = p[x].blue;
        }
    }
    // The steps run in this order: a context, an HEVC encoder for it, the quality, the encode into
    // the context, and the write. The encoder, image and context are released only after the file
    // is written.
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
    heif_context_write_to_file(ctx, name.c_str());
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(ctx);
}

// Made on the first call of files() and kept until the program ends, when its destructor deletes
// the folder with everything the benchmarks wrote into it.
struct Files {
    std::filesystem::path folder;
    std::string webp, tiff, heic;
    std::unique_ptr<ScreenBitmap> big;

    Files()
    {
        // The process id in the folder name keeps runs that overlap from writing over each other's
        // files.
        folder = std::filesystem::temp_directory_path() / ("ramkor-bench-modern-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The picture must exist before the three saves below, which all encode it.
        big = ramkor::bench::shadedPhoto(PhotoWidth, PhotoHeight);
        webp = (folder / "photo.webp").string();
        tiff = (folder / "photo.tif").string();
        heic = (folder / "photo.heic").string();
        // The WebP and TIFF files that the loaders read are the ones our own saver writes.
        saveToFile(*big, webp);
        saveToFile(*big, tiff);
        writeHeic(*big, heic);
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files& files()
{
    static Files f;
    return f;
}

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> readAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Charges 4 bytes per pixel for each iteration, whatever the file format, so rates compare across
// codecs: 96,000,000 bytes per iteration here.
void pixelsProcessed(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * PhotoPixels * 4);
}

// A new bitmap on each pass, so allocating the pixels is timed too, as in the library loaders that
// allocate their buffer each time.
void loadOurs(benchmark::State& state, const std::string& name)
{
    for (auto _ : state) {
        ScreenBitmap b;
        loadFromFile(b, name);
        benchmark::DoNotOptimize(b.pixels());
    }
    pixelsProcessed(state);
}

// ---- loading ----

void BM_WebpLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().webp);
}

// Reading the file stays inside the timed loop, to match our loader, which reads from disk.
void BM_WebpLoad_Libwebp(benchmark::State& state)
{
    for (auto _ : state) {
        const auto bytes = readAll(files().webp);
        int width = 0, height = 0;
        WebPGetInfo(bytes.data(), bytes.size(), &width, &height);
        const std::size_t size = std::size_t(width) * height * 4;
        auto* buffer = static_cast<std::uint8_t*>(std::malloc(size));
        // The buffer is width * height * 4 bytes with rows of width * 4 bytes, top row first.
        WebPDecodeBGRAInto(bytes.data(), bytes.size(), buffer, size, width * 4);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    pixelsProcessed(state);
}

void BM_TiffLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().tiff);
}

// libtiff's own RGBA reading, top row first.
void BM_TiffLoad_Libtiff(benchmark::State& state)
{
    for (auto _ : state) {
        // The file is opened and closed within each pass, so parsing its header is timed.
        TIFF* tif = TIFFOpen(files().tiff.c_str(), "r");
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        auto* buffer = static_cast<std::uint32_t*>(std::malloc(std::size_t(width) * height * 4));
        // The final 0 asks libtiff to go on past errors rather than stop.
        TIFFReadRGBAImageOriented(tif, width, height, buffer, ORIENTATION_TOPLEFT, 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    pixelsProcessed(state);
}

void BM_HeicLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().heic);
}

void BM_HeicLoad_Libheif(benchmark::State& state)
{
    // Every pass reads the file, parses the container, finds the main picture and decodes it to
    // interleaved RGBA.
    for (auto _ : state) {
        const auto bytes = readAll(files().heic);
        heif_context* ctx = heif_context_alloc();
        // The context keeps pointing into bytes, so bytes must outlive it; bytes is only freed
        // when the pass ends, after the context.
        heif_context_read_from_memory_without_copy(ctx, bytes.data(), bytes.size(), nullptr);
        heif_image_handle* handle = nullptr;
        heif_context_get_primary_image_handle(ctx, &handle);
        heif_image* image = nullptr;
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
        int stride = 0;
        // Handing over the plane's address keeps the decode from being optimized away.
        benchmark::DoNotOptimize(heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride));
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(ctx);
    }
    pixelsProcessed(state);
}

// ---- saving ----

void BM_WebpSave_Ours(benchmark::State& state)
{
    // Each pass overwrites the same file.
    const std::string out = (files().folder / "saved.webp").string();
    for (auto _ : state)
        saveToFile(*files().big, out);
    pixelsProcessed(state);
}

// libwebp's one-call encoder at the same quality, from the same rows.
void BM_WebpSave_Libwebp(benchmark::State& state)
{
    const ScreenBitmap& b = *files().big;
    const std::string out = (files().folder / "peer.webp").string();
    // The block is bottom-up: the top row and a negative stride.
    const auto* top = reinterpret_cast<const std::uint8_t*>(b.scanline(0));
    // The distance from the first row's address to the second's, whatever padding the bitmap
    // keeps. This needs at least two rows; there are 4000 here.
    const int stride = static_cast<int>(reinterpret_cast<const std::uint8_t*>(b.scanline(1)) - top);
    for (auto _ : state) {
        // libwebp allocates the encoded bytes; WebPFree releases them after the write.
        std::uint8_t* encoded = nullptr;
        const std::size_t size =
            WebPEncodeBGRA(top, b.width(), b.height(), stride, ramkor::codec::WebpWriteQuality, &encoded);
        writeFile(out, encoded, size);
        WebPFree(encoded);
    }
    pixelsProcessed(state);
}

void BM_TiffSave_Ours(benchmark::State& state)
{
    const std::string out = (files().folder / "saved.tif").string();
    for (auto _ : state)
        saveToFile(*files().big, out);
    pixelsProcessed(state);
}

// libtiff writing the same file straight to disk: RGB, deflate with the horizontal
// predictor, strips of about 256 KB, rows handed over one at a time.
void BM_TiffSave_Libtiff(benchmark::State& state)
{
    const ScreenBitmap& b = *files().big;
    const std::string out = (files().folder / "peer.tif").string();
    const std::uint32_t width = static_cast<std::uint32_t>(b.width());
    // One RGB row, reused on every pass: 18,000 bytes for 6000 pixels.
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (auto _ : state) {
        // The tags are set anew on each pass, because each pass opens a new file.
        TIFF* tif = TIFFOpen(out.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(b.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // 262,144 / 18,000 gives 14 rows per strip. The floor of 1 keeps at least one row when a
        // single row is over 256 KB, which happens beyond 87,381 pixels.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<std::uint32_t>(1, (256u << 10) / (width * 3)));
        for (int y = 0; y < b.height(); ++y) {
            const Pixel* p = b.scanline(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                row[3 * x] = p[x].red;
                row[3 * x + 1] = p[x].green;
                row[3 * x + 2] = p[x].blue;
            }
            // Rows go in order from the top; the final argument is the sample, 0 for contiguous
            // planes.
            TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        // Closing writes out the last strip and the directory, so that work is timed as well.
        TIFFClose(tif);
    }
    pixelsProcessed(state);
}

} // namespace

// Three repetitions add "/repeats:3" to the reported names, which is why the ratios below use that
// suffix. Each ratio then takes the median of the three.
BENCHMARK(BM_WebpLoad_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_WebpLoad_Libwebp)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TiffLoad_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TiffLoad_Libtiff)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_HeicLoad_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_HeicLoad_Libheif)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_WebpSave_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_WebpSave_Libwebp)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TiffSave_Ours)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_TiffSave_Libtiff)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Each ratio is the library's time divided by ours, so a value above 1 means our code was faster.
RAMKOR_RATIO("webp_load_vs_libwebp", "BM_WebpLoad_Ours/repeats:3", "BM_WebpLoad_Libwebp/repeats:3");
RAMKOR_RATIO("tiff_load_vs_libtiff", "BM_TiffLoad_Ours/repeats:3", "BM_TiffLoad_Libtiff/repeats:3");
RAMKOR_RATIO("heic_load_vs_libheif", "BM_HeicLoad_Ours/repeats:3", "BM_HeicLoad_Libheif/repeats:3");
RAMKOR_RATIO("webp_save_vs_libwebp", "BM_WebpSave_Ours/repeats:3", "BM_WebpSave_Libwebp/repeats:3");
RAMKOR_RATIO("tiff_save_vs_libtiff", "BM_TiffSave_Ours/repeats:3", "BM_TiffSave_Libtiff/repeats:3");

RAMKOR_BENCH_MAIN()
