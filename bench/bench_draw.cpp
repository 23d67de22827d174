// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing and blending: the placements, fills and erase of the editor's composition.
#include "bench_main.h"

#include "raster/core/bitmap.h"

#include <sched.h>

#include <cstring>
#include <random>
#include <vector>

#ifdef RAMKOR_HAVE_QT
#include <QImage>
#include <QPainter>
#endif

namespace ramkor {
namespace {

constexpr Pixel shadeColor{0, 0, 0, 128};

// Qt spreads large drawing over worker threads; with the whole program on one processor
// every figure here is the work of one processor.
const bool onOneProcessor = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}();

// A photo-like opaque picture: smooth gradients with noise and a few flat areas.
void paintPhoto(CustomBitmap& b, std::uint32_t seed)
{
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < b.height(); ++y) {
        Pixel* row = b.scanline(y);
        for (std::int32_t x = 0; x < b.width(); ++x) {
            const auto noise = static_cast<int>(random() % 24);
            const bool flat = (x / 64 + y / 64) % 5 == 0;
            row[x] = flat ? makePixel(30, 90, 160)
                          : makePixel(static_cast<std::uint8_t>((x * 255 / b.width() + noise) & 0xFF),
                                      static_cast<std::uint8_t>((y * 255 / b.height() + noise) & 0xFF),
                                      static_cast<std::uint8_t>((x + y + noise) & 0xFF));
        }
    }
}

// The editor's shade layer: black at alpha 128 with the frame's inside cut out.
void paintShade(CustomBitmap& layer)
{
    layer.fill(shadeColor);
    const std::int32_t w = layer.width(), h = layer.height();
    layer.eraseBoxSmooth(float(w / 5), float(h / 5), float(w * 4 / 5), float(h * 4 / 5), 255);
}

void setRate(benchmark::State& state, std::int64_t pixels)
{
    state.counters["Mpx_per_s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

constexpr std::int32_t layerWidth = 442;
constexpr std::int32_t layerHeight = 454;

void BM_PlaceShade(benchmark::State& state)
{
    ScreenBitmap photo(layerWidth, layerHeight);
    paintPhoto(photo, 1);
    ScreenBitmap layer(layerWidth, layerHeight);
    paintShade(layer);
    ScreenBitmap dest(layerWidth, layerHeight);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(static_cast<void*>(dest.pixels()), photo.pixels(), std::size_t(photo.pixelCount()) * 4);
        state.ResumeTiming();
        dest.placeBitmap(0, 0, &layer, dmDrawWithTransparency);
        benchmark::DoNotOptimize(dest.pixels());
    }
    setRate(state, std::int64_t{layerWidth} * layerHeight);
}
BENCHMARK(BM_PlaceShade)->UseRealTime();

#ifdef RAMKOR_HAVE_QT
// The same pixels through Qt's source-over of straight-alpha images.
void BM_QtSourceOver(benchmark::State& state)
{
    ScreenBitmap photo(layerWidth, layerHeight);
    paintPhoto(photo, 1);
    ScreenBitmap layer(layerWidth, layerHeight);
    paintShade(layer);
    const auto toImage = [](const CustomBitmap& b) {
        QImage image(b.width(), b.height(), QImage::Format_ARGB32);
        for (std::int32_t y = 0; y < b.height(); ++y)
            std::memcpy(image.scanLine(y), b.scanline(y), std::size_t(b.width()) * 4);
        return image;
    };
    const QImage source = toImage(layer);
    const QImage original = toImage(photo);
    QImage dest = original.copy();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(dest.bits(), original.constBits(), std::size_t(original.sizeInBytes()));
        state.ResumeTiming();
        QPainter painter(&dest);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::DoNotOptimize(dest.bits());
    }
    setRate(state, std::int64_t{layerWidth} * layerHeight);
}
BENCHMARK(BM_QtSourceOver)->UseRealTime();
RAMKOR_RATIO("place_vs_qt_sourceover", "BM_PlaceShade/real_time", "BM_QtSourceOver/real_time");
#endif

