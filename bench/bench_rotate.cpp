// SPDX-License-Identifier: GPL-3.0-or-later
// A quarter turn of a 6000 x 4000 picture, against Qt's QImage turned by a 90 degree
// transform and against a plain memcpy of the same bytes, all on one thread; the turn
// also with its vector code held to AVX2. The times
// swing with the memory traffic of the rest of the machine, so each contender runs three
// times, in turns with the others, and counts by its median.
#include "bench_main.h"
#include "bench_photo.h"

#include "raster/core/bitmap.h"
#include "raster/simd/cpu_features.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if RAMKOR_X86
#include <immintrin.h>
#endif

#if RAMKOR_HAVE_QT
#include <QImage>
#include <QThreadPool>
#include <QTransform>
#endif

namespace {

using ramkor::Pixel;
using ramkor::ScreenBitmap;

using ramkor::bench::photo;
constexpr std::int32_t Width = ramkor::bench::PhotoWidth;
constexpr std::int32_t Height = ramkor::bench::PhotoHeight;

void RotateOurs(benchmark::State& state)
{
    const ScreenBitmap& source = photo();
    for (auto _ : state) {
        auto turned = source.rotatedClockwise();
        benchmark::DoNotOptimize(turned->pixels());
    }
}
BENCHMARK(RotateOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

// A first turn: no released block of the result's size is at hand, so the result is
// fresh memory whose pages fault in on first write.
void RotateOursFresh(benchmark::State& state)
{
    const ScreenBitmap& source = photo();
    for (auto _ : state) {
        state.PauseTiming();
        ramkor::detail::releaseRecycledBlocks();
        state.ResumeTiming();
        auto turned = source.rotatedClockwise();
        benchmark::DoNotOptimize(turned->pixels());
    }
}
BENCHMARK(RotateOursFresh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

// The same turn with the vector code held to AVX2, as a machine without AVX-512 runs it.
void RotateOursAvx2(benchmark::State& state)
{
    if (!ramkor::simd::cpuFeatures().avx2) {
        state.SkipWithError("no AVX2");
        return;
    }
    const ramkor::simd::ScopedCpuFeatures avx2Only({.avx2 = true, .avx512 = false, .avx512vbmi = false});
    RotateOurs(state);
}
BENCHMARK(RotateOursAvx2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);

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
BENCHMARK(RotateMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
RAMKOR_RATIO("rotate_vs_memcpy", "RotateOurs/min_time:2.000/repeats:3/real_time",
             "RotateMemcpy/min_time:2.000/repeats:3/real_time");
RAMKOR_RATIO("rotate_fresh_vs_memcpy", "RotateOursFresh/min_time:2.000/repeats:3/real_time",
             "RotateMemcpy/min_time:2.000/repeats:3/real_time");
RAMKOR_RATIO("rotate_avx2_vs_memcpy", "RotateOursAvx2/min_time:2.000/repeats:3/real_time",
             "RotateMemcpy/min_time:2.000/repeats:3/real_time");

#if RAMKOR_X86
// Two more floors, each alone, to show how close the turn comes to the memory: reading
// the same bytes the fastest way found on this kind of machine (sixteen rows at once,
// each fetched ahead), and writing as many bytes in order past the cache. A turn has to
// do both; the sum of the two is about the least it can take.
__attribute__((target("avx512f"))) std::uint64_t readRows(const ScreenBitmap& source)
{
    constexpr int Rows = 16;
    constexpr int Ahead = 1024 / sizeof(Pixel);
    __m512i sum = _mm512_setzero_si512();
    for (std::int32_t y = 0; y + Rows <= Height; y += Rows) {
        const Pixel* rows[Rows];
        for (int k = 0; k < Rows; ++k)
            rows[k] = source.scanline(y + k);
        for (std::int32_t x = 0; x + 16 <= Width; x += 16)
            for (int k = 0; k < Rows; ++k) {
                if (x + 16 + Ahead <= Width)
                    _mm_prefetch(reinterpret_cast<const char*>(rows[k] + x + Ahead), _MM_HINT_T0);
                sum = _mm512_or_si512(sum, _mm512_loadu_si512(rows[k] + x));
            }
    }
    static_assert(Height % Rows == 0 && Width % 16 == 0, "every pixel is read");
    alignas(64) std::uint64_t lanes[8];
    _mm512_store_si512(lanes, sum);
    std::uint64_t all = 0;
    for (const std::uint64_t lane : lanes)
        all |= lane;
    return all;
}

void RotateReadFloor(benchmark::State& state)
{
    if (!ramkor::simd::cpuFeatures().avx512) {
        state.SkipWithError("no AVX-512");
        return;
    }
    const ScreenBitmap& source = photo();
    for (auto _ : state)
        benchmark::DoNotOptimize(readRows(source));
}
BENCHMARK(RotateReadFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
RAMKOR_RATIO("rotate_vs_read_floor", "RotateOurs/min_time:2.000/repeats:3/real_time",
             "RotateReadFloor/min_time:2.000/repeats:3/real_time");

__attribute__((target("avx2"))) void writeLines(__m256i* dest, std::size_t count)
{
    const __m256i value = _mm256_set1_epi32(0x7F3F1F0F);
    for (std::size_t i = 0; i < count; ++i)
        _mm256_stream_si256(dest + i, value);
    _mm_sfence();
}

void RotateWriteFloor(benchmark::State& state)
{
    if (!ramkor::simd::cpuFeatures().avx2) {
        state.SkipWithError("no AVX2");
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(photo().pixelCount()) * sizeof(Pixel);
    struct Free {
        void operator()(void* block) const { std::free(block); }
    };
    static_assert(Width * Height * sizeof(Pixel) % 64 == 0);
    const std::unique_ptr<void, Free> dest(std::aligned_alloc(64, bytes));
    std::memset(dest.get(), 0, bytes);
    for (auto _ : state) {
        writeLines(static_cast<__m256i*>(dest.get()), bytes / sizeof(__m256i));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RotateWriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
RAMKOR_RATIO("rotate_vs_write_floor", "RotateOurs/min_time:2.000/repeats:3/real_time",
             "RotateWriteFloor/min_time:2.000/repeats:3/real_time");
#endif

#if RAMKOR_HAVE_QT
void RotateQt(benchmark::State& state)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const QImage image = ramkor::bench::photoForQt();
    for (auto _ : state) {
        QImage turned = image.transformed(QTransform().rotate(90));
        benchmark::DoNotOptimize(turned.constBits());
    }
}
BENCHMARK(RotateQt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(3);
RAMKOR_RATIO("rotate_vs_qt", "RotateOurs/min_time:2.000/repeats:3/real_time",
             "RotateQt/min_time:2.000/repeats:3/real_time");
#endif

} // namespace

RAMKOR_BENCH_MAIN()
