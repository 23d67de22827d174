// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and turning large pictures in the editor, against their parts measured alone:
// reading the JPEG, the bare quarter turn and the display resample. A 24-megapixel and a
// 300-megapixel JPEG are made at start (the large one is never kept in the source tree).
// Peak memory is the growth of the process's high-water mark (VmHWM, reset through
// /proc/self/clear_refs) around one operation, set against the picture's pixel bytes.
#include "bench_main.h"
#include "editor/files/picture_files.h"
#include "picture_io/picture_file.h"

#include "editor/core/crop_editor_core.h"
#include "raster/core/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace ramkor;

// The main window's editor.
constexpr std::int32_t EditorWidth = 446;
constexpr std::int32_t EditorHeight = 458;

struct Size {
    std::int32_t width;
    std::int32_t height;
};
constexpr Size Sizes[2] = {{6000, 4000}, {20000, 15000}};

// Smooth shading with fine noise and a few hard edges. The noise is strong enough that
// the JPEG is about the size a camera's is (some 2.5 bits a pixel: 7.5 MB at 24
// megapixels, 93 MB at 300) and decodes at a photograph's pace; a smoother picture
// makes a file a third of that size that decodes several times faster than any photo.
void paintPhoto(CustomBitmap& b)
{
    const std::int32_t w = b.width();
    const std::int32_t h = b.height();
    std::uint32_t noise = 2463534242u;
    for (std::int32_t y = 0; y < h; ++y) {
        Pixel* row = b.scanline(y);
        const int g0 = static_cast<int>(std::int64_t{y} * 255 / h);
        for (std::int32_t x = 0; x < w; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int n = static_cast<int>(noise & 31) - 16;
            const bool band = ((x / 800) + (y / 600)) % 3 == 0;
            const int r = static_cast<int>(std::int64_t{x} * 255 / w) + n;
            const int g = g0 + n + (band ? 40 : 0);
            const int bl = static_cast<int>((std::int64_t{x} + y) * 255 / (std::int64_t{w} + h)) - n;
            row[x] = makePixel(static_cast<std::uint8_t>(std::clamp(r, 0, 255)),
                               static_cast<std::uint8_t>(std::clamp(g, 0, 255)),
                               static_cast<std::uint8_t>(std::clamp(bl, 0, 255)));
        }
    }
}

class Files {
  public:
    Files() : m_folder(std::filesystem::temp_directory_path() / ("ramkor-bench-big-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_folder);
    }
    ~Files() { std::filesystem::remove_all(m_folder); }

    // The JPEG of size i, written on first use.
    const std::string& jpeg(int i)
    {
        if (m_names[i].empty()) {
            const std::string name = (m_folder / ("photo-" + std::to_string(i) + ".jpg")).string();
            {
                ScreenBitmap picture(Sizes[i].width, Sizes[i].height);
                paintPhoto(picture);
                saveToFile(picture, name);
            }
            detail::releaseRecycledBlocks();
            m_names[i] = name;
        }
        return m_names[i];
    }

  private:
    std::filesystem::path m_folder;
    std::string m_names[2];
};

Files& files()
{
    static Files f;
    return f;
}

double pixelBytes(int i)
{
    return static_cast<double>(Sizes[i].width) * Sizes[i].height * sizeof(Pixel);
}

// ---- peak memory ----

std::int64_t statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    return -1;
}

// Runs `operation` and returns how far the process's peak resident memory rose above what
// it held before, in bytes; -1 where the system does not tell.
template <typename Operation> double peakGrowth(Operation&& operation)
{
    detail::releaseRecycledBlocks();
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const std::int64_t before = statusKilobytes("VmRSS");
    if (before < 0 || statusKilobytes("VmHWM") != before)
        return -1; // the high-water mark could not be reset
    operation();
    return static_cast<double>(statusKilobytes("VmHWM") - before) * 1024;
}

// Every iteration starts without kept pixel blocks (outside the timing), so that each
// side takes fresh memory for what it makes, as a first Open or turn does, whatever ran
// before it.
void startClean(benchmark::State& state)
{
    state.PauseTiming();
    detail::releaseRecycledBlocks();
    state.ResumeTiming();
}

// ---- opening ----

void BM_Load(benchmark::State& state)
{
    const int i = static_cast<int>(state.range(0));
    const std::string& name = files().jpeg(i);
    for (auto _ : state) {
        startClean(state);
        ScreenBitmap picture;
        loadFromFile(picture, name);
        benchmark::DoNotOptimize(picture.pixels());
    }
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
}

