// SPDX-License-Identifier: GPL-3.0-or-later
// Fine resampling of a 6000 x 4000 photo-like picture down to 442 x 294, against libvips'
// box-filter shrink and Qt's smooth scaling of the same pixels, all on one thread. Each
// contender runs three times, in turns with the others, and counts by its median: the
// times swing with the memory traffic of the rest of the machine.
#include "bench_main.h"

#include "raster/core/bitmap.h"
#include "raster/resample/resample.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#if RAMKOR_HAVE_VIPS
#include <vips/vips.h>
#endif
#if RAMKOR_HAVE_QT
#include <QImage>
#include <QThreadPool>
#endif

// After glib's headers (through vips): Qt's keyword macros would break them.
#include "bench_photo.h"

namespace {

using ramkor::Pixel;
using ramkor::ScreenBitmap;

using ramkor::bench::photo;
constexpr std::int32_t SourceWidth = ramkor::bench::PhotoWidth;
constexpr std::int32_t SourceHeight = ramkor::bench::PhotoHeight;
constexpr std::int32_t TargetWidth = 442;
constexpr std::int32_t TargetHeight = 294;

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
    const QImage image = ramkor::bench::photoForQt();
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
