// SPDX-License-Identifier: GPL-3.0-or-later
// Our BMP, PNM and PCX readers on a 6000 x 4000 photo-like picture (24-bit BMP, P6 with
// maxval 255, 24-bit three-plane RLE PCX), each against a copy of the same bytes (the
// floor any reader has to pay) and against Qt's and libvips' readers of the same file
// where they read the format, all on one thread. Each benchmark reports its input as
// bytes per second ("MB/s" in Google Benchmark's output).
#include "bench_main.h"

#include "picture_io/codec/own_codecs.h"
#include "raster/core/bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if RAMKOR_HAVE_VIPS
#include <vips/vips.h>
#endif
#if RAMKOR_HAVE_QT
#include <QByteArray>
#include <QImage>
#include <QThreadPool>
#endif

namespace {

using namespace ramkor;
using namespace ramkor::codec;

// 6000 x 4000 is 24,000,000 pixels, so the P6 file's pixel data alone is 72,000,000 bytes.
constexpr std::int32_t Width = 6000;
constexpr std::int32_t Height = 4000;

// Smooth gradients with noise in the low bits: runs are short, as in a photograph.
const ScreenBitmap& photo()
{
    // Built once, on the first call, and shared by all three encoded files and by the read-back
    // check in readOurs.
    static const std::unique_ptr<ScreenBitmap> picture = [] {
        auto b = std::make_unique<ScreenBitmap>(Width, Height);
        std::uint32_t seed = 12345;
        for (std::int32_t y = 0; y < Height; ++y) {
            Pixel* row = b->scanline(y);
            for (std::int32_t x = 0; x < Width; ++x) {
                // Linear congruential step; the noise takes bits 24 to 26, so (seed >> 24) & 7 is
                // 0..7 and noise runs from -4 to 3.
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>((seed >> 24) & 7) - 4;
                auto channel = [noise](double v) {
                    // The clamp keeps a channel near the ends inside a byte: at u close to 1, 255
                    // * u plus 3 would pass 255 and is held to 255.
                    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + noise, 0, 255));
                };
                const double u = static_cast<double>(x) / Width;
                const double v = static_cast<double>(y) / Height;
                // Blue is 128 + 100 * sin, so it stays within 28..228 and its noise never reaches
                // the clamp.
                row[x] = makePixel(channel(255 * u), channel(255 * v), channel(128 + 100 * std::sin(6 * u + 4 * v)));
            }
        }
        return b;
    }();
    return *picture;
}

// Encodes the shared picture with whatever writer is given and returns the whole file as bytes.
std::vector<std::uint8_t> encodeWith(ImageWriter& writer)
{
    std::vector<std::uint8_t> out;
    writer.write(photo(), out);
    return out;
}

const std::vector<std::uint8_t>& bmpFile()
{
    // Encoded once on first use, so encoding never falls inside a timed loop.
    static const std::vector<std::uint8_t> file = encodeWith(*makeBmpWriter()); // opaque: 24-bit
    return file;
}

const std::vector<std::uint8_t>& pcxFile()
{
    static const std::vector<std::uint8_t> file = encodeWith(*makePcxWriter());
    return file;
}

const std::vector<std::uint8_t>& ppmFile()
{
    static const std::vector<std::uint8_t> file = [] {
        // For 6000 x 4000 the header is "P6\n6000 4000\n255\n", 17 bytes, followed by three bytes
        // per pixel in red, green, blue order.
        const std::string header = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
        std::vector<std::uint8_t> out(header.begin(), header.end());
        // Reserving the full 72,000,017 bytes up front keeps the per-pixel inserts from
        // reallocating.
        out.reserve(out.size() + static_cast<std::size_t>(Width) * Height * 3);
        for (std::int32_t y = 0; y < Height; ++y) {
            const Pixel* row = photo().scanline(y);
            for (std::int32_t x = 0; x < Width; ++x)
                out.insert(out.end(), {row[x].red, row[x].green, row[x].blue});
        }
        return out;
    }();
    return file;
}

