// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the next picture ahead on a worker: what is handed over is what opening the file
// gives, a file changed on disk since is never handed over, and giving a reading up never
// waits for it (a reading stuck on a pipe shows that: the test would hang).
#include "editor/files/picture_files.h"
#include "editor/files/picture_prefetch.h"
#include "picture_io/picture_file.h"
#include "raster/core/progress.h"
#include "support/editor_test_support.h"
#include "support/picture_file_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace ramkor {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

constexpr Rect WorkArea{2, 2, 444, 456};
constexpr std::int64_t Plenty = std::int64_t{1} << 40;

bool samePixels(const CustomBitmap& a, const CustomBitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (std::int32_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanline(y), b.scanline(y), static_cast<std::size_t>(a.width()) * sizeof(Pixel)) != 0)
            return false;
    return true;
}

void savePicture(const fs::path& file, std::int32_t w, std::int32_t h, std::uint8_t shade = 0)
{
    auto picture = test::makePicture(w, h);
    if (shade != 0)
        picture->fill(Pixel{shade, shade, shade, 255});
    saveToFile(*picture, file.string());
}

// Waits until the worker is done, as the window's idle time would.
void settle(const PicturePrefetch& ahead)
{
    while (!ahead.finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PicturePrefetch, HandsOverWhatOpeningTheFileGives)
{
    ScratchFolder folder;
    const fs::path file = folder.file("IMG_2.png");
    savePicture(file, 900, 700);
    PicturePrefetch ahead(&CropEditorCore::fitDisplayRect);
    ahead.start(file, WorkArea, Plenty);
    EXPECT_EQ(ahead.target(), file);
    settle(ahead);
    std::optional<PrefetchedPicture> read = ahead.take(file);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->picture && read->display);
    EXPECT_TRUE(ahead.target().empty()); // taken once

    // The same editor state as a cold open: the picture, its display copy, the frame.
    test::Editor cold(446, 458);
    openFile(cold.core, file.string());
    test::Editor warm(446, 458);
    warm.core.setBitmap(std::move(read->picture), std::move(read->display));
    EXPECT_TRUE(samePixels(warm.core.bitmap(), cold.core.bitmap()));
    EXPECT_TRUE(samePixels(warm.core.resampledBitmap(), cold.core.resampledBitmap()));
    EXPECT_TRUE(samePixels(warm.core.virtualScreen(), cold.core.virtualScreen()));
    EXPECT_EQ(warm.core.cropArea(), cold.core.cropArea());
}

TEST(PicturePrefetch, AFileChangedOnDiskIsNeverHandedOver)
{
    // Each way the file can change between the reading and the key.
    enum class Change { replacedByRename, rewrittenSameSize, touched, deleted };
    for (const Change change :
         {Change::replacedByRename, Change::rewrittenSameSize, Change::touched, Change::deleted}) {
        SCOPED_TRACE(static_cast<int>(change));
        ScratchFolder folder;
        const fs::path file = folder.file("next.bmp");
        savePicture(file, 40, 30, 10);
        PicturePrefetch ahead(&CropEditorCore::fitDisplayRect);
        ahead.start(file, WorkArea, Plenty);
        settle(ahead);
        switch (change) {
        case Change::replacedByRename: // what saving a picture does
            savePicture(file, 40, 30, 200);
            break;
        case Change::rewrittenSameSize: {
            const fs::path other = folder.file("other.bmp");
            savePicture(other, 40, 30, 90);
            const test::ByteVector bytes = test::readFile(other.string());
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
            break;
        }
        case Change::touched:
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
            break;
        case Change::deleted:
            fs::remove(file);
            break;
        }
        EXPECT_FALSE(ahead.take(file));
        EXPECT_TRUE(ahead.target().empty());
        if (change == Change::deleted || change == Change::touched)
            continue;
        // Opened instead, the file shows what it holds now.
        ScreenBitmap now;
        loadFromFile(now, file.string());
        EXPECT_NE(now.getPixel(0, 0).blue, 10);
    }
}