constexpr std::int32_t screenWidth = 3840;
constexpr std::int32_t screenHeight = 2160;

void BM_Fill4K(benchmark::State& state)
{
    ScreenBitmap b(screenWidth, screenHeight);
    for (auto _ : state) {
        b.fill(shadeColor);
        benchmark::DoNotOptimize(b.pixels());
    }
    setRate(state, std::int64_t{screenWidth} * screenHeight);
}
BENCHMARK(BM_Fill4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain loop a fill cannot beat by much: one word per pixel.
void BM_FillWordLoop4K(benchmark::State& state)
{
    std::vector<std::uint32_t> words(std::size_t{screenWidth} * screenHeight);
    for (auto _ : state) {
        std::uint32_t* p = words.data();
        benchmark::DoNotOptimize(p);
        for (std::size_t i = 0; i < words.size(); ++i)
            p[i] = 0x80000000u;
        benchmark::ClobberMemory();
    }
    setRate(state, std::int64_t{screenWidth} * screenHeight);
}
BENCHMARK(BM_FillWordLoop4K)->Unit(benchmark::kMillisecond)->UseRealTime();
RAMKOR_RATIO("fill_vs_word_loop", "BM_Fill4K/real_time", "BM_FillWordLoop4K/real_time");

void BM_IsEmptyOpaque4K(benchmark::State& state)
{
    ScreenBitmap b(screenWidth, screenHeight, makePixel(1, 2, 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(b.isEmpty());
    setRate(state, std::int64_t{screenWidth} * screenHeight);
}
BENCHMARK(BM_IsEmptyOpaque4K)->UseRealTime();

// The worst case: every pixel has to be looked at.
void BM_IsEmptyTransparent4K(benchmark::State& state)
{
    ScreenBitmap b(screenWidth, screenHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.isEmpty());
    setRate(state, std::int64_t{screenWidth} * screenHeight);
}
BENCHMARK(BM_IsEmptyTransparent4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// The primitives of one whole-screen composition at 4K: the display copy set in place, a
// new shade layer with the frame erased, its dotted outline and eight anchors, and the
// layer placed over everything. (A drag step redraws far less: see bench_editor.)
void BM_WholeComposition4K(benchmark::State& state)
{
    const std::int32_t w = screenWidth - 4, h = screenHeight - 4;
    ScreenBitmap display(w * 3 / 4, h);
    paintPhoto(display, 2);
    ScreenBitmap screen(screenWidth, screenHeight, makePixel(220, 220, 220));
    for (auto _ : state) {
        screen.placeBitmap(2, 2, &display, dmSet);
        ScreenBitmap layer(w, h, shadeColor);
        const std::int32_t l = 300, t = 200, r = 2600, b = 1900;
        layer.eraseBoxSmooth(float(l), float(t), float(r - 1), float(b - 1), 255);
        const Point outline[] = {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}, {l, t}};
        layer.drawDashedPolyline(outline, makePixel(255, 255, 255), TransparentPixel, 1, false);
        for (const Point c : {Point{l, t}, Point{l, (t + b) / 2}, Point{l, b - 1}, Point{(l + r) / 2, b - 1},
                              Point{r - 1, b - 1}, Point{r - 1, (t + b) / 2}, Point{r - 1, t}, Point{(l + r) / 2, t}})
            layer.drawBox(c.x - 5, c.y - 5, c.x + 6, c.y + 6, makePixel(0, 0, 0), Pixel{0, 255, 255, 128}, dmSet);
        screen.placeBitmap(2, 2, &layer, dmDrawWithTransparency);
        benchmark::DoNotOptimize(screen.pixels());
    }
    setRate(state, std::int64_t{screenWidth} * screenHeight);
}
BENCHMARK(BM_WholeComposition4K)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace ramkor

RAMKOR_BENCH_MAIN();
