// SPDX-License-Identifier: GPL-3.0-or-later
// WebP, TIFF, HEIF, AVIF and JPEG XL: files made by the formats' own tools read with the
// pixels those tools decode; WebP and TIFF written by the program read back (and in
// Pillow, where it is installed) with the same pixels; broken and hostile files fail
// cleanly.
#include "picture_io/picture_file.h"
#include "support/exif_fixture.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/modern_codecs.h"
#include "picture_io/exif.h"
#include "picture_io/picture_formats.h"
#include "raster/core/metadata.h"
#include "raster/core/progress.h"

#include <gmock/gmock.h>
#include <initializer_list>
#include <libheif/heif.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ramkor {
namespace {

using test::ByteVector;
using test::errorOf;
using test::ScratchFolder;

// Joins the build-supplied RAMKOR_TEST_DATA folder with the modern subfolder, so each case names
// only the file, e.g. "heic-rgb.heic" becomes <data>/modern/heic-rgb.heic.
std::string dataFile(const std::string& name)
{
    return std::string(RAMKOR_TEST_DATA) + "/modern/" + name;
}

// Every pixel of a against b, each channel within tolerance; alpha 0 is compared as the
// loader normalises it.
void expectSamePixels(const CustomBitmap& a, const CustomBitmap& b, int tolerance, const std::string& what)
{
    // Sizes are checked with ASSERT so that a mismatch returns before getPixel is asked for
    // coordinates the second bitmap may not have.
    ASSERT_EQ(a.width(), b.width()) << what;
    ASSERT_EQ(a.height(), b.height()) << what;
    // Only the first five differing pixels get a message of their own; later ones only raise the
    // count, so one bad picture does not flood the log.
    int reported = 0;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x) {
            const Pixel p = a.getPixel(x, y);
            const Pixel q = b.getPixel(x, y);
            const auto near = [&](int u, int v) { return std::abs(u - v) <= tolerance; };
            // Alpha must match exactly while each colour channel may differ by up to tolerance;
            // with tolerance 0 this is a full equality check.
            const bool same =
                p.alpha == q.alpha && near(p.red, q.red) && near(p.green, q.green) && near(p.blue, q.blue);
            if (!same && reported++ < 5)
                ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << int(p.red) << "," << int(p.green) << ","
                              << int(p.blue) << "," << int(p.alpha) << " against " << int(q.red) << "," << int(q.green)
                              << "," << int(q.blue) << "," << int(q.alpha);
        }
}

// One case of the tool test: a sample file, the reference picture decoded from it, and the largest
// per-channel difference allowed.
struct ToolFile {
    const char* file;
    const char* decoded; // the picture the format's own tool decodes it to
    int tolerance;
};

