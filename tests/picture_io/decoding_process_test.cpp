// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding process: the same pictures as a reader in this process gives, rows and
// progress as it goes, stopped at once by a Cancel or the time limit, a clear message
// when it dies, and confined (its seccomp filter refuses files and sockets).
#include "picture_io/decoding_process.h"
#include "picture_io/picture_file.h"
#include "raster/core/decoded_rows.h"
#include "raster/core/progress.h"
#include "support/corpus_location.h"
#include "support/picture_file_test_util.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

bool sanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

class DecodingProcess : public testing::Test {
  protected:
    void SetUp() override
    {
        if (decoding::decoderPath().empty())
            GTEST_SKIP() << "ramkor-decode is not built";
        m_limit = decoding::timeLimit();
    }
    void TearDown() override
    {
        decoding::setTimeLimit(m_limit);
        decoding::setUseDecoder(true);
    }

    // The picture and its metadata read once in the decoding process, once here.
    static void expectSameBothWays(const std::string& file, bool bottomUp)
    {
        SCOPED_TRACE(file);
        std::unique_ptr<DefaultBitmap> apart, here;
        apart = bottomUp ? std::make_unique<ScreenBitmap>() : std::make_unique<DefaultBitmap>();
        here = bottomUp ? std::make_unique<ScreenBitmap>() : std::make_unique<DefaultBitmap>();
        decoding::setUseDecoder(true);
        const std::string apartError = test::errorOf([&] { loadFromFile(*apart, file); });
        decoding::setUseDecoder(false);
        const std::string hereError = test::errorOf([&] { loadFromFile(*here, file); });
        decoding::setUseDecoder(true);
        EXPECT_EQ(apartError, hereError);
        ASSERT_EQ(apart->width(), here->width());
        ASSERT_EQ(apart->height(), here->height());
        EXPECT_TRUE(test::pixelsOf(*apart) == test::pixelsOf(*here));
        const MetadataPtr a = apart->metadata(), h = here->metadata();
        ASSERT_EQ(a == nullptr, h == nullptr);
        if (a) {
            EXPECT_EQ(a->exif, h->exif);
            EXPECT_EQ(a->icc, h->icc);
            EXPECT_EQ(a->orientation, h->orientation);
            // The JPEG the pixels came from, which lossless saves need.
            ASSERT_EQ(a->jpeg.has_value(), h->jpeg.has_value());
            if (a->jpeg) {
                ASSERT_TRUE(a->jpeg->file && h->jpeg->file);
                const JpegFile &fa = *a->jpeg->file, &fh = *h->jpeg->file;
                EXPECT_EQ(fa.byteCount, fh.byteCount);
                EXPECT_TRUE(fa.bytes && fh.bytes &&
                            std::equal(fa.bytes.get(), fa.bytes.get() + fa.byteCount, fh.bytes.get()));
                EXPECT_EQ(fa.stored, fh.stored);
                EXPECT_EQ(fa.mcu, fh.mcu);
                EXPECT_EQ(fa.quality, fh.quality);
                EXPECT_EQ(fa.chromaStepX, fh.chromaStepX);
                EXPECT_EQ(fa.chromaStepY, fh.chromaStepY);
                EXPECT_EQ(fa.grey, fh.grey);
                EXPECT_EQ(fa.progressive, fh.progressive);
                EXPECT_EQ(a->jpeg->transform, h->jpeg->transform);
                EXPECT_EQ(a->jpeg->part, h->jpeg->part);
            }
        }
    }

    // A JPEG large enough to take the decoder a while: 3000 x 2000 of noise-like colours.
    static std::string slowJpeg(const test::ScratchFolder& folder)
    {
        ScreenBitmap picture(3000, 2000);
        std::uint32_t seed = 12345;
        for (std::int32_t y = 0; y < picture.height(); ++y) {
            Pixel* row = picture.scanline(y);
            for (std::int32_t x = 0; x < picture.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = Pixel{static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                               static_cast<std::uint8_t>(seed >> 8), 255};
            }
        }
        const std::string name = folder.file("slow.jpg");
        saveToFile(picture, name);
        return name;
    }

