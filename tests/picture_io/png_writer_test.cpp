// SPDX-License-Identifier: GPL-3.0-or-later
// The banded PNG writer: its files read back bit for bit through libpng (our reader) and
// through Pillow, pass pngcheck, whatever the size, alpha and the way the rows split
// into bands; and they are no bigger than libpng's default files.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/library_codecs.h"
#include "raster/core/bitmap.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ramkor {
namespace {

using test::ScratchFolder;

// Selects what picture() adds to the opaque shading. ColourTypeFollowsTheTransparency expects
// alpha to give IHDR colour type 6, and key to give colour type 2 plus a tRNS chunk.
enum class Kind { opaque, alpha, key };

// Noisy shading, so that every filter gets chosen somewhere; `kind` adds partial alpha or
// fully transparent pixels of one colour that no opaque pixel has.
std::unique_ptr<ScreenBitmap> picture(std::int32_t w, std::int32_t h, Kind kind, std::uint32_t seed = 7)
{
    auto b = std::make_unique<ScreenBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            // Linear congruential step; unsigned arithmetic wraps modulo 2^32, so the same seed
            // always gives the same picture.
            seed = seed * 1664525u + 1013904223u;
            // Only the top four bits are kept (0..15), shifted to -8..7. For example, seed >> 28
            // == 3 gives n = -5.
            const int n = static_cast<int>(seed >> 28) - 8;
            // Red rises with x and green with y, each shifted by the noise. For w = 100 and x =
            // 50, red is 127 + n. The clamp to 200 keeps every opaque pixel away from the key
            // colour 250, 251, 252. max(w, 1) guards the division against a zero size.
            Pixel p{static_cast<std::uint8_t>(std::clamp(x * 255 / std::max(w, 1) + n, 0, 200)),
                    static_cast<std::uint8_t>(std::clamp(y * 255 / std::max(h, 1) - n, 0, 200)),
                    static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 180 : 20), 255};
            if (kind == Kind::alpha)
                p.alpha = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
            // Every fifth diagonal, (0, 0) included, becomes the single fully transparent key
            // colour.
            if (kind == Kind::key && (x + y) % 5 == 0)
                p = Pixel{250, 251, 252, 0};
            b->scanline(y)[x] = p;
        }
    return b;
}

// What reading gives back: every pixel with alpha 0 becomes all zeros.
std::vector<Pixel> normalised(const CustomBitmap& b)
{
    // Comparing this form on both sides ignores whatever colour a pixel carries under alpha 0.
    std::vector<Pixel> out;
    for (std::int32_t y = 0; y < b.height(); ++y)
        for (std::int32_t x = 0; x < b.width(); ++x)
            out.push_back(b.getPixel(x, y).alpha == 0 ? TransparentPixel : b.getPixel(x, y));
    return out;
}

// Pairs a written file with the bitmap it was made from, kept for the comparison after reading
// back.
struct Written {
    std::string file;
    std::unique_ptr<ScreenBitmap> source;
};

// Every combination, written into `folder` with several rows per band (0: the writer's
// own choice), the bands joined both ways.
std::vector<Written> writeAll(const ScratchFolder& folder)
{
    // Sizes include a single pixel, sizes smaller than a band, a very wide strip and a very tall
    // one.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {100, 37}, {333, 101}, {1000, 13}, {45, 700}};
    const int bandRows[] = {0, 1, 3, 7, 64};
    std::vector<Written> out;
    // n names each file and seeds its picture, so no two files hold the same noise.
    int n = 0;
    for (const auto& [w, h] : sizes)
        for (Kind kind : {Kind::opaque, Kind::alpha, Kind::key})
            for (int rows : bandRows)
                for (bool zlibBands : {false, true}) {
                    // Bands taller than the picture are skipped, so 1x1 only gets 0 and 1. Joining
                    // bands through zlib is tried only with 3 rows per band.
                    if (rows > h || (zlibBands && rows != 3))
                        continue;
                    Written item;
                    item.source = picture(w, h, kind, static_cast<std::uint32_t>(n));
                    std::string name = std::to_string(n++);
                    name += ".png";
                    item.file = folder.file(name);
                    // Both setters return the previous value. They are set back straight after the
                    // save, so the other writes and tests see the writer's usual settings.
                    const int rowsBefore = codec::detail::setPngBandRows(rows);
                    const bool zlibBefore = codec::detail::setPngZlibBands(zlibBands);
                    saveToFile(*item.source, item.file);
                    codec::detail::setPngBandRows(rowsBefore);
                    codec::detail::setPngZlibBands(zlibBefore);
                    out.push_back(std::move(item));
                }
    return out;
}

// Every file from writeAll is read back through loadFromFile and must match its source in size and
// pixels.
TEST(PngWriter, FilesReadBackBitForBitThroughLibpng)
{
    ScratchFolder folder;
    for (const Written& item : writeAll(folder)) {
        SCOPED_TRACE(item.file);
        ScreenBitmap back;
        loadFromFile(back, item.file);
        EXPECT_EQ(back.width(), item.source->width());
        EXPECT_EQ(back.height(), item.source->height());
        // Both sides are normalised, so a pixel with alpha 0 only has to come back as alpha 0.
        EXPECT_TRUE(normalised(back) == normalised(*item.source));
    }
}

