// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's own GIF reader and the giflib reader behind it.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/animated_gif.h"
#include "picture_io/codec/library_codecs.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ramkor {
namespace {

using codec::AnimatedGif;
using test::ByteVector;
using test::errorOf;
using test::GifFrame;

// Four three-byte colour entries; the tests below expect indices 0 to 3 to give Red, Green, Blue
// and White, in that order.
const ByteVector FourColors = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
const Pixel Red = makePixel(255, 0, 0);
const Pixel Green = makePixel(0, 255, 0);
const Pixel Blue = makePixel(0, 0, 255);
const Pixel White = makePixel(255, 255, 255);

// Reads `bytes` with one reader into a new, empty ScreenBitmap. The bitmap is returned on the heap
// so that each test can loop over both readers and keep the result.
std::unique_ptr<ScreenBitmap> readWith(codec::ImageReader& reader, const ByteVector& bytes)
{
    auto b = std::make_unique<ScreenBitmap>();
    reader.read(bytes, *b);
    return b;
}

// Both readers must agree on every file that both read.
struct Readers {
    // Each test makes its own pair, so neither reader carries state from an earlier test; within a
    // test the same two objects are reused for every read.
    std::unique_ptr<codec::ImageReader> own = codec::makeAnimatedGifReader();
    std::unique_ptr<codec::ImageReader> lib = codec::makeGifLibReader();
};

// The frame is 2 x 2 at left 1, top 2 on a 4 x 5 screen. Index 0 lands at (1, 2), so at 2 * 4 + 1
// in row-major order, and index 3 lands at (2, 3). All other screen pixels stay transparent.
TEST(GifReaders, FirstImageIsPlacedOnTheLogicalScreen)
{
    GifFrame f;
    f.left = 1;
    f.top = 2;
    f.width = 2;
    f.height = 2;
    f.indices = {0, 1, 2, 3};
    const ByteVector gif = test::makeGif(4, 5, FourColors, {f});
    Readers r;
    for (codec::ImageReader* reader : {r.own.get(), r.lib.get()}) {
        const auto b = readWith(*reader, gif);
        ASSERT_EQ(b->width(), 4);
        ASSERT_EQ(b->height(), 5);
        std::vector<Pixel> expected(20, TransparentPixel);
        expected[2 * 4 + 1] = Red;
        expected[2 * 4 + 2] = Green;
        expected[3 * 4 + 1] = Blue;
        expected[3 * 4 + 2] = White;
        EXPECT_EQ(test::pixelsOf(*b), expected);
    }
}

// Index 0 is the only index that is both opaque and inside the two-entry table, so only the first
// pixel is Red.
TEST(GifReaders, TransparentIndexAndIndicesBeyondTheTableStayTransparent)
{
    GifFrame f;
    f.width = 4;
    f.height = 1;
    f.transparentIndex = 1;
    f.indices = {0, 1, 2, 3};
    // Two colours only: indices 2 and 3 have none.
    const ByteVector gif = test::makeGif(4, 1, {255, 0, 0, 0, 255, 0}, {f});
    Readers r;
    for (codec::ImageReader* reader : {r.own.get(), r.lib.get()}) {
        const auto b = readWith(*reader, gif);
        EXPECT_EQ(test::pixelsOf(*b), (std::vector<Pixel>{Red, TransparentPixel, TransparentPixel, TransparentPixel}));
    }
}

// Row 8 is stored second and holds index 8 % 4 = 0, so a reader that ignored the interlacing would
// put Red into row 1 instead of Green.
TEST(GifReaders, InterlacedRowsLandInTheirPlaces)
{
    // Ten rows, each of the colour index (row mod 4); stored in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const std::int32_t order[] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    GifFrame f;
    f.width = 1;
    f.height = 10;
    f.interlaced = true;
    for (std::int32_t row : order)
        f.indices.push_back(static_cast<std::uint8_t>(row % 4));
    const ByteVector gif = test::makeGif(1, 10, FourColors, {f});
    const Pixel colors[] = {Red, Green, Blue, White};
    Readers r;
    for (codec::ImageReader* reader : {r.own.get(), r.lib.get()}) {
        const auto b = readWith(*reader, gif);
        for (std::int32_t y = 0; y < 10; ++y)
            EXPECT_EQ(b->getPixel(0, y), colors[y % 4]) << "row " << y;
    }
}

// The local table's second entry is (6, 5, 4), so index 1 gives that colour and index 0 gives (9,
// 8, 7). No pixel may take a colour from FourColors.
TEST(GifReaders, LocalColorTableReplacesTheGlobalOne)
{
    GifFrame f;
    f.width = 2;
    f.height = 1;
    f.localColors = {9, 8, 7, 6, 5, 4};
    f.indices = {1, 0};
    const ByteVector gif = test::makeGif(2, 1, FourColors, {f});
    Readers r;
    for (codec::ImageReader* reader : {r.own.get(), r.lib.get()}) {
        const auto b = readWith(*reader, gif);
        EXPECT_EQ(test::pixelsOf(*b), (std::vector<Pixel>{makePixel(6, 5, 4), makePixel(9, 8, 7)}));
    }
}

TEST(GifReaders, AFileWithoutAnImageIsItsTransparentScreen)
{
    // An empty frame list gives a 3 x 2 screen with no image data in it.
    const ByteVector gif = test::makeGif(3, 2, FourColors, {});
    Readers r;
    for (codec::ImageReader* reader : {r.own.get(), r.lib.get()}) {
        ScreenBitmap b(3, 2, Red);  // the same size: every pixel must still be written
        b.setPixelWriteMode(dmSet); // as a file read sets it
        reader->read(gif, b);
        EXPECT_EQ(test::pixelsOf(b), std::vector<Pixel>(6, TransparentPixel));
    }
}

// The second frame's index 1 would give Green. The first frame's Red shows that composeFirstFrame
// stops at frame one, while imageCount still finds both frames.
TEST(AnimatedGif, LaterFramesPlayNoPartButAreWalked)
{
    GifFrame first;
    first.width = 1;
    first.height = 1;
    first.indices = {0};
    GifFrame second = first;
    second.indices = {1};
    const ByteVector bytes = test::makeGif(1, 1, FourColors, {first, second});
    const AnimatedGif gif(bytes);
    EXPECT_EQ(gif.imageCount(), 2);
    ScreenBitmap b;
    gif.composeFirstFrame(b);
    EXPECT_EQ(b.getPixel(0, 0), Red);
}

// Each case expects the exact message, prefix included, from building the AnimatedGif or composing
// its first frame. Two bytes are too few for any header, and the other case has eight bytes with
// the wrong signature.
TEST(AnimatedGif, Messages)
{
    GifFrame f;
    f.width = 1;
    f.height = 1;
    f.indices = {0};
    const ByteVector good = test::makeGif(1, 1, FourColors, {f});
    ByteVector badBlock = good;
    badBlock.back() = 0x99; // where the trailer was
    const std::pair<ByteVector, std::string> cases[] = {
        {ByteVector{'G', 'I'}, "TAnimatedGif: invalid header"},
        {ByteVector{'P', 'N', 'G', '8', '9', 'a', 0, 0}, "TAnimatedGif: invalid header"},
        {badBlock, "TAnimatedGif: unexpected block type"},
    };
    // The lambda captures a plain reference: clang 14 cannot capture a structured binding.
    for (const auto& [bytesOfCase, message] : cases) {
        const ByteVector& bytes = bytesOfCase;
        ScreenBitmap b;
        EXPECT_EQ(errorOf([&] { AnimatedGif(bytes).composeFirstFrame(b); }), message);
    }
}

// All 16 pixels hold index 2, which is Blue. After the cut, the first pixel is still decoded,
// while (3, 3), whose data is gone, is left transparent and no error is raised.
TEST(AnimatedGif, DecodingStopsAtTheEndOfTheDataLeavingTheRestTransparent)
{
    GifFrame f;
    f.width = 4;
    f.height = 4;
    f.indices = std::vector<std::uint8_t>(16, 2);
    ByteVector gif = test::makeGif(4, 4, FourColors, {f}, {});
    gif.resize(gif.size() - 4); // cuts into the image data
    ScreenBitmap b;
    AnimatedGif(gif).composeFirstFrame(b);
    ASSERT_EQ(b.width(), 4);
    EXPECT_EQ(b.getPixel(0, 0), Blue);
    EXPECT_EQ(b.getPixel(3, 3), TransparentPixel);
}

// The same bytes are written once under a .gif name and once under an unknown extension, and both
// files are expected to load to Blue through loadFromFile.
TEST(GifFiles, AFileTheOwnReaderRefusesOpensThroughGiflib)
{
    // After the first image comes a byte that starts no block: the own reader walks the
    // whole file and refuses it; giflib stops after the first image.
    GifFrame f;
    f.width = 1;
    f.height = 1;
    f.indices = {2};
    const ByteVector gif = test::makeGif(1, 1, FourColors, {f}, {0x99});
    test::ScratchFolder folder;
    for (const char* name : {"a.gif", "a.unknown"}) {
        test::writeFile(folder.file(name), gif);
        ScreenBitmap b;
        loadFromFile(b, folder.file(name));
        EXPECT_EQ(b.getPixel(0, 0), Blue) << name;
    }
}

// The content is a PNG but the name ends in .gif; the load fails with the plain wrong-format error
// rather than reading the PNG.
TEST(GifFiles, ThePngOfAGifNameIsRefusedByBothReaders)
{
    test::PngLayout s;
    s.rows = {{1, 2, 3, 4}};
    test::ScratchFolder folder;
    test::writeFile(folder.file("a.gif"), test::makePng(s));
    ScreenBitmap b;
    EXPECT_EQ(errorOf([&] { loadFromFile(b, folder.file("a.gif")); }),
              "Error while reading stream: Wrong image format");
}

// The two readers on every GIF of the corpus: where both read a file, the pixels agree.
TEST(GifReaders, AgreeOnTheCorpus)
{
    // The corpus folder is fixed when the project is configured; without its MANIFEST.tsv the test
    // is skipped, not failed.
    const std::filesystem::path corpus = RAMKOR_CORPUS_DIR;
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    if (!manifest)
        GTEST_SKIP() << "no public test pictures at " << corpus.string()
                     << "; configure with -DRAMKOR_CORPUS_DIR=FOLDER to compare the readers on them";
    Readers r;
    std::string line;
    int compared = 0;
    std::vector<std::string> differing;
    // Each manifest line holds a relative path, a tab, then the format; only rows whose format is
    // GIF are read.
    while (std::getline(manifest, line)) {
        std::istringstream row(line);
        std::string path, format;
        std::getline(row, path, '\t');
        std::getline(row, format, '\t');
        if (format != "GIF")
            continue;
        const ByteVector bytes = test::readFile((corpus / path).string());
        ScreenBitmap own, lib;
        bool ownRead = true, libRead = true;
        try {
            r.own->read(bytes, own);
        } catch (const Error&) {
            ownRead = false;
        }
        try {
            r.lib->read(bytes, lib);
        } catch (const Error&) {
            libRead = false;
        }
        // A file that either reader refuses is left out of the count, so only files both readers
        // accept are compared.
        if (!ownRead || !libRead)
            continue;
        ++compared;
        if (own.width() != lib.width() || own.height() != lib.height() || test::pixelsOf(own) != test::pixelsOf(lib))
            differing.push_back(path);
    }
    // More than 100 compared files are required, so that a manifest with few readable GIFs cannot
    // pass the test trivially.
    EXPECT_GT(compared, 100);
    EXPECT_TRUE(differing.empty()) << testing::PrintToString(differing);
}

} // namespace
} // namespace ramkor