  private:
    double m_limit = 120;
};

TEST_F(DecodingProcess, GivesTheSamePicturesAsReadingHere)
{
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(fs::path(RAMKOR_TEST_DATA) / "modern"))
        if (e.path().extension() != ".sh" && e.path().filename().string().find(".decoded.") == std::string::npos)
            files.push_back(e.path().string());
    test::ScratchFolder folder;
    files.push_back(slowJpeg(folder));
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
        for (const bool bottomUp : {true, false})
            expectSameBothWays(file, bottomUp);
}

TEST_F(DecodingProcess, GivesTheSameCorpusPicturesAsReadingHere)
{
    if (!test::haveCorpus())
        GTEST_SKIP() << test::noCorpusMessage();
    const fs::path corpus = test::corpusFolder();
    // The library formats of the suites; the own readers never leave this process.
    const std::vector<std::string> extensions = {".png", ".jpg",  ".jpeg", ".gif",  ".webp",
                                                 ".tif", ".tiff", ".heic", ".avif", ".jxl"};
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() &&
            std::find(extensions.begin(), extensions.end(), e.path().extension().string()) != extensions.end() &&
            e.file_size() < (std::uintmax_t{8} << 20))
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
        expectSameBothWays(file, true);
}

// The rows reach a watcher on the reading thread as the decoder writes them, top to
// bottom, ending with the whole picture, while the block is the picture's own.
TEST_F(DecodingProcess, ReportsRowsAsTheyAreDecoded)
{
    struct Watcher final : DecodedRowsObserver {
        const CustomBitmap* picture = nullptr;
        std::vector<std::int32_t> counts;
        bool stoppedAsRead = false;
        void started(const CustomBitmap& p) noexcept override { picture = &p; }
        void rowsDone(const CustomBitmap& p, std::int32_t count) noexcept override
        {
            if (&p == picture && p.pixels())
                counts.push_back(count);
        }
        void stopped(const CustomBitmap&, bool asRead) noexcept override { stoppedAsRead = asRead; }
    } watcher;
    test::ScratchFolder folder;
    const std::string file = slowJpeg(folder);
    ScreenBitmap picture;
    {
        const DecodedRowsScope scope(&watcher);
        loadFromFile(picture, file);
    }
    EXPECT_EQ(watcher.picture, &picture);
    ASSERT_GT(watcher.counts.size(), 2u);
    EXPECT_TRUE(std::is_sorted(watcher.counts.begin(), watcher.counts.end()));
    EXPECT_EQ(watcher.counts.back(), 2000);
    EXPECT_TRUE(watcher.stoppedAsRead);
}

// A stop asked for while the decoder works ends the read at once; the next read works.
TEST_F(DecodingProcess, StopsWhenTheObserverSaysSoAndGoesOnAfterwards)
{
    struct StopAtOnce final : ProgressObserver {
        int calls = 0;
        bool progress(std::int64_t, std::int64_t) noexcept override { return ++calls < 2; }
    } stop;
    test::ScratchFolder folder;
    const std::string file = slowJpeg(folder);
    ScreenBitmap picture;
    {
        const ProgressScope scope(&stop);
        EXPECT_THROW(loadFromFile(picture, file), Cancelled);
    }
    EXPECT_EQ(picture.pixelCount(), 0);
    loadFromFile(picture, file);
    EXPECT_EQ(picture.width(), 3000);
}

TEST_F(DecodingProcess, TimeLimitEndsTheRead)
{
    test::ScratchFolder folder;
    const std::string file = slowJpeg(folder);
    decoding::setTimeLimit(0.0);
    ScreenBitmap picture;
    EXPECT_EQ(test::errorOf([&] { loadFromFile(picture, file); }),
              "Error while reading stream: Reading the picture took too long");
    EXPECT_EQ(picture.pixelCount(), 0);
}

