// SPDX-License-Identifier: GPL-3.0-or-later
// Shrinking the display copy while a picture is still being read: the copy is the one
// shrinking after the reading gives, whatever pace the rows come at, and a reading that
// fails, stops or turns the picture keeps nothing of it and leaves the editor as it was.
#include "editor/files/picture_files.h"
#include "picture_io/picture_file.h"
#include "support/editor_test_support.h"

#include "editor/core/streaming_display_copy.h"
#include "raster/core/progress.h"
#include "raster/resample/resample.h"
#include "support/exif_fixture.h"
#include "support/picture_file_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace ramkor {
namespace {

// Photo-like noise over gradients, some of it half transparent.
std::unique_ptr<ScreenBitmap> noisyPicture(std::int32_t w, std::int32_t h, bool soft, std::uint32_t seed)
{
    auto b = std::make_unique<ScreenBitmap>(w, h);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < h; ++y) {
        Pixel* row = b->scanline(y);
        for (std::int32_t x = 0; x < w; ++x) {
            const int n = static_cast<int>(random() % 33) - 16;
            auto channel = [n](std::int64_t v) {
                return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v + n, 0, 255));
            };
            row[x] = Pixel{channel(std::int64_t{x} * 255 / w), channel(std::int64_t{y} * 255 / h),
                           channel((std::int64_t{x} + y) * 255 / (w + h)),
                           static_cast<std::uint8_t>(soft && x % 7 < 3 ? random() % 256 : 255)};
        }
    }
    return b;
}

Rect fixedDisplay(std::int32_t w, std::int32_t h)
{
    return Rect{0, 0, w, h};
}

