// A quarter turn of a 6000 x 4000 picture, against Qt's QImage turned by a 90 degree
// transform and against a plain memcpy of the same bytes, all on one thread.
#include "bench_main.h"

#include "raster/bitmap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if RAMKOR_HAVE_QT
#include <QImage>
#include <QThreadPool>
#include <QTransform>
#endif

namespace {

using ramkor::Pixel;
using ramkor::ScreenBitmap;

constexpr std::int32_t Width = 6000;
constexpr std::int32_t Height = 4000;

// Gradients and noise with a transparent band; the same every run.
const ScreenBitmap& photo()
{
    static const std::unique_ptr<ScreenBitmap> picture = [] {
        auto b = std::make_unique<ScreenBitmap>(Width, Height);
        std::uint32_t seed = 777;
        for (std::int32_t y = 0; y < Height; ++y) {
            Pixel* row = b->scanline(y);
            for (std::int32_t x = 0; x < Width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const auto noise = static_cast<std::uint8_t>(seed >> 28);
                row[x] = Pixel{static_cast<std::uint8_t>(x * 255 / Width + noise),
                               static_cast<std::uint8_t>(y * 255 / Height), static_cast<std::uint8_t>(noise * 9),
                               static_cast<std::uint8_t>(y > 1000 && y < 1400 ? 0
                                                         : x > 4500           ? 128
                                                                              : 255)};
            }
        }
        return b;
    }();
    return *picture;
}

void RotateOurs(benchmark::State& state)
{
    const ScreenBitmap& source = photo();
    for (auto _ : state) {
        auto turned = source.rotatedClockwise();
        benchmark::DoNotOptimize(turned->pixels());
    }
}
BENCHMARK(RotateOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The floor: copying the same bytes into a block that already exists.
void RotateMemcpy(benchmark::State& state)
{
    const ScreenBitmap& source = photo();
    const std::size_t bytes = static_cast<std::size_t>(source.pixelCount()) * sizeof(Pixel);
    std::vector<std::uint8_t> dest(bytes);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.pixels(), bytes);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RotateMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
RAMKOR_RATIO("rotate_vs_memcpy", "RotateOurs/min_time:2.000/real_time", "RotateMemcpy/min_time:2.000/real_time");

#if RAMKOR_HAVE_QT
void RotateQt(benchmark::State& state)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const ScreenBitmap& source = photo();
    QImage image(Width, Height, QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < Height; ++y)
        std::memcpy(image.scanLine(y), source.scanline(y), Width * sizeof(Pixel));
    for (auto _ : state) {
        QImage turned = image.transformed(QTransform().rotate(90));
        benchmark::DoNotOptimize(turned.constBits());
    }
}
BENCHMARK(RotateQt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
RAMKOR_RATIO("rotate_vs_qt", "RotateOurs/min_time:2.000/real_time", "RotateQt/min_time:2.000/real_time");
#endif

} // namespace

RAMKOR_BENCH_MAIN()