// The ramkor-decode processes whose parent is one of `parents`.
std::vector<pid_t> decodersOf(const std::vector<pid_t>& parents)
{
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(ramkor-decode)") == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && state != 'Z' &&
            std::find(parents.begin(), parents.end(), static_cast<pid_t>(parent)) != parents.end())
            out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

// The decoders at work for this process: the children of its starter.
std::vector<pid_t> decodersOfThisProcess()
{
    return decodersOf(decodersOf({::getpid()}));
}

// The "Seccomp:" line of a process's status: 2 when a filter confines it.
int seccompMode(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Seccomp:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// A decoder that dies (here: killed while it works, as the system's out-of-memory killer
// does; SIGKILL, which a sanitizer's runtime cannot turn into an exit code) is a plain
// failure with the signal in its message. The decoder at work is confined, and the
// next picture is read by a new one.
TEST_F(DecodingProcess, DecoderEndedBySignalIsAPlainFailure)
{
    struct Crash final : ProgressObserver {
        bool sent = false;
        std::vector<int> modes;
        bool progress(std::int64_t, std::int64_t) noexcept override
        {
            if (!sent)
                for (const pid_t pid : decodersOfThisProcess()) {
                    modes.push_back(seccompMode(pid));
                    sent = ::kill(pid, SIGKILL) == 0 || sent;
                }
            return true;
        }
    } crash;
    test::ScratchFolder folder;
    const std::string file = slowJpeg(folder);
    ScreenBitmap picture;
    {
        const ProgressScope scope(&crash);
        EXPECT_EQ(test::errorOf([&] { loadFromFile(picture, file); }),
                  "Error while reading stream: The picture could not be decoded: the decoder stopped (signal 9)");
    }
    EXPECT_TRUE(crash.sent);
    EXPECT_EQ(picture.pixelCount(), 0);
    if (!sanitizedBuild()) {
        for (const int mode : crash.modes)
            EXPECT_EQ(mode, 2) << "a decoder at work without its filter";
    }
    loadFromFile(picture, file);
    EXPECT_EQ(picture.width(), 3000);
}

// True while `pid` runs (a process that has ended but is not yet reaped does not).
bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The starter killed between two pictures (by the system, or a user's kill): the next
// picture starts a new one and reads as ever, and the decoder it had made ahead is gone
// with it.
TEST_F(DecodingProcess, AStarterThatDiedIsStartedAgain)
{
    test::ScratchFolder folder;
    const std::string file = slowJpeg(folder);
    ScreenBitmap picture;
    loadFromFile(picture, file);
    const std::vector<pid_t> starters = decodersOf({::getpid()});
    ASSERT_FALSE(starters.empty());
    const std::vector<pid_t> madeAhead = decodersOf(starters);
    for (const pid_t pid : starters)
        ::kill(pid, SIGKILL);
    picture.setSize(0, 0);
    loadFromFile(picture, file);
    EXPECT_EQ(picture.width(), 3000);
    for (const pid_t pid : madeAhead) {
        for (int i = 0; i < 200 && running(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(running(pid)) << "a decoder outlived its starter";
    }
}

// Once confined, the decoder cannot open a file (refused) or make a socket (ended with
// SIGSYS): its check reports an open that went through with exit code 1.
TEST_F(DecodingProcess, FilterRefusesOpenAndEndsTheProcessOnASocket)
{
    if (sanitizedBuild())
        GTEST_SKIP() << "built with a sanitizer: the decoder runs without its filter";
    const std::string path = decoding::decoderPath();
    std::string program = path, check = "--check-confinement";
    char* argv[] = {program.data(), check.data(), nullptr};
    char* env[] = {nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGSYS);
}

} // namespace
} // namespace ramkor
