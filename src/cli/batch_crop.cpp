// SPDX-License-Identifier: GPL-3.0-or-later
// Each file is cropped to the largest part of the ratio centred on the picture, the rule of
// the window's lock applied to the whole picture, and written beside it (or into --out)
// under a name that is not taken. Files are shared out among workers; each worker holds
// one picture at a time.
#include "cli/batch_crop.h"

#include "cli/command.h"
#include "editor/core/crop_editor_core.h"
#include "editor/core/lossless_part.h"
#include "picture_io/beside_name.h"
#include "picture_io/picture_file.h"
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"
#include "raster/core/jpeg_source.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace ramkor::cli {

namespace fs = std::filesystem;

namespace {

// The parsed command line; the ratio is stored reduced, and jobs holds 0 until parse fills it in.
struct Options {
    AspectPair ratio;
    bool lossless = false;
    std::string suffix = "-crop";
    std::optional<fs::path> out;
    int jobs = 0;
    std::vector<std::string> files;
};

// Counts the CPUs in this process's affinity mask, so a process confined to some cores uses only
// those. If the call fails it falls back to hardware_concurrency, which may report 0, hence the
// floor of 1.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Accepts only a plain decimal that fills the whole text: a sign other than "-", spaces and
// trailing characters are refused. Values out of int32 range give an errc and are refused, and so
// are zero and negatives. "what" names the argument in the message.
std::int32_t positive(std::string_view text, const std::string& what)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1)
        throw UsageError(what + " must be a whole number, at least 1, not \"" + std::string(text) + "\"");
    return value;
}

// Splits at the first colon, so "16:9:1" fails because "9:1" is not a whole number. Both sides are
// divided by the value computeGCD gives for them, so the stored ratio is the reduced form.
AspectPair parseRatio(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("the ratio is A:B, two whole numbers, not \"" + text + "\"");
    const std::int32_t a = positive(std::string_view(text).substr(0, colon), "A of --ratio A:B");
    const std::int32_t b = positive(std::string_view(text).substr(colon + 1), "B of --ratio A:B");
    const std::int32_t g = CropEditorCore::computeGCD(a, b);
    return {a / g, b / g};
}

// Options are read until "--" or the first argument not starting with "--"; everything after that
// is a file. For example, "--ratio 3:4 a.jpg --lossless" gives the files "a.jpg" and "--lossless".
Options parse(std::span<const std::string> args)
{
    Options o;
    bool haveRatio = false;
    std::size_t i = 0;
    // Advances the shared index past the option's value, so the loop's ++i then lands on the next
    // option. An option given as the last argument has no value and throws.
    const auto value = [&](const std::string& option) -> const std::string& {
        if (i + 1 >= args.size())
            throw UsageError(option + " needs a value");
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        // Neither a single "-" nor a name is an option: i stays on it and the files start there.
        if (a.size() < 2 || a.compare(0, 2, "--") != 0)
            break;
        if (a == "--ratio") {
            o.ratio = parseRatio(value(a));
            haveRatio = true;
        } else if (a == "--lossless") {
            o.lossless = true;
        } else if (a == "--suffix") {
            o.suffix = value(a);
            // A slash would send the output into some other folder instead of beside the file or
            // into --out.
            if (o.suffix.find('/') != std::string::npos)
                throw UsageError("the suffix cannot hold a \"/\"");
        } else if (a == "--out") {
            o.out = fs::path(value(a));
        } else if (a == "--jobs") {
            o.jobs = positive(value(a), "--jobs");
        } else {
            throw UsageError("unknown option \"" + a + "\"");
        }
    }
    // Checked after the loop, so --ratio may appear anywhere among the options.
    if (!haveRatio)
        throw UsageError("--ratio A:B is needed");
    o.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (o.files.empty())
        throw UsageError("no files to crop");
    if (o.jobs == 0)
        o.jobs = usableProcessors();
    return o;
}

