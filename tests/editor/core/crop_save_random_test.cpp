// SPDX-License-Identifier: GPL-3.0-or-later
// Save cropped through the real file layer: random pictures, worked by random mouse drags,
// keys, turns and lock changes, then the part saved, read back and compared pixel for pixel
// with the same rectangle of the held picture.
#include "editor/files/picture_files.h"
#include "picture_io/picture_file.h"
#include "support/editor_test_support.h"

#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

// Gives each run its own folder under the system temp directory, named by the process id, and
// removes it with everything in it when the test ends. The error_code overload keeps a failed
// removal from throwing out of the destructor.
struct TempFolder {
    TempFolder()
    {
        path = fs::temp_directory_path() / ("ramkor_crop_save_" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Fills a w by h bitmap with random channel bytes. When the picture is not opaque, alpha is drawn
// from 1 to 255, so no pixel is fully transparent. Partial alpha is still enough to keep the
// opaque-only formats out of the extension choice later on.
std::unique_ptr<ScreenBitmap> randomPicture(std::mt19937& rng, std::int32_t w, std::int32_t h, bool opaque)
{
    auto b = std::make_unique<ScreenBitmap>(w, h);
    std::uniform_int_distribution<int> byte(0, 255), alpha(1, 255);
    for (std::int32_t y = 0; y < h; ++y) {
        Pixel* row = b->scanline(y);
        for (std::int32_t x = 0; x < w; ++x)
            row[x] = Pixel{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                           static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(opaque ? 255 : alpha(rng))};
    }
    return b;
}

// One random step of a user working the frame, in control coordinates of the main editor.
void randomStep(std::mt19937& rng, CropEditorCore& core)
{
    // Coordinates reach 20 past each side of the main editor, so pointer steps can fall off the
    // control. The kinds are weighted: 0–2 are drags (30%), 3–6 are key runs (40%), 7 is a turn, 8
    // flips the lock and 9 sets a new ratio.
    std::uniform_int_distribution<int> kind(0, 9), x(-20, test::mainWidth + 20), y(-20, test::mainHeight + 20);
    switch (kind(rng)) {
    case 0:
    case 1:
    case 2: { // a drag from wherever the pointer lands: a new frame, an anchor or a move
        const int x0 = x(rng), y0 = y(rng);
        core.mouseMove(0, x0, y0);
        core.mouseDown(mbLeft, ssLeft, x0, y0);
        // Adds one to three moves with the left button held, between the press and the release.
        for (int i = std::uniform_int_distribution<int>(1, 3)(rng); i > 0; --i)
            core.mouseMove(ssLeft, x(rng), y(rng));
        core.mouseUp(mbLeft, 0, x(rng), y(rng));
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6: {
        // One of four frame keys is pressed 1 to 15 times in a row, with either no modifier, Shift
        // or Alt.
        const FrameKey key = static_cast<FrameKey>(std::uniform_int_distribution<int>(0, 3)(rng));
        const ShiftState shifts[] = {0, ssShift, ssAlt};
        const int repeats = std::uniform_int_distribution<int>(1, 15)(rng);
        const ShiftState shift = shifts[std::uniform_int_distribution<int>(0, 2)(rng)];
        for (int i = 0; i < repeats; ++i)
            core.keyDown(key, shift);
        break;
    }
    case 7:
        if (rng() % 2)
            core.rotateLeft();
        else
            core.rotateRight();
        break;
    case 8:
        core.setKeepAspectRatio(!core.keepAspectRatio());
        break;
    default: {
        const char* ratios[] = {"3:4", "16:9", "1:1", "4:3", "2:5"};
        core.setAspectRatio(ratios[rng() % 5]);
        break;
    }
    }
}

TEST(CropSave, SavedPartsHoldTheSourceRectangleExactly)
{
    TempFolder folder;
    // The fixed seed makes every run draw the same pictures and steps, so a failing round can be
    // replayed from the traced round number.
    std::mt19937 rng(20240611);
    int saved = 0, noPart = 0, lockedExact = 0;
    for (int round = 0; round < 120; ++round) {
        test::Editor e(test::mainWidth, test::mainHeight);
        // About two thirds of the pictures are opaque, because rng() % 3 is nonzero two times in
        // three.
        const bool opaque = rng() % 3 != 0;
        // Mostly pictures shrunk to fit, some enlarged ones and some thin ones.
        std::int32_t w = std::uniform_int_distribution<int>(1, 700)(rng);
        std::int32_t h = std::uniform_int_distribution<int>(1, 700)(rng);
        // Every seventh round gets a width of 1 to 12, and every eleventh a height of 1 to 3.
        // Rounds 0 and 77 get both.
        if (round % 7 == 0)
            w = std::uniform_int_distribution<int>(1, 12)(rng);
        if (round % 11 == 0)
            h = std::uniform_int_distribution<int>(1, 3)(rng);
        const auto picture = randomPicture(rng, w, h, opaque);
        e.core.setKeepAspectRatio(rng() % 2 == 0);
        e.core.setBitmap(*picture);
        const int steps = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < steps; ++i)
            randomStep(rng, e.core);

        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(w) + "x" + std::to_string(h));
        const CropPart part = e.core.cropPart();
        // An invalid part must carry this error text and make saveCropped throw. It is counted in
        // noPart and the round is skipped.
        if (!part.valid()) {
            // A frame without width or height, or one that a turn left off the display.
            EXPECT_STREQ(part.error, "The crop frame lies outside the picture");
            EXPECT_THROW(saveCropped(e.core, (folder.path / "none.png").string()), Error);
            ++noPart;
            continue;
        }
        const Rect r = part.rect;
        const CustomBitmap& held = e.core.bitmap();
        ASSERT_GE(r.left, 0);
        ASSERT_GE(r.top, 0);
        ASSERT_LE(r.right, held.width());
        ASSERT_LE(r.bottom, held.height());
        ASSERT_FALSE(r.isEmpty());
        const AspectPair ratio = e.core.ratio();
        // The lock is checked only when the held picture is at least as large as the ratio's
        // terms; 2:5, for example, needs a width of 2 and a height of 5. The check
        // cross-multiplies in 64 bits: a 300x400 frame at 3:4 passes because 300*4 == 400*3.
        if (e.core.keepAspectRatio() && held.width() >= ratio.horizontal && held.height() >= ratio.vertical) {
            ASSERT_EQ(std::int64_t{r.width()} * ratio.vertical, std::int64_t{r.height()} * ratio.horizontal);
            ++lockedExact;
        }

        std::vector<std::string> extensions{"png", "bmp"};
        // PCX and XPM are offered only for opaque pictures. XPM is further limited to parts of at
        // most 4000 pixels: 50x80 qualifies, but 64x64 (4096) does not.
        if (opaque) {
            extensions.push_back("pcx");
            if (std::int64_t{r.width()} * r.height() <= 4000)
                extensions.push_back("xpm");
        }
        const std::string extension = extensions[rng() % extensions.size()];
        const std::string file = (folder.path / ("part" + std::to_string(round) + "." + extension)).string();
        saveCropped(e.core, file);
        ScreenBitmap back;
        loadFromFile(back, file);
        ASSERT_EQ(back.width(), r.width()) << extension;
        ASSERT_EQ(back.height(), r.height()) << extension;
        // Each read-back pixel must equal the held pixel offset by the rectangle's left and top
        // corner.
        for (std::int32_t y = 0; y < r.height(); ++y)
            for (std::int32_t x = 0; x < r.width(); ++x)
                ASSERT_EQ(back.getPixel(x, y), held.getPixel(r.left + x, r.top + y))
                    << extension << " at " << x << ',' << y;
        ++saved;
    }
    // Both totals must be reached so that the random steps cannot leave most rounds without a
    // saved part or a lock check.
    EXPECT_GE(saved, 90);
    EXPECT_GE(lockedExact, 20);
    std::printf("saved %d parts, %d locked and exact, %d frames off the picture\n", saved, lockedExact, noPart);
}

// A .gif name has no writer, so the save must throw and must leave no file behind.
TEST(CropSave, RefusesAnExtensionNoWriterServes)
{
    TempFolder folder;
    test::Editor e(test::mainWidth, test::mainHeight);
    e.hold(40, 30);
    const fs::path file = folder.path / "part.gif";
    EXPECT_THROW(saveCropped(e.core, file.string()), Error);
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
} // namespace ramkor
