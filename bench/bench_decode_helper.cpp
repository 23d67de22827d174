// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a picture in the confined decoding process against reading it in this one: a
// 24-megapixel JPEG (the decoder's start, the file handed over, the pixels coming back in
// shared memory), and how soon a decoder is at work on a tiny picture once it is asked
// for one. Between those tiny reads the program waits as a user between two pictures
// does, so that the decoder started ahead has loaded its libraries.
#include "bench_main.h"

#include "picture_io/decoding_process.h"
#include "picture_io/picture_file.h"
#include "raster/core/bitmap.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace ramkor;

// Photo-like shading with noise, so that the JPEG decodes at a photograph's pace.
void paint(CustomBitmap& b)
{
    std::uint32_t noise = 2463534242u;
    for (std::int32_t y = 0; y < b.height(); ++y) {
        Pixel* row = b.scanline(y);
        for (std::int32_t x = 0; x < b.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = static_cast<int>(noise & 31) - 16;
            const auto channel = [n](std::int64_t v) {
                return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v + n, 0, 255));
            };
            row[x] = Pixel{channel(std::int64_t{x} * 255 / b.width()), channel(std::int64_t{y} * 255 / b.height()),
                           channel((std::int64_t{x} + y) * 255 / (b.width() + b.height())), 255};
        }
    }
}

class Files {
  public:
    Files()
    {
        m_folder = std::filesystem::temp_directory_path() / ("ramkor-bench-decode-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        ScreenBitmap photo(6000, 4000);
        paint(photo);
        saveToFile(photo, photoName());
        ScreenBitmap tiny(2, 2, Pixel{10, 20, 30, 255});
        saveToFile(tiny, tinyName());
    }
    ~Files() { std::filesystem::remove_all(m_folder); }
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    std::string photoName() const { return (m_folder / "photo.jpg").string(); }
    std::string tinyName() const { return (m_folder / "tiny.png").string(); }

  private:
    std::filesystem::path m_folder;
};

const Files& files()
{
    static const Files f;
    return f;
}

void read(benchmark::State& state, bool inDecoder)
{
    const std::string& name = files().photoName();
    const bool previous = decoding::setUseDecoder(inDecoder);
    for (auto _ : state) {
        // A user opens one picture after another, not dozens a second: both sides wait a
        // moment between readings, in which the next decoder has loaded.
        state.PauseTiming();
        detail::releaseRecycledBlocks();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state.ResumeTiming();
        ScreenBitmap picture;
        loadFromFile(picture, name);
        benchmark::DoNotOptimize(picture.pixels());
    }
    decoding::setUseDecoder(previous);
}

void BM_ReadInDecoder(benchmark::State& state)
{
    if (decoding::decoderPath().empty()) {
        state.SkipWithError("ramkor-decode is not built");
        return;
    }
    read(state, true);
}

void BM_ReadHere(benchmark::State& state)
{
    read(state, false);
}

// A 2 x 2 PNG through the decoder: the time from asking to having the pixels, with the
// decoder started ahead as the program keeps one.
void BM_DecoderReady(benchmark::State& state)
{
    if (decoding::decoderPath().empty()) {
        state.SkipWithError("ramkor-decode is not built");
        return;
    }
    const std::string& name = files().tinyName();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        state.ResumeTiming();
        ScreenBitmap picture;
        loadFromFile(picture, name);
        benchmark::DoNotOptimize(picture.pixels());
    }
}

} // namespace

BENCHMARK(BM_ReadInDecoder)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(3);
BENCHMARK(BM_ReadHere)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(3);
BENCHMARK(BM_DecoderReady)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(10);

RAMKOR_RATIO("helper_open_vs_in_process_24mp", "BM_ReadInDecoder/iterations:3/repeats:9",
             "BM_ReadHere/iterations:3/repeats:9");
RAMKOR_BUDGET("helper_start_budget", "BM_DecoderReady/iterations:10/repeats:5", 5e6);

RAMKOR_BENCH_MAIN()