TEST(PicturePrefetch, AnotherFileOrTooLargeAPictureGivesNothing)
{
    ScratchFolder folder;
    const fs::path a = folder.file("a.png");
    const fs::path b = folder.file("b.png");
    savePicture(a, 64, 48);
    savePicture(b, 64, 48);
    PicturePrefetch ahead(&CropEditorCore::fitDisplayRect);
    ahead.start(a, WorkArea, Plenty);
    // The user went the other way: what was read for a is dropped.
    EXPECT_FALSE(ahead.take(b));
    EXPECT_TRUE(ahead.target().empty());
    // One byte short of the picture's pixels is too little.
    ahead.start(a, WorkArea, std::int64_t{64} * 48 * 4 - 1);
    settle(ahead);
    EXPECT_FALSE(ahead.take(a));
    ahead.start(a, WorkArea, std::int64_t{64} * 48 * 4);
    settle(ahead);
    EXPECT_TRUE(ahead.take(a));
    // A file that is no picture gives nothing; opening it shows its error as always.
    const fs::path broken = folder.file("broken.jpg");
    test::writeFile(broken.string(), {'n', 'o'});
    ahead.start(broken, WorkArea, Plenty);
    settle(ahead);
    EXPECT_FALSE(ahead.take(broken));
}

TEST(PicturePrefetch, BudgetIsTheHeldPictureAnd256MbAtMostAnEighthOfMemory)
{
    const std::int64_t pages = ::sysconf(_SC_PHYS_PAGES);
    const std::int64_t eighth = pages * ::sysconf(_SC_PAGESIZE) / 8;
    const std::int64_t mb = std::int64_t{1} << 20;
    EXPECT_EQ(PicturePrefetch::budgetFor(0), std::min(eighth, 256 * mb));
    EXPECT_EQ(PicturePrefetch::budgetFor(96 * mb), std::min(eighth, 352 * mb));
    EXPECT_EQ(PicturePrefetch::budgetFor(std::int64_t{1} << 50), eighth);
}

// A reading that cannot go on: the worker waits on a pipe nobody writes to yet.
class StuckReading : public ::testing::Test {
  protected:
    ScratchFolder m_folder;
    fs::path m_pipe = m_folder.file("stuck.png");

    void SetUp() override { ASSERT_EQ(::mkfifo(m_pipe.c_str(), 0600), 0); }
    // Lets the reading end: the pipe is opened for writing and closed empty, once the
    // worker has opened it for reading.
    void release()
    {
        for (;;) {
            const int fd = ::open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(StuckReading, GivingUpOrOpeningAnotherFileWaitsForNothing)
{
    const fs::path other = m_folder.file("other.png");
    savePicture(other, 50, 50);
    std::thread releaser;
    {
        PicturePrefetch ahead(&CropEditorCore::fitDisplayRect);
        ahead.start(m_pipe, WorkArea, Plenty);
        EXPECT_FALSE(ahead.finished());
        ahead.drop(); // returns although the worker is stuck
        EXPECT_TRUE(ahead.target().empty());
        // Another file is read and handed over while the first worker is still stuck.
        ahead.start(other, WorkArea, Plenty);
        settle(ahead);
        EXPECT_TRUE(ahead.take(other));
        // Only the window going waits for the stuck worker, once it can end: the pipe gets
        // a writer a moment after the wait began.
        releaser = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release();
        });
    }
    releaser.join();
}

// Counts the reports it gets and stops the work at the third.
class StoppingObserver : public ProgressObserver {
  public:
    int reports = 0;
    bool progress(std::int64_t, std::int64_t) noexcept override { return ++reports < 3; }
};

TEST_F(StuckReading, WaitingForTheSameFileReportsProgressAndStopsOnCancel)
{
    PicturePrefetch ahead(&CropEditorCore::fitDisplayRect);
    ahead.start(m_pipe, WorkArea, Plenty);
    StoppingObserver observer;
    {
        const ProgressScope scope(&observer);
        EXPECT_THROW(ahead.take(m_pipe), Cancelled);
    }
    EXPECT_EQ(observer.reports, 3);
    EXPECT_TRUE(ahead.target().empty());
    release();
}

} // namespace
} // namespace ramkor