void readOurs(benchmark::State& state, ImageReader& reader, const std::vector<std::uint8_t>& file)
{
    // Every bitmap of the program is a ScreenBitmap; a file is read into it in dmSet mode.
    ScreenBitmap target;
    target.setPixelWriteMode(dmSet);
    // The same target is read into on every iteration.
    for (auto _ : state) {
        reader.read(file, target);
        // Keeps the decoded pixels observable so the read cannot be optimised away.
        benchmark::DoNotOptimize(target.pixels());
    }
    // Checked once, after timing, on the size and one pixel against the source; a wrong read still
    // gets timed but is reported as an error.
    if (target.width() != Width || target.height() != Height || target.getPixel(17, 29) != photo().getPixel(17, 29))
        state.SkipWithError("the picture did not read back");
    // The throughput counts the input file's bytes, not pixels, so a smaller compressed PCX file
    // shows fewer MB/s for the same picture.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// The floor: copying the file's bytes once.
void copyBytes(benchmark::State& state, const std::vector<std::uint8_t>& file)
{
    // Allocated and zero-filled before the loop, so the floor times only the copy and not
    // allocation or first-touch page faults.
    std::vector<std::uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the copied bytes count as written memory, so the copy is not dropped as dead
        // stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BmpReadOurs(benchmark::State& state)
{
    // The reader is made outside the timed loop; only read() is timed.
    auto reader = makeBmpReader();
    readOurs(state, *reader, bmpFile());
}
void BmpCopyBytes(benchmark::State& state)
{
    copyBytes(state, bmpFile());
}
void PnmReadOurs(benchmark::State& state)
{
    auto reader = makePnmReader();
    readOurs(state, *reader, ppmFile());
}
void PnmCopyBytes(benchmark::State& state)
{
    copyBytes(state, ppmFile());
}
void PcxReadOurs(benchmark::State& state)
{
    auto reader = makePcxReader();
    readOurs(state, *reader, pcxFile());
}
void PcxCopyBytes(benchmark::State& state)
{
    copyBytes(state, pcxFile());
}

// Every read benchmark reports milliseconds of wall-clock time and runs for at least one second.
#define RAMKOR_READ_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
// Builds the name Google Benchmark gives a benchmark registered with the options above, e.g.
// "BmpReadOurs/min_time:1.000/real_time"; changing those options without changing this breaks the
// ratio lookups.
#define RAMKOR_NAME(fn) #fn "/min_time:1.000/real_time"

RAMKOR_READ_BENCH(BmpReadOurs);
RAMKOR_READ_BENCH(BmpCopyBytes);
RAMKOR_READ_BENCH(PnmReadOurs);
RAMKOR_READ_BENCH(PnmCopyBytes);
RAMKOR_READ_BENCH(PcxReadOurs);
RAMKOR_READ_BENCH(PcxCopyBytes);
// How close each reader comes to a plain copy of its input (1 would be copy speed).
RAMKOR_RATIO("bmp_read_vs_copy", RAMKOR_NAME(BmpReadOurs), RAMKOR_NAME(BmpCopyBytes));
RAMKOR_RATIO("pnm_read_vs_copy", RAMKOR_NAME(PnmReadOurs), RAMKOR_NAME(PnmCopyBytes));
RAMKOR_RATIO("pcx_read_vs_copy", RAMKOR_NAME(PcxReadOurs), RAMKOR_NAME(PcxCopyBytes));

#if RAMKOR_HAVE_QT
void readQt(benchmark::State& state, const std::vector<std::uint8_t>& file, const char* format)
{
    // Holds Qt to one thread, to match the other readers.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // fromRawData wraps the file's bytes without copying them; the file is a static vector that
    // outlives every iteration.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
    for (auto _ : state) {
        // A fresh QImage each iteration, so every load allocates its own pixels as a first read
        // would.
        QImage image;
        if (!image.loadFromData(data, format)) {
            state.SkipWithError("Qt cannot read it");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
void BmpReadQt(benchmark::State& state)
{
    readQt(state, bmpFile(), "BMP");
}
void PnmReadQt(benchmark::State& state)
{
    readQt(state, ppmFile(), "PPM");
}
RAMKOR_READ_BENCH(BmpReadQt);
RAMKOR_READ_BENCH(PnmReadQt);
RAMKOR_RATIO("bmp_read_vs_qt", RAMKOR_NAME(BmpReadOurs), RAMKOR_NAME(BmpReadQt));
RAMKOR_RATIO("pnm_read_vs_qt", RAMKOR_NAME(PnmReadOurs), RAMKOR_NAME(PnmReadQt));
#endif

#if RAMKOR_HAVE_VIPS
// libvips reads the whole picture into memory (its readers are lazy until then).
void readVips(benchmark::State& state, const std::vector<std::uint8_t>& file)
{
    // Started once per process; a failed start aborts, and with one thread and an empty operation
    // cache each iteration really decodes rather than reusing an earlier result.
    static const bool started = [] {
        if (VIPS_INIT("bench_own_codecs"))
            std::abort();
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    for (auto _ : state) {
        VipsImage* image = vips_image_new_from_buffer(file.data(), file.size(), "", nullptr);
        std::size_t size = 0;
        // Writing to memory is what forces the lazy reader to decode every pixel.
        void* pixels = image ? vips_image_write_to_memory(image, &size) : nullptr;
        if (!pixels) {
            // On failure the image is released and the error buffer cleared before the benchmark
            // is skipped.
            if (image)
                g_object_unref(image);
            vips_error_clear();
            state.SkipWithError("libvips cannot read it");
            return;
        }
        benchmark::DoNotOptimize(pixels);
        // Both the pixel buffer and the image are released each iteration, so memory does not grow
        // over the run.
        g_free(pixels);
        g_object_unref(image);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
void BmpReadVips(benchmark::State& state)
{
    readVips(state, bmpFile());
}
void PnmReadVips(benchmark::State& state)
{
    readVips(state, ppmFile());
}
void PcxReadVips(benchmark::State& state)
{
    readVips(state, pcxFile());
}
RAMKOR_READ_BENCH(BmpReadVips);
RAMKOR_READ_BENCH(PnmReadVips);
RAMKOR_READ_BENCH(PcxReadVips);
RAMKOR_RATIO("bmp_read_vs_vips", RAMKOR_NAME(BmpReadOurs), RAMKOR_NAME(BmpReadVips));
RAMKOR_RATIO("pnm_read_vs_vips", RAMKOR_NAME(PnmReadOurs), RAMKOR_NAME(PnmReadVips));
RAMKOR_RATIO("pcx_read_vs_vips", RAMKOR_NAME(PcxReadOurs), RAMKOR_NAME(PcxReadVips));
#endif

} // namespace

RAMKOR_BENCH_MAIN()
