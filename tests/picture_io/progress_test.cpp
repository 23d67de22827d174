// SPDX-License-Identifier: GPL-3.0-or-later
// Progress and stopping of long picture work: every reader and writer tells its rows to
// the installed observer, and a stop asked by it surfaces as Cancelled, never as a
// reading or writing error, and leaves no file behind.
#include "picture_io/decoding_process.h"
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "raster/core/bitmap.h"
#include "raster/core/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace ramkor {
namespace {

using test::ScratchFolder;

// The readers' own reports and their stops inside the libraries, row by row, are seen
// where the readers run: here. In the decoding process the reports come batched and a
// stop ends the process (decoding_process_test.cpp).
class ReadersHere {
  public:
    // setUseDecoder returns the previous setting, which the destructor puts back. Copying is
    // deleted so that only one object restores it.
    ReadersHere() : m_previous(decoding::setUseDecoder(false)) {}
    ~ReadersHere() { decoding::setUseDecoder(m_previous); }
    ReadersHere(const ReadersHere&) = delete;
    ReadersHere& operator=(const ReadersHere&) = delete;

  private:
    bool m_previous;
};

// Records every report; asks to stop once it has seen `stopAfter` of them.
class Recorder : public ProgressObserver {
  public:
    // A negative stopAfter, the default, never asks to stop.
    explicit Recorder(int stopAfter = -1) : m_stopAfter(stopAfter) {}

    bool progress(std::int64_t done, std::int64_t total) noexcept override
    {
        calls.push_back({done, total});
        // Returning false asks to stop. With stopAfter 3, calls 1 and 2 return true and call 3
        // returns false, so calls.size() equals stopAfter when the stop is asked.
        return m_stopAfter < 0 || static_cast<int>(calls.size()) < m_stopAfter;
    }

    struct Call {
        std::int64_t done;
        std::int64_t total;
    };
    std::vector<Call> calls;