TEST(ModernFormats, FilesOfThePublicToolsReadAsTheToolsDecodeThem)
{
    // Lossless cases point at the shared source pictures, so the file must decode to exactly what
    // it was made from; lossy ones point at the tool's own .decoded.png.
    const ToolFile cases[] = {
        {"webp-lossy.webp", "webp-lossy.decoded.png", 0},
        {"webp-lossy-alpha.webp", "webp-lossy-alpha.decoded.png", 0},
        {"webp-lossless-alpha.webp", "source-rgba.png", 0},
        // The first frame of an animation, on its canvas.
        {"webp-animated.webp", "source-rgba.png", 0},
        {"tiff-rgb-none.tif", "source-rgb.png", 0},
        {"tiff-rgba-lzw.tif", "source-rgba.png", 0},
        {"tiff-grey-deflate.tif", "source-grey.png", 0},
        // ImageMagick rounds the 16-bit palette to 8 bits; the program keeps the high byte.
        {"tiff-palette-packbits.tif", "tiff-palette-packbits.decoded.png", 1},
        {"tiff-rgba16-deflate.tif", "source-rgba.png", 0},
        {"tiff-grey16-none.tif", "source-grey.png", 0},
        {"tiff-rgb-tiled-lzw.tif", "source-rgb.png", 0},
        {"tiff-rgb-separate-deflate.tif", "source-rgb.png", 0},
        {"tiff-bilevel-g4.tif", "tiff-bilevel-g4.decoded.png", 0},
        // Premultiplied in the file: half-transparent colours come back within rounding.
        {"tiff-rgba-associated.tif", "source-rgba.png", 2},
        {"tiff-two-pages.tif", "source-rgb.png", 0},
        {"heic-rgb.heic", "heic-rgb.decoded.png", 0},
        {"heic-alpha.heic", "heic-alpha.decoded.png", 0},
        {"avif-alpha.avif", "avif-alpha.decoded.png", 0},
        {"jxl-lossless-alpha.jxl", "source-rgba.png", 0},
        {"jxl-lossy.jxl", "jxl-lossy.decoded.png", 1},
    };
    for (const ToolFile& c : cases) {
        // Puts the file name on every failure inside this iteration, including those raised by
        // expectSamePixels.
        SCOPED_TRACE(c.file);
        ScreenBitmap ours, expected;
        // Only the program's reader is wrapped in ASSERT_NO_THROW; a throw from the reference PNG
        // surfaces as an uncaught exception in the test.
        ASSERT_NO_THROW(loadFromFile(ours, dataFile(c.file)));
        loadFromFile(expected, dataFile(c.decoded));
        expectSamePixels(ours, expected, c.tolerance, c.file);
    }
}

TEST(ModernFormats, RecognisedByContentUnderAnyOtherExtension)
{
    ScratchFolder folder;
    // Each file is copied under its own name plus .dat, so the extension gives no hint and the
    // reader must be chosen from the bytes; the result must equal the same file read under its
    // true name.
    for (const char* name : {"webp-lossless-alpha.webp", "tiff-rgb-tiled-lzw.tif", "heic-rgb.heic", "avif-alpha.avif",
                             "jxl-lossless-alpha.jxl"}) {
        SCOPED_TRACE(name);
        const std::string renamed = folder.file(std::string(name) + ".dat");
        test::writeFile(renamed, test::readFile(dataFile(name)));
        ScreenBitmap byContent, byName;
        ASSERT_NO_THROW(loadFromFile(byContent, renamed));
        loadFromFile(byName, dataFile(name));
        expectSamePixels(byContent, byName, 0, name);
    }
    // Upper case and the long TIFF extension select the same reader.
    test::writeFile(folder.file("a.TIFF"), test::readFile(dataFile("tiff-rgba-lzw.tif")));
    ScreenBitmap b;
    EXPECT_NO_THROW(loadFromFile(b, folder.file("a.TIFF")));
    // Checking the width shows the picture really loaded, not merely that the call did not throw.
    EXPECT_EQ(b.width(), 24);
}

// A picture with every kind of pixel the writers must keep apart.
std::unique_ptr<ScreenBitmap> testPicture(bool withAlpha)
{
    // 37 x 21 keeps every channel formula inside 0..255 without wrapping: red reaches 36 * 7 =
    // 252, green 20 * 12 = 240, and blue falls no lower than 200 - 108 - 20 = 72.
    auto b = std::make_unique<ScreenBitmap>(37, 21);
    for (std::int32_t y = 0; y < b->height(); ++y)
        for (std::int32_t x = 0; x < b->width(); ++x) {
            Pixel p = makePixel(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 12),
                                static_cast<std::uint8_t>(200 - x * 3 - y));
            // Columns 0 to 4 are fully transparent and take precedence over the row rule; rows 15
            // to 20 in the other columns get alpha 20 + 6x, from 50 at x = 5 to 236 at x = 36, so
            // no partial value is 0 or 255.
            if (withAlpha && x < 5)
                p = TransparentPixel;
            else if (withAlpha && y >= 15)
                p.alpha = static_cast<std::uint8_t>(20 + x * 6);
            b->setPixel(x, y, p);
        }
    return b;
}

