// Fine resampling of a 6000 x 4000 photo-like picture down to 442 x 294, against libvips'
// box-filter shrink and Qt's smooth scaling of the same pixels, all on one thread. Each
// contender runs three times, in turns with the others, and counts by its median: the
// times swing with the memory traffic of the rest of the machine.
#include "bench_main.h"

#include "raster/bitmap.h"
#include "raster/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if RAMKOR_HAVE_VIPS
#include <vips/vips.h>
#endif
#if RAMKOR_HAVE_QT
#include <QImage>
#include <QThreadPool>
#endif

namespace {

using ramkor::Pixel;
using ramkor::ScreenBitmap;

constexpr std::int32_t SourceWidth = 6000;
constexpr std::int32_t SourceHeight = 4000;
constexpr std::int32_t TargetWidth = 442;
constexpr std::int32_t TargetHeight = 294;

// Smooth gradients with noise, a fully transparent band and a half-transparent disc;
// the same every run.
const ScreenBitmap& photo()
{
    static const std::unique_ptr<ScreenBitmap> picture = [] {
        auto b = std::make_unique<ScreenBitmap>(SourceWidth, SourceHeight);
        std::uint32_t seed = 12345;
        for (std::int32_t y = 0; y < SourceHeight; ++y) {
            Pixel* row = b->scanline(y);
            for (std::int32_t x = 0; x < SourceWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>((seed >> 24) & 15) - 8;
                auto channel = [noise](double v) {
                    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + noise, 0, 255));
                };
                const double u = static_cast<double>(x) / SourceWidth;
                const double v = static_cast<double>(y) / SourceHeight;
                Pixel p{channel(255 * u), channel(255 * v), channel(128 + 100 * std::sin(6 * u + 4 * v)), 255};
                if (y > 300 && y < 700)
                    p = ramkor::TransparentPixel;
                else if ((x - 4000) * (x - 4000) + (y - 2500) * (y - 2500) < 900 * 900)
                    p.alpha = 128;
                row[x] = p;
            }
        }
        return b;
    }();
    return *picture;
}

void ResampleOurs(benchmark::State& state)
{
    const ScreenBitmap& source = photo();
    for (auto _ : state) {
        auto result = source.resample(TargetWidth, TargetHeight, ramkor::rmFineResample);
        benchmark::DoNotOptimize(result->pixels());
    }
}
BENCHMARK(ResampleOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

#if RAMKOR_HAVE_VIPS
void ResampleVipsShrink(benchmark::State& state)
{
    static const bool started = [] {
        if (VIPS_INIT("bench_resample"))
            std::abort();
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        return true;
    }();
    (void)started;
    const ScreenBitmap& source = photo();
    const std::size_t bytes = static_cast<std::size_t>(source.pixelCount()) * sizeof(Pixel);
    // Our block holds the rows bottom-up, so vips sees the picture upside down: the same
    // work for a shrink.
    for (auto _ : state) {
        VipsImage* in =
            vips_image_new_from_memory(source.pixels(), bytes, SourceWidth, SourceHeight, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (!in || vips_shrink(in, &out, static_cast<double>(SourceWidth) / TargetWidth,
                               static_cast<double>(SourceHeight) / TargetHeight, nullptr))
            std::abort();
        std::size_t size = 0;
        void* pixels = vips_image_write_to_memory(out, &size);
        if (!pixels || size != static_cast<std::size_t>(TargetWidth) * TargetHeight * 4)
            std::abort();
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(out);
        g_object_unref(in);
    }
}
BENCHMARK(ResampleVipsShrink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
RAMKOR_RATIO("resample_vs_vips_shrink", "ResampleOurs/min_time:2.000/repeats:3/real_time",
             "ResampleVipsShrink/min_time:2.000/repeats:3/real_time");
#endif

#if RAMKOR_HAVE_QT
void ResampleQtSmooth(benchmark::State& state)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const ScreenBitmap& source = photo();
    // Our rows lie bottom-up; the block read from its last row with a negative stride
    // would do, but Qt wants rows top-down, so it gets its own copy, as it would own one.
    QImage image(SourceWidth, SourceHeight, QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < SourceHeight; ++y)
        std::memcpy(image.scanLine(y), source.scanline(y), SourceWidth * sizeof(Pixel));
    for (auto _ : state) {
        QImage scaled = image.scaled(TargetWidth, TargetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}
BENCHMARK(ResampleQtSmooth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
RAMKOR_RATIO("resample_vs_qt_smooth", "ResampleOurs/min_time:2.000/repeats:3/real_time",
             "ResampleQtSmooth/min_time:2.000/repeats:3/real_time");
#endif

} // namespace

RAMKOR_BENCH_MAIN()
