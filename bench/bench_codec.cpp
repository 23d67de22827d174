// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files, single thread. A 6000 x 4000 photo-like picture is made once and saved as
// JPEG (quality 90) and PNG; LoadFromFile of each is set against the plain library decoding
// the same file to BGRA in memory. The own readers (BMP, PNM, PCX) and the PNG and JPEG
// writers report MB/s of pixels (4 bytes a pixel).
#include "bench_main.h"
#include "bench_photo.h"
#include "picture_io/picture_file.h"

#include "picture_io/codec/library_codecs.h"
#include "raster/core/bitmap.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#ifdef RAMKOR_HAVE_QT
#include <QImage>
#include <QString>
#endif

namespace {

using ramkor::Pixel;
using ramkor::ScreenBitmap;

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
// The own readers' picture: smaller, their files are uncompressed or nearly so.
constexpr int PlainWidth = 3000;
constexpr int PlainHeight = 2000;

// Every test file is made once, here, from two painted pictures. The folder name carries the
// process id, so two benchmark runs at the same time do not share or delete each other's files.
// The destructor removes the folder, with everything the save benchmarks wrote into it, when the
// program ends. The pictures stay in memory so that the writers encode exactly the pixels the
// readers decode.
struct Files {
    std::filesystem::path folder;
    std::string jpeg, png, bmp, pnm, pcx;
    std::unique_ptr<ScreenBitmap> big, plain;

    Files()
    {
        folder = std::filesystem::temp_directory_path() / ("ramkor-bench-codec-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        big = ramkor::bench::shadedPhoto(PhotoWidth, PhotoHeight);
        plain = ramkor::bench::shadedPhoto(PlainWidth, PlainHeight);
        jpeg = (folder / "photo.jpg").string();
        png = (folder / "photo.png").string();
        bmp = (folder / "plain.bmp").string();
        pnm = (folder / "plain.pbm").string();
        pcx = (folder / "plain.pcx").string();
        saveToFile(*big, jpeg);
        saveToFile(*big, png);
        saveToFile(*plain, bmp);
        saveToFile(*plain, pcx);
        // The only PNM the program writes is PBM; a PPM of the same picture is written
        // here so that the reader gets colour.
        writePpm((folder / "plain.ppm").string(), *plain);
        pnm = (folder / "plain.ppm").string();
    }
    ~Files() { std::filesystem::remove_all(folder); }

    // Writes a binary P6 file: a text header with width, height and a maximum of 255, then every
    // row as red, green, blue bytes, with alpha dropped. One row buffer is reused; at 3000 pixels
    // it holds 9000 bytes for each write.
    static void writePpm(const std::string& name, const ScreenBitmap& b)
    {
        std::ofstream out(name, std::ios::binary);
        out << "P6\n" << b.width() << " " << b.height() << "\n255\n";
        std::vector<char> row(static_cast<std::size_t>(b.width()) * 3);
        for (int y = 0; y < b.height(); ++y) {
            const Pixel* p = b.scanline(y);
            for (int x = 0; x < b.width(); ++x) {
                // The channels are read by name, so the byte order of Pixel in memory does not
                // matter to the PPM layout.
                row[static_cast<std::size_t>(x) * 3] = static_cast<char>(p[x].red);
                row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(p[x].green);
                row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(p[x].blue);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
};

// A function-local static: the first benchmark that calls this pays for painting and writing every
// file, before its timed loop starts.
Files& files()
{
    static Files f;
    return f;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector. The extra
// parentheses keep the first argument from being parsed as a function declaration.
std::vector<unsigned char> readAll(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The count is of decoded pixels at 4 bytes each, not of file bytes, so MB/s is comparable across
// formats. For example, 6000 x 4000 gives 24,000,000 pixels, or 96 MB an iteration.
void pixelsProcessed(benchmark::State& state, std::int64_t pixels)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * pixels * 4);
}

// ---- loading ----

void loadOurs(benchmark::State& state, const std::string& name, std::int64_t pixels)
{
    // A fresh bitmap each iteration, so the allocation of its pixels is timed along with the
    // decode.
    for (auto _ : state) {
        ScreenBitmap b;
        loadFromFile(b, name);
        benchmark::DoNotOptimize(b.pixels());
    }
    pixelsProcessed(state, pixels);
}

void BM_JpegLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().jpeg, std::int64_t{PhotoWidth} * PhotoHeight);
}

// Plain libjpeg-turbo: the file into memory, decoded to BGRA into one buffer.
void BM_JpegLoad_Libjpeg(benchmark::State& state)
{
    // The file is read inside the loop, so the disk read is timed on this side too, as it is
    // inside loadFromFile.
    for (auto _ : state) {
        const auto bytes = readAll(files().jpeg);
        jpeg_decompress_struct in{};
        jpeg_error_mgr err{};
        in.err = jpeg_std_error(&err);
        jpeg_create_decompress(&in);
        jpeg_mem_src(&in, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&in, TRUE);
        // Set after the header is read and before decompression starts, so libjpeg-turbo writes
        // 4-byte BGRA pixels straight into the buffer with no conversion pass.
        in.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&in);
        const std::size_t stride = std::size_t{in.output_width} * 4;
        // One buffer of stride times height: 6000 x 4 = 24,000 bytes a row, 96 MB in all.
        auto* buffer = static_cast<unsigned char*>(std::malloc(stride * in.output_height));
        while (in.output_scanline < in.output_height) {
            // output_scanline counts the rows already read, so each row lands at its own offset in
            // the buffer.
            JSAMPROW row = buffer + in.output_scanline * stride;
            jpeg_read_scanlines(&in, &row, 1);
        }
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    pixelsProcessed(state, std::int64_t{PhotoWidth} * PhotoHeight);
}

void BM_PngLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().png, std::int64_t{PhotoWidth} * PhotoHeight);
}

// A read cursor over the file's bytes. pos only grows and never passes size.
struct PngMemory {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos;
};

// The libpng read callback. The check is written as size - pos < n so that it cannot overflow. A
// request past the end goes to png_error, which does not return.
void pngRead(png_structp png, png_bytep to, std::size_t n)
{
    auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (m->size - m->pos < n)
        png_error(png, "truncated");
    std::memcpy(to, m->data + m->pos, n);
    m->pos += n;
}

// Plain libpng: the file into memory, decoded to BGRA into one buffer.
void BM_PngLoad_Libpng(benchmark::State& state)
{
    for (auto _ : state) {
        const auto bytes = readAll(files().png);
        // The cursor lives for one iteration; libpng reaches it through the io pointer.
        PngMemory m{bytes.data(), bytes.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &m, pngRead);
        png_read_info(png, info);
        // BGR order and a 0xFF filler after each pixel give BGRA rows. png_read_update_info must
        // follow these transforms so that the rows read afterwards carry them.
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        const std::size_t width = png_get_image_width(png, info);
        const std::size_t height = png_get_image_height(png, info);
        auto* buffer = static_cast<unsigned char*>(std::malloc(width * height * 4));
        for (std::size_t y = 0; y < height; ++y)
            png_read_row(png, buffer + y * width * 4, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    pixelsProcessed(state, std::int64_t{PhotoWidth} * PhotoHeight);
}

void BM_BmpLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().bmp, std::int64_t{PlainWidth} * PlainHeight);
}
void BM_PnmLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().pnm, std::int64_t{PlainWidth} * PlainHeight);
}
void BM_PcxLoad_Ours(benchmark::State& state)
{
    loadOurs(state, files().pcx, std::int64_t{PlainWidth} * PlainHeight);
}

