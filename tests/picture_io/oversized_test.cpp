// SPDX-License-Identifier: GPL-3.0-or-later
// Files whose headers declare far more picture than their data holds (made by
// data/oversized/make_oversized.py), read at full size: each ends with its own message
// and leaves no picture behind, in the decoding process and in this one alike.
#include "picture_io/decoding_process.h"
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include <filesystem>
#include <unistd.h>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

std::string oversized(const std::string& name)
{
    return (fs::path(RAMKOR_TEST_DATA) / "oversized" / name).string();
}

struct Refused {
    const char* file;
    const char* message;
};

constexpr Refused RefusedFiles[] = {
    {"jpeg_sof_46000.jpg", "Error while reading stream: Premature end of JPEG file"},
    {"jxl_header_30000.jxl", "Error while reading stream: Invalid JPEG XL data"},
    {"tiff_tile_4096x65296.tif", "Error while reading stream: TIFF image data is too short for the picture's size"},
    {"heic_grid_one_tile_30000.heic", "Error while reading stream: HEIF grid uses the same tile more than once"},
    {"heic_grid_32768x32640.heic", "Error while reading stream: HEIF grid uses the same tile more than once"},
    // libheif's own limit, in its own words rather than "Out of memory".
    {"heic_ispe_40000.heic",
     "Error while reading stream: Memory allocation error: Security limit exceeded: Image size 40000x128 exceeds "
     "the maximum image size 32768x32768"},
};

class OversizedFile : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { m_previous = decoding::setUseDecoder(GetParam()); }
    void TearDown() override { decoding::setUseDecoder(m_previous); }

  private:
    bool m_previous = true;
};

TEST_P(OversizedFile, IsRefusedWithItsMessageAndLeavesNoPicture)
{
    for (const Refused& r : RefusedFiles) {
        SCOPED_TRACE(r.file);
        ScreenBitmap picture(3, 2, Pixel{1, 2, 3, 255});
        EXPECT_EQ(test::errorOf([&] { loadFromFile(picture, oversized(r.file)); }), r.message);
        // Refused before a block of the declared size was taken, or that block given
        // back at once: never a picture of the declared size left behind.
        const bool untouched =
            picture.width() == 3 && picture.height() == 2 && picture.getPixel(2, 1) == (Pixel{1, 2, 3, 255});
        const bool freed = picture.width() == 0 && picture.height() == 0 && picture.pixels() == nullptr;
        EXPECT_TRUE(untouched || freed) << picture.width() << " x " << picture.height();
    }
}

// A real picture: a 16 x 16 frame on a transparent canvas of 16383 x 16383, composed as
// the animation decoder composes a first frame.
TEST_P(OversizedFile, AnimatedWebpCanvasHoldsItsFirstFrameAndNothingElse)
{
    ScreenBitmap picture;
    loadFromFile(picture, oversized("webp_canvas_16383.webp"));
    ASSERT_EQ(picture.width(), 16383);
    ASSERT_EQ(picture.height(), 16383);
    // The frame is the script's pattern: red = green = blue = (7x + 3y) mod 256, opaque.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 0}, std::pair{3, 9}, std::pair{15, 15}}) {
        const auto v = static_cast<std::uint8_t>((7 * x + 3 * y) % 256);
        EXPECT_EQ(picture.getPixel(x, y), (Pixel{v, v, v, 255})) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{16, 0}, std::pair{0, 16}, std::pair{16382, 16382}, std::pair{8000, 3}})
        EXPECT_EQ(picture.getPixel(x, y), TransparentPixel) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Reading, OversizedFile, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& test) {
                             return std::string(test.param ? "InDecoder" : "InThisProcess");
                         });

// A picture in one strip is read in one pass (libtiff's RGBA interface straight into the
// block, or the own path a row at a time); the same picture in strips of 16 rows is read
// band by band. Both give the same pixels, into either row order.
TEST(OneStripTiff, GivesThePixelsOfTheSamePictureInStrips)
{
    for (const char* name : {"tiff_g4_pattern", "tiff_grey_large_strip"})
        for (const bool bottomUp : {true, false}) {
            SCOPED_TRACE(std::string(name) + (bottomUp ? " bottom-up" : " top-down"));
            std::unique_ptr<DefaultBitmap> whole, banded;
            whole = bottomUp ? std::make_unique<ScreenBitmap>() : std::make_unique<DefaultBitmap>();
            banded = bottomUp ? std::make_unique<ScreenBitmap>() : std::make_unique<DefaultBitmap>();
            loadFromFile(*whole, oversized(std::string(name) + "_one_strip.tif"));
            loadFromFile(*banded, oversized(std::string(name) + "_strips.tif"));
            ASSERT_GT(whole->width(), 0);
            ASSERT_EQ(whole->width(), banded->width());
            ASSERT_EQ(whole->height(), banded->height());
            EXPECT_TRUE(test::pixelsOf(*whole) == test::pixelsOf(*banded));
            // Not one colour: the rows differ, so a row put in the wrong place shows.
            EXPECT_NE(whole->getPixel(0, 0), whole->getPixel(0, whole->height() - 1));
        }
}

// 46000 x 46000 white in one G4 strip: a real picture of 8.5 GB, read in one pass. Too
// large for most test machines, so it is opened only where the memory is there.
TEST(OversizedFileWhole, OneStripG4TiffOpensWhereItFits)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const double machine = static_cast<double>(pages) * static_cast<double>(pageSize);
    if (std::getenv("RAMKOR_TEST_LARGE") == nullptr || machine < 16e9)
        GTEST_SKIP() << "a 46000 x 46000 picture needs 8.5 GB; set RAMKOR_TEST_LARGE=1 on a machine with 16 GB";
    ScreenBitmap picture;
    loadFromFile(picture, oversized("tiff_g4_46000.tif"));
    ASSERT_EQ(picture.width(), 46000);
    ASSERT_EQ(picture.height(), 46000);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{45999, 0}, std::pair{23000, 23000}, std::pair{0, 45999}})
        EXPECT_EQ(picture.getPixel(x, y), (Pixel{255, 255, 255, 255}));
}

} // namespace
} // namespace ramkor