  private:
    int m_stopAfter;
};

std::unique_ptr<ScreenBitmap> pattern(std::int32_t width, std::int32_t height, bool alpha)
{
    // The byte casts wrap x * 7 and y * 3 modulo 256. With alpha set, every fifth column gets
    // alpha 128.
    auto b = std::make_unique<ScreenBitmap>(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            b->scanline(y)[x] =
                Pixel{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
                      static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(alpha && x % 5 == 0 ? 128 : 255)};
    return b;
}

bool samePixels(const CustomBitmap& a, const CustomBitmap& b)
{
    // Different sizes never compare equal. Rows are then compared byte for byte, alpha included.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (std::int32_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanline(y), b.scanline(y), static_cast<std::size_t>(a.width()) * sizeof(Pixel)) != 0)
            return false;
    return true;
}

// Every format the program writes, read back through its own reader.
const char* const Extensions[] = {"png", "jpg", "bmp", "pcx", "xpm", "pbm"};

TEST(Progress, EveryReaderReportsItsRowsAndReadsTheSamePixelsWhileWatched)
{
    // Holds ReadersHere, so the readers run in this process and report each row here.
    const ReadersHere here;
    ScratchFolder folder;
    const auto owned = pattern(150, 120, false);
    const ScreenBitmap& picture = *owned;
    for (const char* ext : Extensions) {
        SCOPED_TRACE(ext);
        const std::string name = folder.file(std::string("p.") + ext);
        saveToFile(picture, name);
        ScreenBitmap plain;
        loadFromFile(plain, name);
        Recorder recorder;
        ScreenBitmap watched;
        {
            // The observer is only installed inside this block, so the plain load above it and the
            // comparison after it go unwatched.
            const ProgressScope scope(&recorder);
            loadFromFile(watched, name);
        }
        EXPECT_TRUE(samePixels(plain, watched));
        // At least ten reports for a 120-row picture, each with done between 0 and total.
        ASSERT_GE(recorder.calls.size(), 10u);
        for (const auto& c : recorder.calls) {
            EXPECT_GE(c.done, 0);
            EXPECT_LE(c.done, c.total);
        }
        // The last report must be at least half-way, so the reports cover the picture and do not
        // stop early.
        EXPECT_GE(recorder.calls.back().done * 2, recorder.calls.back().total);
    }
}

TEST(Progress, AStopWhileReadingIsCancelledAndNoReadingError)
{
    // No ReadersHere here, so reading runs under whatever decoder setting is in force by default.
    ScratchFolder folder;
    const auto owned = pattern(150, 120, false);
    const ScreenBitmap& picture = *owned;
    for (const char* ext : Extensions) {
        SCOPED_TRACE(ext);
        const std::string name = folder.file(std::string("p.") + ext);
        saveToFile(picture, name);
        // Also under a name whose extension says nothing, where the content decides.
        const std::string unnamed = folder.file(std::string("p-") + ext + ".data");
        // Saved under a real extension so that a writer is chosen, then renamed to ".data", so
        // reading has to pick the reader from the content.
        saveToFile(picture, unnamed + "." + ext);
        std::rename((unnamed + "." + ext).c_str(), unnamed.c_str());
        for (const std::string& file : {name, unnamed}) {
            Recorder recorder(3);
            const ProgressScope scope(&recorder);
            ScreenBitmap target;
            EXPECT_THROW(loadFromFile(target, file), Cancelled);
            // Exactly three reports: once the third asked to stop, no other reader or attempt
            // reported again.
            EXPECT_EQ(recorder.calls.size(), 3u); // nothing is tried after the stop
        }
    }
}

// The library forms whose progress comes from inside the library: an interlaced PNG
// (libpng's row callback) and a progressive JPEG (libjpeg's monitor during its passes).
void writeInterlacedPng(const std::string& name, int width, int height)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    // ASSERT_NE in a void function returns from it on failure.
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // For Adam7 this returns 7 passes. With interlace handling on, libpng needs every row written
    // once per pass.
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width * 3; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<png_byte>(x + y);
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void writeProgressiveJpeg(const std::string& name, int width, int height)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Width, height, components and colour space are set before jpeg_set_defaults, which reads the
    // colour space.
    jpeg_compress_struct out{};
    jpeg_error_mgr error{};
    out.err = jpeg_std_error(&error);
    jpeg_create_compress(&out);
    jpeg_stdio_dest(&out, f);
    out.image_width = static_cast<JDIMENSION>(width);
    out.image_height = static_cast<JDIMENSION>(height);
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    // Switches to a progressive scan script, so reading runs several passes over the data.
    jpeg_simple_progression(&out);
    jpeg_start_compress(&out, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (out.next_scanline < out.image_height) {
        for (int x = 0; x < width * 3; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(x ^ static_cast<int>(out.next_scanline));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&out, rows, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    std::fclose(f);
}

TEST(Progress, AStopInsideTheLibrariesLeavesThemCleanlyAsCancelled)
{
    // Holds ReadersHere, so the reports come from inside libpng and libjpeg, row by row.
    const ReadersHere here;
    ScratchFolder folder;
    const std::string png = folder.file("interlaced.png");
    const std::string jpeg = folder.file("progressive.jpg");
    writeInterlacedPng(png, 200, 150);
    writeProgressiveJpeg(jpeg, 200, 150);
    for (const std::string& name : {png, jpeg}) {
        SCOPED_TRACE(name);
        ScreenBitmap plain;
        loadFromFile(plain, name);
        Recorder all;
        {
            const ProgressScope scope(&all);
            ScreenBitmap watched;
            loadFromFile(watched, name);
            EXPECT_TRUE(samePixels(plain, watched));
        }
        // The unstopped run counts the reports. If it gave 40, the stops below come after 1, 20
        // and 40 of them.
        ASSERT_GE(all.calls.size(), 20u);
        // Stops early, half-way and at the very last report.
        for (std::size_t stopAfter : {std::size_t{1}, all.calls.size() / 2, all.calls.size()}) {
            Recorder recorder(static_cast<int>(stopAfter));
            const ProgressScope scope(&recorder);
            ScreenBitmap target;
            EXPECT_THROW(loadFromFile(target, name), Cancelled);
            EXPECT_EQ(recorder.calls.size(), stopAfter);
        }
    }
}

TEST(Progress, AStopWhileSavingLeavesTheOldFileAndNoTemporary)
{
    ScratchFolder folder;
    const auto owned = pattern(160, 120, true); // small enough for XPM
    const ScreenBitmap& picture = *owned;
    for (const char* ext : Extensions) {
        SCOPED_TRACE(ext);
        const std::string name = folder.file(std::string("s.") + ext);
        test::writeFile(name, {'o', 'l', 'd'});
        // Once while the picture is encoded, once while it goes to disk.
        for (int stopAfter : {1, 2}) {
            Recorder recorder(stopAfter);
            const ProgressScope scope(&recorder);
            EXPECT_THROW(saveToFile(picture, name), Cancelled);
        }
        EXPECT_EQ(test::readFile(name), (test::ByteVector{'o', 'l', 'd'}));
    }
    // Only the six original files remain in the folder.
    EXPECT_EQ(folder.names().size(), std::size(Extensions)); // no temporary file is left
}

TEST(Progress, AStoppedTurnRaisesCancelledAndLeavesTheSourceAlone)
{
    // Two sizes, so the stop after two reports falls inside rotations of different lengths.
    for (const auto& [w, h] : {std::pair{300, 200}, std::pair{1000, 700}}) {
        const auto owned = pattern(w, h, true);
        const ScreenBitmap& picture = *owned;
        ScreenBitmap copy;
        // A separate copy to check the source against after each stopped rotation.
        copy.assignBitmap(picture);
        for (bool clockwise : {false, true}) {
            Recorder recorder(2);
            const ProgressScope scope(&recorder);
            EXPECT_THROW(clockwise ? picture.rotatedClockwise() : picture.rotatedCounterClockwise(), Cancelled);
            EXPECT_TRUE(samePixels(picture, copy));
        }
        Recorder recorder;
        const ProgressScope scope(&recorder);
        // Without a stop, turning swaps the sides, so the width becomes the old height. The
        // rotation must have reported at least once.
        const auto turned = picture.rotatedClockwise();
        EXPECT_EQ(turned->width(), h);
        EXPECT_FALSE(recorder.calls.empty());
    }
}

TEST(Progress, ScopesNestAndRestoreTheOuterObserver)
{
    Recorder outer;
    Recorder inner;
    // Outside every scope there is no observer.
    EXPECT_FALSE(progress::watched());
    {
        const ProgressScope a(&outer);
        progress::step(1, 4);
        {
            const ProgressScope b(&inner);
            progress::step(2, 4);
            // A null scope hides the outer observers. report then returns true, since no one asks
            // to stop, and reaches neither recorder.
            const ProgressScope hidden(nullptr);
            EXPECT_FALSE(progress::watched());
            EXPECT_TRUE(progress::report(3, 4));
        }
        progress::step(4, 4);
    }
    EXPECT_FALSE(progress::watched());
    // outer sees done 1 and 4. inner sees only done 2. The report of 3 under the null scope
    // reached neither.
    ASSERT_EQ(outer.calls.size(), 2u);
    EXPECT_EQ(outer.calls[1].done, 4);
    ASSERT_EQ(inner.calls.size(), 1u);
    EXPECT_EQ(inner.calls[0].done, 2);
}

} // namespace
} // namespace ramkor