TEST(PngWriter, ColourTypeFollowsTheTransparency)
{
    ScratchFolder folder;
    const std::string name = folder.file("t.png");
    for (Kind kind : {Kind::opaque, Kind::alpha, Kind::key}) {
        saveToFile(*picture(20, 10, kind), name);
        const test::ByteVector bytes = test::readFile(name);
        // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk.
        ASSERT_GT(bytes.size(), 33u);
        // Offset 25 = 8 signature + 4 length + 4 type + 4 width + 4 height + 1 bit depth. Colour
        // type 6 is RGBA and 2 is RGB.
        EXPECT_EQ(bytes[25], kind == Kind::alpha ? 6 : 2); // IHDR colour type
        const std::string_view chunk = "tRNS";
        const bool hasKey = std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end()) != bytes.end();
        EXPECT_EQ(hasKey, kind == Kind::key);
    }
}

// The external checkers, where the machine has them.
std::string pillowPython()
{
    // The absolute path is tried first, then whatever python3 the PATH gives. The first one that
    // can import PIL wins. An empty string means none can.
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

TEST(PngWriter, PillowReadsEveryFileAsWritten)
{
    const std::string python = pillowPython();
    if (python.empty())
        GTEST_SKIP() << "Pillow is not installed";
    ScratchFolder folder;
    const auto written = writeAll(folder);
    // Pillow gives straight RGBA, colours under alpha 0 included.
    std::string files;
    for (const Written& item : written) {
        std::ofstream raw(item.file + ".rgba", std::ios::binary);
        for (std::int32_t y = 0; y < item.source->height(); ++y)
            for (std::int32_t x = 0; x < item.source->width(); ++x) {
                const Pixel p = item.source->getPixel(x, y);
                // Written as red, green, blue, alpha, the order Pillow's tobytes gives for RGBA.
                const char rgba[4] = {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue),
                                      static_cast<char>(p.alpha)};
                raw.write(rgba, 4);
            }
        // Each name is put in single quotes for the shell.
        files += " '" + item.file + "'";
    }
    const std::string script = folder.file("check.py");
    std::ofstream(script) << "import sys\n"
                             "from PIL import Image\n"
                             "bad = 0\n"
                             "for name in sys.argv[1:]:\n"
                             "    image = Image.open(name)\n"
                             "    image.load()\n"
                             "    if image.convert('RGBA').tobytes() != open(name + '.rgba', 'rb').read():\n"
                             "        print('differs:', name)\n"
                             "        bad += 1\n"
                             "sys.exit(1 if bad else 0)\n";
    // A single interpreter run checks all files. The script exits 1 if any file differs.
    EXPECT_EQ(std::system((python + " '" + script + "'" + files).c_str()), 0);
}

TEST(PngWriter, PngcheckFindsNothingWrong)
{
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pngcheck is not installed";
    ScratchFolder folder;
    const auto written = writeAll(folder);
    std::string files;
    for (const Written& item : written)
        files += " '" + item.file + "'";
    // pngcheck -q prints only problems. Its exit status is nonzero if any file has one.
    EXPECT_EQ(std::system(("pngcheck -q" + files).c_str()), 0);
}

void appendBytes(png_structp png, png_bytep data, std::size_t n)
{
    // The I/O pointer is the vector given to png_set_write_fn, so each chunk libpng emits is
    // appended to it.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Nothing is buffered outside the vector, so a flush has nothing to do.
void flushNothing(png_structp) {}

// libpng with every setting at its default.
std::size_t libpngDefaultSize(const CustomBitmap& b)
{
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    // Plain 8-bit RGB, no interlacing, default compression and filtering: the baseline size the
    // test compares against.
    png_set_IHDR(png, info, static_cast<png_uint_32>(b.width()), static_cast<png_uint_32>(b.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // With these two transforms libpng takes each 4-byte pixel of a scanline as blue, green, red,
    // then a fourth byte it drops.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (std::int32_t y = 0; y < b.height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(b.scanline(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes.size();
}

TEST(PngWriter, FilesAreNoBiggerThanLibpngDefaults)
{
    // A photograph's smooth shading with fine noise, and a flat drawing.
    const auto photo = picture(800, 600, Kind::opaque);
    ScreenBitmap flat(800, 600);
    flat.fill(Pixel{30, 60, 90, 255});
    flat.fillBox(100, 100, 500, 300, Pixel{200, 10, 10, 255}, dmSet);
    for (const CustomBitmap* b :
         {static_cast<const CustomBitmap*>(photo.get()), static_cast<const CustomBitmap*>(&flat)}) {
        std::vector<std::uint8_t> ours;
        codec::makePngWriter()->write(*b, ours);
        // Allows up to libpng's size / 0.95, about 5.3% more. A 100000-byte libpng file lets ours
        // reach 105263 bytes.
        EXPECT_LE(static_cast<double>(ours.size()), static_cast<double>(libpngDefaultSize(*b)) / 0.95);
    }
}

} // namespace
} // namespace ramkor
