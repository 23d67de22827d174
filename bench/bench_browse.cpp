// SPDX-License-Identifier: GPL-3.0-or-later
// Going through a folder of photos. Showing the next picture once it was read ahead, against
// opening it cold (a 24-megapixel JPEG in the window's editor); and ramkor-cli's batch crop
// of 100 six-megapixel photos on every processor the process may use, against one worker.
// The photos are made in a temporary folder at start.
#include "bench_main.h"
#include "bench_photo.h"

#include "editor/core/crop_editor_core.h"
#include "editor/files/picture_files.h"
#include "editor/files/picture_prefetch.h"
#include "picture_io/picture_file.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace ramkor;
namespace fs = std::filesystem;

// The main window's editor.
constexpr std::int32_t EditorWidth = 446;
constexpr std::int32_t EditorHeight = 458;
constexpr int BatchFiles = 100;

class Files {
  public:
    Files() : m_folder(fs::temp_directory_path() / ("ramkor-bench-browse-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder / "batch");
    }
    ~Files() { fs::remove_all(m_folder); }

    const fs::path& large()
    {
        if (m_large.empty()) {
            m_large = m_folder / "IMG_0001.jpg";
            saveToFile(*bench::shadedPhoto(6000, 4000), m_large.string());
        }
        return m_large;
    }

    // The 100 photos, one picture written once and copied.
    std::string batchArguments()
    {
        if (m_batch.empty()) {
            const fs::path first = m_folder / "batch" / "IMG_1001.jpg";
            saveToFile(*bench::shadedPhoto(3000, 2000), first.string());
            for (int i = 1; i <= BatchFiles; ++i) {
                const fs::path name = m_folder / "batch" / ("IMG_" + std::to_string(1000 + i) + ".jpg");
                if (i > 1)
                    fs::copy_file(first, name);
                m_batch += " '" + name.string() + "'";
            }
        }
        return m_batch;
    }

    fs::path out() const { return m_folder / "out"; }

  private:
    fs::path m_folder;
    fs::path m_large;
    std::string m_batch;
};

Files& files()
{
    static Files f;
    return f;
}

void BM_OpenCold(benchmark::State& state)
{
    const std::string file = files().large().string();
    CropEditorCore core;
    core.resize(EditorWidth, EditorHeight);
    for (auto _ : state) {
        openFile(core, file);
        benchmark::DoNotOptimize(core.bitmap().pixels());
    }
}

// The key after the reading ahead has had its time: the window's idle time is not counted.
void BM_ShowPrefetched(benchmark::State& state)
{
    const fs::path file = files().large();
    CropEditorCore core;
    core.resize(EditorWidth, EditorHeight);
    PicturePrefetch ahead(&CropEditorCore::fitDisplayRect);
    for (auto _ : state) {
        state.PauseTiming();
        ahead.start(file, core.computeWorkArea(), std::int64_t{1} << 40);
        while (!ahead.finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
        std::optional<PrefetchedPicture> read = ahead.take(file);
        if (!read) {
            state.SkipWithError("nothing was read ahead");
            return;
        }
        core.setBitmap(std::move(read->picture), std::move(read->display));
        benchmark::DoNotOptimize(core.bitmap().pixels());
    }
}

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return 1;
}

// ramkor-cli crop --ratio 4:5 on the 100 photos, as a user runs it; the crops of the run
// before are removed untimed.
void BM_BatchCrop(benchmark::State& state)
{
    const std::string arguments = files().batchArguments();
    const fs::path out = files().out();
    const std::string command = std::string("'") + RAMKOR_CLI + "' crop --ratio 4:5 --jobs " +
                                std::to_string(state.range(0)) + " --out '" + out.string() + "'" + arguments +
                                " > /dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ramkor-cli crop failed");
            return;
        }
    }
}

BENCHMARK(BM_OpenCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_ShowPrefetched)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(2);
BENCHMARK(BM_BatchCrop)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);
BENCHMARK(BM_BatchCrop)->Arg(usableProcessors())->Unit(benchmark::kMillisecond)->Repetitions(2)->Iterations(1);

RAMKOR_RATIO("next_prefetched_vs_open_24mp", "BM_ShowPrefetched/iterations:2/repeats:5",
             "BM_OpenCold/iterations:2/repeats:5");
const std::string allWorkers = "BM_BatchCrop/" + std::to_string(usableProcessors()) + "/iterations:1/repeats:2";
RAMKOR_RATIO("batch_crop_vs_one_worker", allWorkers, "BM_BatchCrop/1/iterations:1/repeats:2");

} // namespace

RAMKOR_BENCH_MAIN()