TEST(ModernFormats, SavedWebpAndTiffReadBack)
{
    ScratchFolder folder;
    for (const bool alpha : {false, true}) {
        const auto picture = testPicture(alpha);
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const std::string tiff = folder.file(alpha ? "a.tiff" : "o.tif");
        const std::string webp = folder.file(alpha ? "a.webp" : "o.webp");
        // The extension alone picks the writer; the opaque case also uses the short .tif form.
        saveToFile(*picture, tiff);
        saveToFile(*picture, webp);

        ScreenBitmap fromTiff;
        loadFromFile(fromTiff, tiff);
        // TIFF is lossless, so the read-back must match exactly, alpha included.
        expectSamePixels(fromTiff, *picture, 0, "TIFF");

        ScreenBitmap fromWebp;
        loadFromFile(fromWebp, webp);
        ASSERT_EQ(fromWebp.width(), picture->width());
        ASSERT_EQ(fromWebp.height(), picture->height());
        int worst = 0;
        for (std::int32_t y = 0; y < picture->height(); ++y)
            for (std::int32_t x = 0; x < picture->width(); ++x) {
                const Pixel p = fromWebp.getPixel(x, y);
                const Pixel q = picture->getPixel(x, y);
                ASSERT_EQ(p.alpha, q.alpha) << x << ", " << y; // WebP keeps alpha losslessly
                // Colour error is measured only on opaque pixels; where alpha is below 255 the
                // lossy colour is not held to the bound.
                if (q.alpha == 255)
                    worst = std::max(
                        {worst, std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
            }
        EXPECT_LE(worst, 24) << "lossy at quality 90";

        // Only a picture with transparency is written with an alpha channel.
        const ByteVector bytes = test::readFile(webp);
        // A WebP file starts with a 12-byte RIFF header: "RIFF", a four-byte size, then "WEBP".
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WEBP");
        // std::end("ALPH") - 1 drops the literal's terminating NUL, so only the four chunk-name
        // bytes are searched for.
        const bool hasAlphaChunk =
            std::search(bytes.begin(), bytes.end(), std::begin("ALPH"), std::end("ALPH") - 1) != bytes.end();
        EXPECT_EQ(hasAlphaChunk, alpha);
    }
}

// Pillow, where it is installed, reads what the writers made: TIFF with the same pixels,
// WebP with the same alpha.
TEST(ModernFormats, PillowReadsWhatTheWritersMake)
{
    // Prefers the interpreter at the fixed system path and otherwise leaves python3 to the shell's
    // PATH search.
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // A failing import makes std::system return non-zero, which skips the test rather than failing
    // it.
    if (std::system((std::string(python) + " -c 'import PIL' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    ScratchFolder folder;
    const auto picture = testPicture(true);
    for (const char* name : {"p.tif", "p.webp"}) {
        SCOPED_TRACE(name);
        const std::string file = folder.file(name);
        // Pillow dumps the decoded picture here as raw RGBA, four bytes per pixel, row after row.
        const std::string raw = folder.file(std::string(name) + ".rgba");
        saveToFile(*picture, file);
        const std::string command =
            std::string(python) +
            " -c 'import sys; from PIL import Image; "
            "open(sys.argv[2], \"wb\").write(Image.open(sys.argv[1]).convert(\"RGBA\").tobytes())' " +
            file + " " + raw;
        ASSERT_EQ(std::system(command.c_str()), 0);
        const ByteVector rgba = test::readFile(raw);
        // 37 x 21 pixels of 4 bytes each make 3108 bytes; any other size means Pillow saw a
        // different picture size.
        ASSERT_EQ(rgba.size(), std::size_t(picture->width()) * picture->height() * 4);
        const bool lossy = std::string(name).ends_with(".webp");
        for (std::int32_t y = 0; y < picture->height(); ++y)
            for (std::int32_t x = 0; x < picture->width(); ++x) {
                // Row-major offset into the dump: pixel (x, y) starts at (y * width + x) * 4, e.g.
                // (1, 1) at (37 + 1) * 4 = 152.
                const std::uint8_t* p = rgba.data() + (std::size_t(y) * picture->width() + x) * 4;
                const Pixel q = picture->getPixel(x, y);
                // Alpha must match in both formats; the whole pixel is compared only for TIFF,
                // since WebP colour is lossy.
                ASSERT_EQ(p[3], q.alpha) << x << ", " << y;
                if (!lossy) {
                    ASSERT_EQ(makePixel(p[0], p[1], p[2], p[3]), q) << x << ", " << y;
                }
            }
    }
}

TEST(ModernFormats, SavingHeicAvifOrJxlIsRefusedAndWritesNothing)
{
    ScratchFolder folder;
    const auto picture = testPicture(false);
    for (const char* ext : {"heic", "heif", "avif", "jxl"}) {
        const std::string name = folder.file(std::string("p.") + ext);
        // The refusal's message must name the extension exactly as given, e.g. ending in ".avif".
        EXPECT_EQ(errorOf([&] { saveToFile(*picture, name); }),
                  std::string("No picture format writes files with the extension \".") + ext + "\"");
    }
    // The folder is still empty after all four attempts, so no file was created or left behind
    // before the refusal.
    EXPECT_TRUE(folder.names().empty());
}

// ---- progress ----

// Counts reports; asks to stop at the report number stopAt (never when 0).
class Counter : public ProgressObserver {
  public:
    // stopAt counts reports from 1; the default 0 is never reached by calls, so such an observer
    // never asks to stop.
    explicit Counter(int stopAt = 0) : m_stopAt(stopAt) {}
    bool progress(std::int64_t done, std::int64_t total) noexcept override
    {
        ++calls;
        // A report is sane when done is not negative and, unless total is 0, not past total; one
        // bad report keeps sane false from then on.
        sane = sane && done >= 0 && (total == 0 || done <= total);
        // Only the stopAt-th call returns false, asking the work to stop; later calls return true
        // again.
        return calls != m_stopAt;
    }
    int calls = 0;
    bool sane = true;

  private:
    int m_stopAt;
};

// Noise, so that the files are large enough to come in several pieces.
std::unique_ptr<ScreenBitmap> noisePicture()
{
    // 900 x 700 pixels of noise compress poorly, so each file is large enough to be read and
    // written in several reported pieces.
    auto b = std::make_unique<ScreenBitmap>(900, 700);
    std::uint32_t seed = 7;
    for (std::int32_t y = 0; y < b->height(); ++y)
        for (std::int32_t x = 0; x < b->width(); ++x) {
            // A linear congruential step modulo 2^32 from seed 7, so the noise is the same on
            // every run; the OR sets the top byte of each word before pixelFromWord turns it into
            // a pixel.
            seed = seed * 1664525u + 1013904223u;
            b->scanline(y)[x] = pixelFromWord(seed | 0xFF000000u);
        }
    return b;
}

TEST(ModernFormats, ReadingAndWritingReportProgressAndStopWhenAsked)
{
    ScratchFolder folder;
    const auto picture = noisePicture();
    for (const char* ext : {"webp", "tif"}) {
        SCOPED_TRACE(ext);
        const std::string name = folder.file(std::string("p.") + ext);
        {
            Counter counter;
            const ProgressScope scope(&counter);
            saveToFile(*picture, name);
            // At least two reports show progress comes during the work, not just once at the end.
            EXPECT_GE(counter.calls, 2);
            EXPECT_TRUE(counter.sane);
        }
        // This read is made outside any scope in this block and serves as the reference, so being
        // watched must not change the pixels.
        ScreenBitmap plain;
        loadFromFile(plain, name);
        Counter counter;
        ScreenBitmap watched;
        {
            const ProgressScope scope(&counter);
            loadFromFile(watched, name);
        }
        expectSamePixels(watched, plain, 0, "read while watched");
        EXPECT_GE(counter.calls, 2);
        EXPECT_TRUE(counter.sane);

        // Stops at the second report, after the work has begun, and the read must then throw
        // Cancelled.
        Counter stopReading(2);
        const ProgressScope scope(&stopReading);
        ScreenBitmap target;
        EXPECT_THROW(loadFromFile(target, name), Cancelled);
        // The bytes are taken before the cancelled save, so the test can show that a stopped write
        // leaves the old file unchanged byte for byte.
        const test::ByteVector before = test::readFile(name);
        Counter stopWriting(2);
        const ProgressScope inner(&stopWriting);
        EXPECT_THROW(saveToFile(*picture, name), Cancelled);
        EXPECT_EQ(test::readFile(name), before);
    }
    // Exactly p.webp and p.tif remain; any other name would be left over from a cancelled write.
    EXPECT_EQ(folder.names().size(), 2u); // no temporary file is left
}

// ---- metadata ----

std::unique_ptr<ScreenBitmap> copyOf(const CustomBitmap& b)
{
    // A new ScreenBitmap filled from b, so that applyOrientation turns it and not the bitmap it
    // came from.
    auto c = std::make_unique<ScreenBitmap>();
    c->assignBitmap(b);
    return c;
}

TEST(ModernFormats, WebpAndTiffCarryTheColourProfileAndWebpTheExif)
{
    ScratchFolder folder;
    auto picture = testPicture(false);
    const test::ByteVector icc = test::iccProfile();
    auto metadata = std::make_shared<PictureMetadata>();
    // Orientation 1 in this EXIF block means no turn, so the read-back keeps its size and only the
    // metadata is compared.
    metadata->exif = test::cameraExif(1, picture->width(), picture->height());
    metadata->icc = icc;
    picture->setMetadata(metadata);
    for (const char* name : {"m.webp", "m.tif"}) {
        SCOPED_TRACE(name);
        saveToFile(*picture, folder.file(name));
        ScreenBitmap back;
        loadFromFile(back, folder.file(name));
        // ASSERT, because the checks below dereference the metadata pointer.
        ASSERT_NE(back.metadata(), nullptr);
        EXPECT_EQ(back.metadata()->icc, icc);
        // Only WebP is checked for EXIF; for TIFF the test asks for the colour profile alone.
        if (std::string(name).ends_with(".webp")) {
            EXPECT_FALSE(back.metadata()->exif.empty());
            EXPECT_EQ(codec::exifOrientation(back.metadata()->exif), 1);
        }
    }
}

// A WebP whose EXIF says the picture is stored turned opens upright.
TEST(ModernFormats, WebpExifOrientationTurnsThePictureUpright)
{
    ScratchFolder folder;
    auto picture = testPicture(false);
    auto metadata = std::make_shared<PictureMetadata>();
    metadata->exif = test::cameraExif(1, picture->width(), picture->height());
    picture->setMetadata(metadata);
    saveToFile(*picture, folder.file("upright.webp"));
    ScreenBitmap stored;
    loadFromFile(stored, folder.file("upright.webp"));
    // The orientation entry as written (tag 0x0112, SHORT, one value of 1), now 6.
    test::ByteVector bytes = test::readFile(folder.file("upright.webp"));
    // The pattern matches only if the EXIF inside the WebP is little-endian; the ASSERT below
    // requires that it be found.
    const std::uint8_t entry[] = {0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(entry), std::end(entry));
    ASSERT_NE(at, bytes.end());
    // at[8] is the low byte of the value field, so the entry now reads 6 while the file length and
    // every offset stay the same.
    at[8] = 6;
    test::writeFile(folder.file("turned.webp"), bytes);
    ScreenBitmap turned;
    loadFromFile(turned, folder.file("turned.webp"));
    // The expected result is the stored picture turned by the same value 6, which swaps width and
    // height, hence the width check against the original height.
    auto expected = copyOf(stored);
    applyOrientation(*expected, 6);
    expectSamePixels(turned, *expected, 0, "orientation 6");
    EXPECT_EQ(turned.width(), picture->height());
}

// TIFF states the orientation in a tag of its own; the stored rows are turned upright.
TEST(ModernFormats, TiffOrientationTagTurnsThePictureUpright)
{
    ScratchFolder folder;
    const auto picture = testPicture(false);
    // Top-left leaves the rows as they are, bottom-right is a half turn, and right-top and
    // left-bottom are the quarter turns that swap width and height.
    for (const std::uint16_t orientation : std::initializer_list<std::uint16_t>{
             ORIENTATION_TOPLEFT, ORIENTATION_BOTRIGHT, ORIENTATION_RIGHTTOP, ORIENTATION_LEFTBOT}) {
        SCOPED_TRACE(orientation);
        const std::string name = folder.file("o" + std::to_string(orientation) + ".tif");
        // Written directly with libtiff so that the orientation tag can be set to each value under
        // test; nothing else differs between the four files.
        TIFF* tif = TIFFOpen(name.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture->width());
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture->height());
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
        std::vector<std::uint8_t> row(std::size_t(picture->width()) * 3);
        for (std::int32_t y = 0; y < picture->height(); ++y) {
            for (std::int32_t x = 0; x < picture->width(); ++x) {
                const Pixel p = picture->getPixel(x, y);
                row[3 * x] = p.red;
                row[3 * x + 1] = p.green;
                row[3 * x + 2] = p.blue;
            }
            // Rows go out in stored order, top of the picture first; the reader is expected to
            // turn them.
            TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        TIFFClose(tif);
        ScreenBitmap read;
        loadFromFile(read, name);
        auto expected = copyOf(*picture);
        applyOrientation(*expected, orientation);
        expectSamePixels(read, *expected, 0, "orientation " + std::to_string(orientation));
    }
}

// libheif turns a HEIF picture as its own transforms say; an EXIF orientation that repeats
// them must not turn it a second time.
// x265, behind libheif's encoder, keeps a block of its own until the process ends; the
// leak checker is not to count it against the test.
struct LibraryLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    // Leak detection stays off while the guard lives, so allocations made meanwhile by libheif and
    // its encoder are not reported; the destructor turns it back on.
    LibraryLeaksIgnored()
    {
        __lsan_disable();
    }
    ~LibraryLeaksIgnored()
    {
        __lsan_enable();
    }
#else
    // Outside AddressSanitizer builds the guard does nothing, so callers need no #if of their own.
    LibraryLeaksIgnored() {}
    ~LibraryLeaksIgnored() {}
#endif
};

// A 32 x 16 HEIC, dark on the left and bright on the right (which way it is turned shows
// plainly), stored with libheif's transform for a quarter turn to the right and an EXIF
// block saying the same. False when libheif has no HEVC encoder here.
bool writeTurnedHeic(const std::string& name, int width, int height)
{
    // Declared first, so leak checking is off before the first libheif call and comes back only
    // after every release below.
    const LibraryLeaksIgnored ignored;
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // A libheif without an HEVC encoder fails here; the context is freed and false tells the
    // caller to skip.
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        return false;
    }
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    // stride is the byte length of one plane row and may exceed 3 * width, so pixels are addressed
    // as y * stride + 3 * x.
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = plane + y * stride + 3 * x;
            // At width 32, columns 0 to 15 get grey 20 and 16 to 31 grey 230; the wide gap keeps
            // the halves apart through lossy coding.
            p[0] = p[1] = p[2] = x < width / 2 ? 20 : 230;
        }
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The turn is stored as libheif's transform, while the EXIF block added below states
    // orientation 6 for the same quarter turn.
    options->image_orientation = heif_orientation_rotate_90_cw;
    heif_image_handle* handle = nullptr;
    // ok chains the steps: once one fails, the later libheif calls are skipped.
    bool ok = heif_context_encode_image(ctx, image, encoder, options, &handle).code == heif_error_Ok;
    const test::ByteVector exif = test::cameraExif(6, width, height);
    ok = ok &&
         heif_context_add_exif_metadata(ctx, handle, exif.data(), static_cast<int>(exif.size())).code == heif_error_Ok;
    ok = ok && heif_context_write_to_file(ctx, name.c_str()).code == heif_error_Ok;
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(ctx);
    // A failure after an encoder was found is reported here while true is still returned, so the
    // test goes on to read the file.
    EXPECT_TRUE(ok);
    return true;
}

TEST(ModernFormats, HeifTransformsAreAppliedOnce)
{
    // A 32 x 16 picture turned once must come back 16 x 32; turned a second time it would be 32 x
    // 16 again.
    constexpr int Width = 32, Height = 16;
    ScratchFolder folder;
    const std::string name = folder.file("turned.heic");
    if (!writeTurnedHeic(name, Width, Height))
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    ScreenBitmap read;
    loadFromFile(read, name);
    // Turned a quarter to the right once: the dark half is on top.
    ASSERT_EQ(read.width(), Height);
    ASSERT_EQ(read.height(), Width);
    // (8, 2) near the top must be the dark half and (8, 29) near the bottom the bright one; the
    // bounds 60 and 200 leave room for lossy coding.
    EXPECT_LT(read.getPixel(Height / 2, 2).red, 60);
    EXPECT_GT(read.getPixel(Height / 2, Width - 3).red, 200);
    ASSERT_NE(read.metadata(), nullptr);
    // The EXIF block is still passed on in the metadata.
    EXPECT_FALSE(read.metadata()->exif.empty());
}

// ---- hostile files ----

// A little-endian TIFF with one 8-bit grey strip of stripBytes bytes declaring the size.
ByteVector tiffDeclaring(std::uint32_t width, std::uint32_t height, std::uint16_t compression, std::uint32_t stripBytes)
{
    // "II" marks little-endian byte order, 42 is the TIFF magic number, and the last four bytes
    // place the first directory at offset 8, right after the header.
    ByteVector out{'I', 'I', 42, 0, 8, 0, 0, 0};
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    // An 8-byte header, a 2-byte entry count, nine 12-byte entries and a 4-byte next-directory
    // offset make 122, where the strip data begins.
    const std::uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    // Standard TIFF tags for width, height, bits per sample, compression, photometric, strip
    // offset, samples per pixel, rows per strip and strip byte count; type 4 is a 32-bit LONG and
    // 3 a 16-bit SHORT.
    const Entry entries[] = {{256, 4, width},  {257, 4, height}, {258, 3, 8},      {259, 3, compression}, {262, 3, 1},
                             {273, 4, dataAt}, {277, 3, 1},      {278, 4, height}, {279, 4, stripBytes}};
    // Appends v low byte first, using only the given number of bytes.
    const auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le(std::size(entries), 2);
    for (const Entry& e : entries) {
        le(e.tag, 2);
        le(e.type, 2);
        // Each count is 1, so every value fits inline in the entry's four-byte field and no
        // separate data area is needed.
        le(1, 4);
        le(e.value, 4);
    }
    // A zero next-directory offset makes this the only directory.
    le(0, 4);
    // The strip itself, stripBytes filler bytes; at 16 bytes it is far too small for the size the
    // tags declare.
    out.resize(out.size() + stripBytes, 0x78);
    return out;
}

// A WebP that is nothing but an animation's canvas of the given size.
ByteVector webpCanvas(std::uint32_t width, std::uint32_t height)
{
    // RIFF header whose size is patched below, the WEBP form type, then a VP8X chunk of 10 payload
    // bytes: flag byte 0x02 and three reserved bytes.
    ByteVector out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0, 0, 0};
    // Canvas width and height are stored minus one in three little-endian bytes each, so 60000 is
    // written as 59999.
    for (const std::uint32_t v : {width - 1, height - 1})
        for (int i = 0; i < 3; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    // The RIFF size counts everything after its own eight bytes: 30 bytes in all gives 22.
    const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return out;
}

TEST(ModernFormats, DecompressionBombsAreRefusedBeforeTheMemoryIsTaken)
{
    ScratchFolder folder;
    struct Case {
        const char* name;
        ByteVector bytes;
        const char* message;
    };
    // 100000 squared is 10^10 pixels and must hit the size limit; the 30000 cases are stopped by
    // their data length instead, raw (compression 1) as well as deflate (compression 8).
    const Case cases[] = {
        {"huge.tif", tiffDeclaring(100000, 100000, 8, 16), "Error while reading stream: Image too big"},
        // Legal in size, but 16 bytes of deflate cannot hold 900 million pixels.
        {"big.tif", tiffDeclaring(30000, 30000, 8, 16),
         "Error while reading stream: TIFF image data is too short for the picture's size"},
        {"big-raw.tif", tiffDeclaring(30000, 30000, 1, 16),
         "Error while reading stream: TIFF image data is too short for the picture's size"},
        {"huge.webp", webpCanvas(60000, 60000), "Error while reading stream: Image too big"},
    };
    for (const Case& c : cases) {
        test::writeFile(folder.file(c.name), c.bytes);
        ScreenBitmap b;
        EXPECT_EQ(errorOf([&] { loadFromFile(b, folder.file(c.name)); }), c.message) << c.name;
        // A pixel count of 0 shows the target was left empty rather than sized for the declared
        // picture.
        EXPECT_EQ(b.pixelCount(), 0) << c.name;
    }
}

// A cut file either fails with a message or, when only trailing tags were lost, gives the
// whole picture; never a crash and never a partial picture without a word.
TEST(ModernFormats, EveryTruncatedFileFailsOrGivesTheWholePicture)
{
    // Each file is paired with a reader factory, so the bytes go straight to the codec with no
    // choice by name or content.
    const struct {
        const char* file;
        std::unique_ptr<codec::ImageReader> (*reader)();
    } cases[] = {
        {"webp-lossy.webp", codec::makeWebpReader},
        {"webp-lossless-alpha.webp", codec::makeWebpReader},
        {"webp-lossy-alpha.webp", codec::makeWebpReader},
        {"webp-animated.webp", codec::makeWebpReader},
        {"tiff-rgba-lzw.tif", codec::makeTiffReader},
        {"tiff-rgb-tiled-lzw.tif", codec::makeTiffReader},
        {"tiff-palette-packbits.tif", codec::makeTiffReader},
        {"heic-alpha.heic", codec::makeHeifReader},
        {"avif-alpha.avif", codec::makeHeifReader},
        {"jxl-lossless-alpha.jxl", codec::makeJxlReader},
        {"jxl-lossy.jxl", codec::makeJxlReader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ByteVector whole = test::readFile(dataFile(c.file));
        // One reader object reads the whole file and then every prefix in turn.
        const auto reader = c.reader();
        ScreenBitmap full;
        // The full read and each prefix read use the same write mode, dmSet, so the comparison
        // does not depend on it.
        full.setPixelWriteMode(dmSet);
        reader->read(codec::Bytes(whole.data(), whole.size()), full);
        // Every strict prefix from 0 bytes up to one byte short is tried, so a 10 000-byte file
        // means 10 000 reads.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            ScreenBitmap b;
            b.setPixelWriteMode(dmSet);
            const codec::Bytes prefix(whole.data(), size);
            // "(no error)" is what errorOf gives when nothing was thrown; only then must the
            // prefix yield exactly the whole picture.
            if (errorOf([&] { reader->read(prefix, b); }) == "(no error)")
                expectSamePixels(b, full, 0, "a prefix of " + std::to_string(size) + " bytes");
        }
    }
}

} // namespace
} // namespace ramkor