#ifdef RAMKOR_HAVE_QT
// The QImage constructor reads and decodes the file. The pixel count is the small picture's,
// because only the BMP and PNM files come here.
void loadQt(benchmark::State& state, const std::string& name)
{
    for (auto _ : state) {
        QImage image(QString::fromStdString(name));
        benchmark::DoNotOptimize(image.constBits());
    }
    pixelsProcessed(state, std::int64_t{PlainWidth} * PlainHeight);
}
void BM_BmpLoad_Qt(benchmark::State& state)
{
    loadQt(state, files().bmp);
}
void BM_PnmLoad_Qt(benchmark::State& state)
{
    loadQt(state, files().pnm);
}
#endif

// ---- saving ----

void BM_JpegSave_Ours(benchmark::State& state)
{
    // The same file is overwritten every iteration, and its write to disk is part of the time.
    const std::string out = (files().folder / "saved.jpg").string();
    for (auto _ : state)
        saveToFile(*files().big, out);
    pixelsProcessed(state, std::int64_t{PhotoWidth} * PhotoHeight);
}

// The sizes of the last PNG files of both sides, for their ratio.
struct PngSizes {
    double ours = 0;
    double peer = 0;

    // Reports only once both sizes are known, so whichever PNG save runs second sets the figure.
    // Above 1 means our file is smaller: a 60 MB peer file against a 50 MB one of ours gives 1.2.
    void report() const
    {
        if (ours > 0 && peer > 0)
            ramkor::bench::setValueRatio("png_size_vs_libpng_default", peer / ours);
    }
};

PngSizes& pngSizes()
{
    static PngSizes sizes;
    return sizes;
}

void BM_PngSave_Ours(benchmark::State& state)
{
    const std::string out = (files().folder / "saved.png").string();
    for (auto _ : state)
        saveToFile(*files().big, out);
    pixelsProcessed(state, std::int64_t{PhotoWidth} * PhotoHeight);
    // The size of the file written last, taken after the loop.
    pngSizes().ours = static_cast<double>(std::filesystem::file_size(out));
    pngSizes().report();
}