// What the workers share: the next file, the names promised, the output.
class Batch {
  public:
    // Whether stdout is a terminal is decided once; it chooses between the redrawn progress line
    // and one line per file.
    explicit Batch(const Options& options)
        : m_options(options), m_terminal(::isatty(STDOUT_FILENO) == 1), m_start(std::chrono::steady_clock::now())
    {
    }

    int run()
    {
        // Never more threads than files: 3 files with --jobs 8 gives 3 workers. jobs is at least 1
        // and files is never empty, so at least one worker runs.
        const std::size_t workers =
            std::min<std::size_t>(static_cast<std::size_t>(m_options.jobs), m_options.files.size());
        std::vector<std::thread> threads;
        threads.reserve(workers);
        // Starts at 1 because the calling thread is the last worker.
        for (std::size_t w = 1; w < workers; ++w)
            threads.emplace_back([this] { work(); });
        work(); // this thread is one of the workers
        for (std::thread& t : threads)
            t.join();
        // Ends the progress line so the next shell prompt starts on a fresh line.
        if (m_terminal) {
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        // Read only after every thread has joined, so every worker's report has already finished.
        return m_failed ? 1 : 0;
    }

  private:
    void work()
    {
        for (;;) {
            // fetch_add gives each index to exactly one worker. Files are taken in order but may
            // finish in any order, and a worker returns once the index passes the end.
            const std::size_t index = m_next.fetch_add(1);
            if (index >= m_options.files.size())
                return;
            const std::string& file = m_options.files[index];
            try {
                const fs::path written = cropOne(file);
                report(file, written.string(), nullptr);
            } catch (const std::exception& e) {
                report(file, {}, e.what());
            }
        }
    }

    // Decodes one file, works out the centred part, copies it, and writes it under a claimed name;
    // returns the path written. A failure at any step throws to work().
    fs::path cropOne(const std::string& file)
    {
        ScreenBitmap picture;
        loadFromFile(picture, file);
        const std::int32_t w = picture.width();
        const std::int32_t h = picture.height();
        const AspectPair r = m_options.ratio;
        // At least one whole ratio block must fit: for 3:4 on a 2×100 picture, 2/3 is 0, so the
        // file is refused.
        if (w / r.horizontal < 1 || h / r.vertical < 1)
            throw Error("The picture (" + std::to_string(w) + "x" + std::to_string(h) + ") is smaller than one " +
                        std::to_string(r.horizontal) + ":" + std::to_string(r.vertical) + " block");
        // The lock's rule with the whole picture as the part: the largest whole number of
        // ratio blocks, centred.
        const CropPart part = CropEditorCore::mapCropPart(Rect{0, 0, w, h}, w, h, w, h, true, r);
        if (!part.valid())
            throw Error(part.error);
        // Without --lossless, or when losslessGrid or partOnBlockGrid gives nothing, the centred
        // part is kept as computed.
        Rect rect = part.rect;
        // On a JPEG's block grid, still of the ratio, as the window's check box puts it.
        if (m_options.lossless)
            if (const std::optional<Size> grid = losslessGrid(picture))
                if (const std::optional<Rect> snapped =
                        partOnBlockGrid(rect, *grid, Size{w, h}, r.horizontal, r.vertical))
                    rect = *snapped;
        // The part is copied out while the full picture is still held; only then is the picture
        // emptied.
        const std::unique_ptr<CustomBitmap> cropped = copyPart(picture, rect);
        picture.setSize(0, 0); // the whole picture goes before the part is encoded
        // The name is claimed only after decoding and cropping succeed, so a file that fails
        // earlier holds no name.
        fs::path name = claimName(file);
        try {
            saveToFile(*cropped, name.string());
        } catch (...) {
            release(name);
            throw;
        }
        release(name);
        return name;
    }

    // A name no file has and no other worker is about to write.
    fs::path claimName(const std::string& file)
    {
        const fs::path picture(file);
        // With --out every file goes into one folder, so two files with the same name from
        // different folders compete for a name there.
        const fs::path folder = m_options.out ? *m_options.out : picture.parent_path();
        // The lock spans both the search and the insert, so two workers cannot settle on the same
        // free name before either records it.
        const std::lock_guard lock(m_namesMutex);
        fs::path name = besideNameIn(folder, picture, m_options.suffix,
                                     [this](const fs::path& candidate) { return m_claimed.contains(candidate); });
        m_claimed.insert(name);
        return name;
    }

    // Once written, the file itself keeps the name taken.
    void release(const fs::path& name)
    {
        const std::lock_guard lock(m_namesMutex);
        m_claimed.erase(name);
    }

    // A non-null error marks a failure. All output and the counters change under one mutex, so
    // lines from different workers never interleave.
    void report(const std::string& file, const std::string& written, const char* error)
    {
        const std::lock_guard lock(m_outputMutex);
        ++m_done;
        if (error) {
            m_failed = true;
            // Moves to the line's start and clears it, so the error is not printed onto the end of
            // the progress text.
            if (m_terminal)
                std::fputs("\r\x1b[K", stdout); // the progress line makes room
            // stdout is flushed before stderr is written, so the cleared line appears before the
            // message.
            std::fflush(stdout);
            std::fprintf(stderr, "ramkor-cli: %s: %s\n", file.c_str(), error);
            std::fflush(stderr);
        } else if (!m_terminal) {
            std::printf("%s -> %s\n", file.c_str(), written.c_str());
        }
        if (m_terminal)
            drawProgress();
        std::fflush(stdout);
    }

    void drawProgress()
    {
        const std::size_t all = m_options.files.size();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // For example, 30 files done in 12 s gives 2.5 files/s, and with 100 files the estimate is
        // 70 / 2.5 = 28 s left. Both guards keep the first reports from dividing by zero.
        const double rate = seconds > 0 ? static_cast<double>(m_done) / seconds : 0;
        const double left = rate > 0 ? static_cast<double>(all - m_done) / rate : 0;
        std::printf("\r\x1b[K%zu of %zu files, %.1f files/s, %.0f s left", m_done, all, rate, left);
    }

    const Options& m_options;
    const bool m_terminal;
    const std::chrono::steady_clock::time_point m_start;
    // Handed out by work(); the only field that is read and written without a lock.
    std::atomic<std::size_t> m_next{0};
    std::mutex m_namesMutex;
    // Names handed out but not yet written, guarded by m_namesMutex.
    std::set<fs::path> m_claimed;
    std::mutex m_outputMutex;
    std::size_t m_done = 0; // guarded by m_outputMutex, and so is m_failed
    bool m_failed = false;
};

} // namespace