// What Open does: read, hand the picture to the editor, fit, resample and compose.
void BM_Open(benchmark::State& state)
{
    const int i = static_cast<int>(state.range(0));
    const std::string& name = files().jpeg(i);
    CropEditorCore core;
    core.resize(EditorWidth, EditorHeight);
    for (auto _ : state) {
        startClean(state);
        openFile(core, name);
    }
}

// The same on a screen at 200 %: the copy shrunk behind the decoder has the device size.
void BM_OpenAtRatio2(benchmark::State& state)
{
    const int i = static_cast<int>(state.range(0));
    const std::string& name = files().jpeg(i);
    CropEditorCore core;
    core.resize(EditorWidth, EditorHeight);
    core.setDevicePixelRatio(2);
    for (auto _ : state) {
        startClean(state);
        openFile(core, name);
    }
}

void BM_OpenPeak(benchmark::State& state)
{
    const std::string& name = files().jpeg(1);
    for (auto _ : state) {
        CropEditorCore core;
        core.resize(EditorWidth, EditorHeight);
        const double growth = peakGrowth([&] { openFile(core, name); });
        state.counters["peak_growth_mb"] = growth / 1e6;
        state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
        if (growth > 0)
            bench::setValueRatio("open_peak_vs_picture_300mp", pixelBytes(1) / growth);
    }
}

// ---- turning ----

// The editor holding the large picture, for the turns.
CropEditorCore& heldLarge()
{
    static const std::unique_ptr<CropEditorCore> core = [] {
        auto c = std::make_unique<CropEditorCore>();
        c->resize(EditorWidth, EditorHeight);
        openFile(*c, files().jpeg(1));
        return c;
    }();
    return *core;
}

void BM_TurnPeak(benchmark::State& state)
{
    CropEditorCore& core = heldLarge();
    for (auto _ : state) {
        const double growth = peakGrowth([&] { core.rotateRight(); });
        state.counters["peak_growth_mb"] = growth / 1e6;
        if (growth > 0)
            bench::setValueRatio("turn_peak_vs_picture_300mp", pixelBytes(1) / growth);
    }
}

// The editor's whole turn: turn, take the turned block, resample for display, compose.
void BM_EditorTurn(benchmark::State& state)
{
    CropEditorCore& core = heldLarge();
    for (auto _ : state) {
        startClean(state);
        core.rotateRight();
    }
}

// A quarter turn costs more one way round than the other (a wide picture into a tall one
// or back), and the editor's turns alternate: the bare turns alternate the same way, on a
// copy of the held picture that each turn replaces.
void BM_BareTurn(benchmark::State& state)
{
    static std::unique_ptr<CustomBitmap> picture = heldLarge().bitmap().clone();
    for (auto _ : state) {
        startClean(state);
        auto turned = picture->rotatedClockwise();
        benchmark::DoNotOptimize(turned->pixels());
        picture = std::move(turned);
    }
}

// The display copy of a picture of the same size, as a turn makes it.
void BM_DisplayResample(benchmark::State& state)
{
    CropEditorCore& core = heldLarge();
    const Rect display = core.computeDisplayRect(core.bitmap());
    for (auto _ : state) {
        startClean(state);
        auto fitted = core.bitmap().resample(display.width(), display.height(), rmFineResample);
        benchmark::DoNotOptimize(fitted->pixels());
    }
}

} // namespace

BENCHMARK(BM_Load)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(3);
BENCHMARK(BM_Open)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(3);
BENCHMARK(BM_OpenAtRatio2)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(9)->Iterations(3);
BENCHMARK(BM_Load)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
BENCHMARK(BM_Open)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1);
BENCHMARK(BM_OpenPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TurnPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EditorTurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_BareTurn)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_DisplayResample)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);

RAMKOR_RATIO("open_vs_load_24mp", "BM_Open/0/iterations:3/repeats:9", "BM_Load/0/iterations:3/repeats:9");
RAMKOR_RATIO("open_vs_load_24mp_r2", "BM_OpenAtRatio2/0/iterations:3/repeats:9", "BM_Load/0/iterations:3/repeats:9");
RAMKOR_RATIO("open_vs_load_300mp", "BM_Open/1/iterations:1/repeats:5", "BM_Load/1/iterations:1/repeats:5");
RAMKOR_RATIO_OF_SUM("turn_vs_parts_300mp", "BM_EditorTurn/iterations:2/repeats:5", "BM_BareTurn/iterations:2/repeats:5",
                    "BM_DisplayResample/iterations:2/repeats:5");

RAMKOR_BENCH_MAIN()