void writeFile(const std::string& name, const unsigned char* data, std::size_t size)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Plain libjpeg-turbo at the same quality from the same BGRA rows, then written out.
void BM_JpegSave_Libjpeg(benchmark::State& state)
{
    const ScreenBitmap& b = *files().big;
    const std::string out = (files().folder / "peer.jpg").string();
    for (auto _ : state) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        // jpeg_mem_dest allocates and grows mem itself; size holds the length once compression
        // finishes. The buffer is released with free after it has been written out.
        unsigned char* mem = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = static_cast<JDIMENSION>(b.width());
        c.image_height = static_cast<JDIMENSION>(b.height());
        // Four input bytes a pixel in BGRA order; the extended colour space lets libjpeg-turbo
        // skip the fourth byte.
        c.input_components = 4;
        c.in_color_space = JCS_EXT_BGRA;
        jpeg_set_defaults(&c);
        // The same quality constant our writer uses, so both sides make comparable files.
        jpeg_set_quality(&c, ramkor::codec::JpegWriteQuality, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // libjpeg takes non-const rows; the bitmap's rows are only read here.
            JSAMPROW row =
                const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(b.scanline(static_cast<int>(c.next_scanline))));
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        writeFile(out, mem, size);
        std::free(mem);
    }
    pixelsProcessed(state, std::int64_t{PhotoWidth} * PhotoHeight);
}

// Appends every chunk libpng hands over to the vector given as the io pointer. The flush callback
// has nothing to do for a buffer in memory.
void pngAppend(png_structp png, png_bytep data, std::size_t n)
{
    auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    v->insert(v->end(), data, data + n);
}
void pngFlush(png_structp) {}

// Plain libpng with its default compression and filters, from the same rows.
void BM_PngSave_Libpng(benchmark::State& state)
{
    const ScreenBitmap& b = *files().big;
    const std::string out = (files().folder / "peer.png").string();
    for (auto _ : state) {
        // A fresh vector each iteration, so its growth is timed.
        std::vector<unsigned char> bytes;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &bytes, pngAppend, pngFlush);
        // Eight-bit RGB: the file holds 3 bytes a pixel, whatever the input layout.
        png_set_IHDR(png, info, static_cast<png_uint_32>(b.width()), static_cast<png_uint_32>(b.height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Tells libpng the input rows are BGR with a fourth byte after each pixel, which it strips
        // before filtering. The filler value plays no part in writing.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for (int y = 0; y < b.height(); ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(b.scanline(y)));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        writeFile(out, bytes.data(), bytes.size());
        // Measured from the buffer, which holds the same bytes as the file just written.
        pngSizes().peer = static_cast<double>(bytes.size());
    }
    pixelsProcessed(state, std::int64_t{PhotoWidth} * PhotoHeight);
    pngSizes().report();
}

} // namespace

// MinTime(2) adds "/min_time:2.000" to these benchmarks' names, and the ratios further down have
// to spell them that way.
BENCHMARK(BM_JpegLoad_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpegLoad_Libjpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngLoad_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PngLoad_Libpng)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BmpLoad_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmLoad_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxLoad_Ours)->Unit(benchmark::kMillisecond);
#ifdef RAMKOR_HAVE_QT
BENCHMARK(BM_BmpLoad_Qt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PnmLoad_Qt)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_JpegSave_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegSave_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSave_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSave_Libpng)->Unit(benchmark::kMillisecond);

// Each name must match a registered benchmark's full name exactly, suffixes included.
RAMKOR_RATIO("jpeg_load_vs_libjpeg", "BM_JpegLoad_Ours/min_time:2.000", "BM_JpegLoad_Libjpeg/min_time:2.000");
RAMKOR_RATIO("png_load_vs_libpng", "BM_PngLoad_Ours/min_time:2.000", "BM_PngLoad_Libpng/min_time:2.000");
RAMKOR_RATIO("bmp_load_vs_qt", "BM_BmpLoad_Ours", "BM_BmpLoad_Qt");
RAMKOR_RATIO("pnm_load_vs_qt", "BM_PnmLoad_Ours", "BM_PnmLoad_Qt");
// PCX has no reader among the peers; its figure is set against our own BMP reader.
RAMKOR_RATIO("pcx_load_vs_bmp_load", "BM_PcxLoad_Ours", "BM_BmpLoad_Ours");
RAMKOR_RATIO("jpeg_save_vs_libjpeg", "BM_JpegSave_Ours", "BM_JpegSave_Libjpeg");
RAMKOR_RATIO("png_save_vs_libpng_default", "BM_PngSave_Ours", "BM_PngSave_Libpng");

RAMKOR_BENCH_MAIN()