TEST(StreamingDisplayCopy, RowsAtAnyPaceGiveTheCopyShrinkingAfterwardsGives)
{
    struct Case {
        std::int32_t w, h, dw, dh;
        bool soft;
    };
    const Case cases[] = {
        {1500, 1100, 200, 147, false}, {640, 2000, 31, 97, true}, {999, 777, 1, 1, false}, {300, 301, 300, 3, true}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.dw << "x" << c.dh);
        const auto source = noisyPicture(c.w, c.h, c.soft, static_cast<std::uint32_t>(c.w));
        const auto expected = fineResampleSmaller(*source, c.dw, c.dh);
        // The rows are written as a reader writes them, over other pixels: a row read
        // before it was handed out shows in the copy.
        const auto picture = noisyPicture(c.w, c.h, !c.soft, static_cast<std::uint32_t>(c.h));
        StreamingDisplayCopy ahead([&](const CustomBitmap&) { return fixedDisplay(c.dw, c.dh); }, 0);
        ahead.started(*picture);
        std::int32_t done = 0;
        while (done < c.h) {
            const std::int32_t next = std::min(c.h, done + 1 + static_cast<std::int32_t>(random() % 90));
            for (; done < next; ++done)
                std::copy_n(source->scanline(done), c.w, picture->scanline(done));
            ahead.rowsDone(*picture, done);
            if (random() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ahead.stopped(*picture, true);
        const auto made = ahead.take(*picture);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(test::sameBlock(*made, *expected));
        EXPECT_EQ(ahead.take(*picture), nullptr); // taken once
    }
}

TEST(StreamingDisplayCopy, ReadingsThatEndBadlyKeepNothing)
{
    const auto picture = noisyPicture(400, 300, false, 1);
    const auto other = noisyPicture(400, 300, false, 2);
    enum class End { failed, short_, turned, neverStopped, otherPicture, notAShrink, tooSmall };
    for (End end : {End::failed, End::short_, End::turned, End::neverStopped, End::otherPicture, End::notAShrink,
                    End::tooSmall}) {
        SCOPED_TRACE(static_cast<int>(end));
        const Rect display = end == End::notAShrink ? fixedDisplay(400, 300) : fixedDisplay(40, 30);
        StreamingDisplayCopy ahead([&](const CustomBitmap&) { return display; },
                                   end == End::tooSmall ? 400 * 300 + 1 : 0);
        ahead.started(*picture);
        ahead.started(*other); // a second reading inside the first is not followed
        ahead.rowsDone(*picture, end == End::short_ ? 150 : 300);
        ahead.rowsDone(*other, 300);
        if (end != End::neverStopped)
            ahead.stopped(*picture, end != End::failed && end != End::turned);
        EXPECT_EQ(ahead.take(end == End::otherPicture ? *other : *picture), nullptr);
    }
    // Given up while the shrinking still waits for rows: the destructor does not hang.
    StreamingDisplayCopy waiting([](const CustomBitmap&) { return fixedDisplay(40, 30); }, 0);
    waiting.started(*picture);
    waiting.rowsDone(*picture, 10);
}

// Files to open: JPEGs and a PNG above and below the size that is shrunk while read, and
// JPEGs whose EXIF says they are stored turned or mirrored.
class OpenFiles : public testing::Test {
  protected:
    std::string picture(const std::string& name, std::int32_t w, std::int32_t h, int orientation = 0)
    {
        const std::string file = m_folder.file(name);
        // The PNG keeps alpha, colours under alpha 0 among it.
        const bool soft = name.ends_with(".png");
        saveToFile(*noisyPicture(w, h, soft, static_cast<std::uint32_t>(w * 31 + h)), file);
        if (orientation != 0)
            test::writeFile(file, test::withJpegSegments(test::readFile(file), test::cameraExif(orientation, w, h)));
        return file;
    }

    test::ScratchFolder m_folder;
};

// What a reader and loadFromFile tell a watcher.
class RecordingWatcher : public DecodedRowsObserver {
  public:
    void started(const CustomBitmap&) noexcept override { ++starts; }
    void rowsDone(const CustomBitmap&, std::int32_t count) noexcept override
    {
        if (starts == 0)
            return; // rows of a picture not seen to start are not the watcher's
        ordered = ordered && count > rows;
        rows = count;
    }
    void stopped(const CustomBitmap&, bool asRead) noexcept override
    {
        ++stops;
        lastAsRead = asRead;
    }

    int starts = 0;
    int stops = 0;
    std::int32_t rows = 0;
    bool ordered = true;
    bool lastAsRead = false;
};

TEST_F(OpenFiles, RowsReachTheWatcherAsTheyAreDecoded)
{
    struct Case {
        std::string name;
        std::int32_t w, h;
        int orientation;
        bool kept;
    };
    const Case cases[] = {{"wide.jpg", 1700, 1300, 0, true},
                          {"soft.png", 1300, 1100, 0, true},
                          {"tall.jpg", 900, 2300, 1, true},
                          {"turned.jpg", 1200, 900, 6, false},
                          {"mirrored.jpg", 1200, 900, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = picture(c.name, c.w, c.h, c.orientation);
        ScreenBitmap read;
        StreamingDisplayCopy ahead([](const CustomBitmap& p) { return fixedDisplay(p.width() / 9, p.height() / 9); },
                                   0);
        {
            const DecodedRowsScope watch(&ahead);
            loadFromFile(read, file);
        }
        const auto made = ahead.take(read);
        ASSERT_EQ(made != nullptr, c.kept);
        // A photo stored turned hands out no rows: they are not the rows it is shown with.
        RecordingWatcher told;
        {
            const DecodedRowsScope watch(&told);
            ScreenBitmap again;
            loadFromFile(again, file);
        }
        EXPECT_EQ(told.starts, c.kept ? 1 : 0);
        EXPECT_EQ(told.rows, c.kept ? c.h : 0);
        EXPECT_TRUE(told.ordered);
        EXPECT_EQ(told.stops, 1);
        EXPECT_EQ(told.lastAsRead, c.kept);
        if (made) {
            const auto expected = fineResampleSmaller(read, read.width() / 9, read.height() / 9);
            EXPECT_TRUE(test::sameBlock(*made, *expected));
        }
    }
}

TEST_F(OpenFiles, OpeningEndsWhereReadingAndHandingOverDo)
{
    const std::string files[] = {picture("wide.jpg", 2100, 1000),           picture("soft.png", 1500, 1500),
                                 picture("tall.jpg", 1000, 2600),           picture("turned.jpg", 2000, 1100, 6),
                                 picture("upside-down.jpg", 2000, 1100, 3), picture("small.jpg", 300, 200)};
    // On a screen at 200 % and 150 % the copy shrunk while reading has the device size.
    for (const double ratio : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(ratio);
        test::Editor opened(test::mainWidth, test::mainHeight);
        test::Editor handed(test::mainWidth, test::mainHeight);
        opened.core.setDevicePixelRatio(ratio);
        handed.core.setDevicePixelRatio(ratio);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            openFile(opened.core, file);
            auto picture = std::make_unique<ScreenBitmap>();
            loadFromFile(*picture, file);
            handed.core.setBitmap(std::move(picture));
            test::expectSameState(handed.core, opened.core);
            EXPECT_TRUE(test::sameBlock(handed.core.screen(), opened.core.screen()));
        }
    }
}

// Stops the reading after a number of reports.
class StopAfter : public ProgressObserver {
  public:
    explicit StopAfter(int reports) : m_left(reports) {}
    bool progress(std::int64_t, std::int64_t) noexcept override { return --m_left > 0; }

  private:
    int m_left;
};

TEST_F(OpenFiles, AStoppedOrBrokenOpenLeavesTheEditorAsItWas)
{
    const std::string held = picture("held.jpg", 700, 500);
    const std::string large = picture("large.jpg", 2400, 1800);
    const std::string cut = m_folder.file("cut.jpg");
    test::ByteVector bytes = test::readFile(large);
    bytes.resize(bytes.size() * 3 / 5);
    test::writeFile(cut, bytes);

    test::Editor untouched(test::mainWidth, test::mainHeight);
    openFile(untouched.core, held);
    test::Editor e(test::mainWidth, test::mainHeight);
    openFile(e.core, held);
    {
        StopAfter stop(40);
        const ProgressScope scope(&stop);
        EXPECT_THROW(openFile(e.core, large), Cancelled);
    }
    test::expectSameState(untouched.core, e.core);
    EXPECT_THROW(openFile(e.core, cut), ImageError);
    test::expectSameState(untouched.core, e.core);
    // The editor still opens after both.
    openFile(e.core, large);
    EXPECT_EQ(e.core.bitmap().width(), 2400);
}

} // namespace
} // namespace ramkor