// --out is checked once before any worker starts, so a missing folder fails the whole command
// instead of every file. The error_code overload turns a failing check into "not a directory"
// without throwing.
int batchCrop(std::span<const std::string> args)
{
    const Options options = parse(args);
    if (options.out) {
        std::error_code error;
        if (!fs::is_directory(*options.out, error))
            throw Error("The folder \"" + options.out->string() + "\" does not exist");
    }
    return Batch(options).run();
}

// Printed with the single-part crop's help under the one crop command.
const char* const batchCropHelp =
    R"(crop --ratio A:B [--lossless] [--suffix TEXT] [--out DIR] [--jobs N] FILE...

Crops every FILE to the largest part of the ratio A:B centred on the picture (the window's
lock applied to the whole picture; a photo stored turned is turned upright first, as every
open does) and writes it as NAME+SUFFIX.EXT beside the file, or into DIR: in the file's own
format when that format is written, else as PNG, and never over a file that is there
(NAME-crop-2.EXT, -3, ... instead). A JPEG part is written without loss where it can be.

  --ratio A:B     the ratio, two whole numbers (needed)
  --lossless      a JPEG's part is moved onto its block grid first, keeping the ratio, so
                  that it is written without loss
  --suffix TEXT   added to the name (default "-crop")
  --out DIR       write into DIR instead of beside each file
  --jobs N        work on N files at once (default: the processors the process may use)

On a terminal one progress line (files done, files per second, time left) is redrawn in
place; otherwise each file gets a line "FILE -> WRITTEN". A file that fails is reported on
standard error with its name and message and the others go on; the exit code is then 1.
)";

} // namespace ramkor::cli
