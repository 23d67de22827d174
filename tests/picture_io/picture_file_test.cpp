// SPDX-License-Identifier: GPL-3.0-or-later
// The registry, the choice of reader and writer, the messages of LoadFromFile and
// SaveToFile, and the safety of saving.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/library_codecs.h"
#include "picture_io/picture_formats.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <string>
#include <thread>

namespace ramkor {
namespace {

using test::ByteVector;
using test::errorOf;
using test::ScratchFolder;

// A small opaque PNG whose pixels tell which way up it was read.
ByteVector twoByTwoPng()
{
    test::PngLayout s;
    s.width = 2;
    s.height = 2;
    s.rows = {{255, 0, 0, 255, 0, 255, 0, 255}, {0, 0, 255, 255, 10, 20, 30, 255}};
    return test::makePng(s);
}

TEST(PictureRegistry, HoldsTheFormatsInTheirOrder)
{
    struct Row {
        const char* typeName;
        const char* extensions;
        bool reader;
        bool writer;
    };
    const Row expected[] = {
        {"BMP Format", "bmp", true, true},
        {"Portable Network Graphics", "png", true, true},
        {"PNM Format", "pnm;pgm;pbm", true, false},
        {"PBM Format", "pbm", false, true},
        {"JPEG Graphics", "jpg;jpeg", true, true},
        {"GIF Graphics", "gif", true, false},
        {"PCX Format", "pcx", true, true},
        {"XPM Format", "xpm", true, true},
        {"Personal Computer eXchange", "pcx", true, true},
        {"X Pixmap", "xpm", true, true},
        {"Animated GIF", "gif", true, false},
        // The formats beyond the eleven, after them.
        {"WebP Image", "webp", true, true},
        {"TIFF Format", "tif;tiff", true, true},
        {"HEIF Image", "heic;heif", true, false},
        {"AVIF Image", "avif", true, false},
        {"JPEG XL Image", "jxl", true, false},
    };
    const auto& handlers = imageHandlers().handlers();
    ASSERT_EQ(handlers.size(), std::size(expected));
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        SCOPED_TRACE(expected[i].typeName);
        EXPECT_EQ(handlers[i].typeName, expected[i].typeName);
        EXPECT_EQ(handlers[i].extensions, expected[i].extensions);
        EXPECT_EQ(handlers[i].reader != nullptr, expected[i].reader);
        EXPECT_EQ(handlers[i].writer != nullptr, expected[i].writer);
    }
}

TEST(PictureRegistry, SameTypeNameInAnyCaseFillsTheMissingSide)
{
    ImageHandlerRegistry r;
    r.registerReader("JPEG Graphics", "JPG;JPEG", codec::makeJpegReader);
    r.registerWriter("JPEG graphics", "jpg", codec::makeJpegWriter);
    r.registerReader("jpeg GRAPHICS", "x", codec::makePngReader); // already has a reader
    ASSERT_EQ(r.handlers().size(), 1u);
    EXPECT_EQ(r.handlers()[0].extensions, "jpg;jpeg");
    EXPECT_EQ(r.handlers()[0].reader, &codec::makeJpegReader);
    EXPECT_EQ(r.handlers()[0].writer, &codec::makeJpegWriter);
}

TEST(PictureRegistry, ExtensionMatchIsASubstringTest)
{
    struct Case {
        const char* ext;
        const char* extensions;
        bool matches;
    };
    const Case cases[] = {
        {"jpg", "jpg;jpeg", true}, {"jpeg", "jpg;jpeg", true}, {"peg", "jpg;jpeg", true},  {"pg", "jpg;jpeg", true},
        {"jp", "jpg;jpeg", false}, {"", "bmp", true},          {"jpe", "jpg;jpeg", false}, {"gif", "bmp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " in " + c.extensions);
        EXPECT_EQ(ImageHandlerRegistry::matches(ImageHandler{"t", c.extensions, nullptr, nullptr}, c.ext), c.matches);
    }
}

TEST(PictureRegistry, FileExtensionIsTheLastComponentsLowerCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"photo.JPG", "jpg"}, {"a/b.c/photo", ""}, {"photo", ""}, {"x.tar.Gz", "gz"}, {"dir.d/x.", ""},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(fileExtension(name), ext) << name;
}

TEST(PictureRegistry, DialogFormatsEndWithAnimatedGif)
{
    const auto formats = pictureFormats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats.back().description, "Animated GIF");
    EXPECT_EQ(formats.back().extensions, std::vector<std::string>{"gif"});
    EXPECT_TRUE(formats.back().canRead);
    for (const char* ext : {"bmp", "png", "jpg", "jpeg", "gif", "pcx", "xpm", "pnm", "pgm", "pbm", "webp", "tif",
                            "tiff", "heic", "heif", "avif", "jxl"}) {
        const bool listed = std::any_of(formats.begin(), formats.end(), [&](const PictureFormat& f) {
            return f.canRead && std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end();
        });
        EXPECT_TRUE(listed) << ext;
    }
}

TEST(LoadFromFile, FailureMessages)
{
    ScratchFolder folder;
    test::writeFile(folder.file("png-content.gif"), twoByTwoPng());
    test::writeFile(folder.file("garbage.dat"), ByteVector(100, 0x55));
    test::writeFile(folder.file("empty.png"), {});
    test::writeFile(folder.file("text.jpg"), ByteVector{'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {folder.file("missing.png"),
         "Error while reading stream: File \"" + folder.file("missing.png") + "\" does not exist"},
        {folder.file("missing.xyz"), "Unable to open file \"" + folder.file("missing.xyz") + "\""},
        {folder.file("png-content.gif"), "Error while reading stream: Wrong image format"},
        {folder.file("garbage.dat"), "Can't determine image type of stream"},
        {folder.file("empty.png"), "Error while reading stream: Wrong image format"},
        {folder.file("text.jpg"), "Error while reading stream: Wrong image format"},
    };
    for (const Case& c : cases) {
        ScreenBitmap b;
        EXPECT_EQ(errorOf([&] { loadFromFile(b, c.name); }), c.message);
    }
}

TEST(LoadFromFile, UnknownOrMissingExtensionReadsByContent)
{
    ScratchFolder folder;
    for (const char* name : {"picture.jpe", "picture", "picture.PNG"}) {
        test::writeFile(folder.file(name), twoByTwoPng());
        ScreenBitmap b;
        loadFromFile(b, folder.file(name));
        ASSERT_EQ(b.width(), 2) << name;
        EXPECT_EQ(b.getPixel(0, 0), makePixel(255, 0, 0)) << name;
        EXPECT_EQ(b.getPixel(1, 1), makePixel(10, 20, 30)) << name;
    }
}

// A pipe has no size to read ahead of time: its bytes arrive in pieces, and a picture
// larger than any first guess must still come whole.
TEST(LoadFromFile, ReadsAPictureThatArrivesThroughAPipe)
{
    ScratchFolder folder;
    const std::string fifo = folder.file("picture.ppm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    constexpr int Width = 300, Height = 250; // 225,000 bytes of pixels
    const std::string header = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
    test::ByteVector bytes(header.begin(), header.end());
    for (int i = 0; i < Width * Height; ++i)
        for (int c = 0; c < 3; ++c)
            bytes.push_back(static_cast<std::uint8_t>(i * 7 + c * 50));
    std::thread writer([&] { test::writeFile(fifo, bytes); });
    ScreenBitmap b;
    loadFromFile(b, fifo);
    writer.join();
    ASSERT_EQ(b.width(), Width);
    ASSERT_EQ(b.height(), Height);
    for (const int i : {0, 1, Width, Width * Height / 2 + 17, Width * Height - 1}) {
        const auto v = [&](int c) { return static_cast<std::uint8_t>(i * 7 + c * 50); };
        EXPECT_EQ(b.getPixel(i % Width, i / Width), makePixel(v(0), v(1), v(2))) << "pixel " << i;
    }
}

TEST(LoadFromFile, ZeroAlphaPixelsBecomeTransparentPixel)
{
    ScratchFolder folder;
    test::PngLayout s;
    s.width = 3;
    s.rows = {{200, 100, 50, 0, 1, 2, 3, 1, 9, 9, 9, 255}};
    test::writeFile(folder.file("a.png"), test::makePng(s));
    ScreenBitmap b;
    loadFromFile(b, folder.file("a.png"));
    EXPECT_EQ(b.getPixel(0, 0), TransparentPixel);
    EXPECT_EQ(b.getPixel(1, 0), makePixel(1, 2, 3, 1));
    EXPECT_EQ(b.getPixel(2, 0), makePixel(9, 9, 9));
}

TEST(LoadFromFile, AfterAFailureTheWriteModeIsBackAndZeroAlphaIsNormalised)
{
    ScreenBitmap b(2, 1);
    b.setPixel(0, 0, makePixel(7, 7, 7, 0));
    b.setPixel(1, 0, makePixel(7, 7, 7, 200));
    b.setPixelWriteMode(dmLinearBlend);
    EXPECT_NE(errorOf([&] { loadFromFile(b, "/nonexistent/folder/x.png"); }), "(no error)");
    EXPECT_EQ(b.pixelWriteMode(), dmLinearBlend);
    EXPECT_EQ(b.getPixel(0, 0), TransparentPixel);
    EXPECT_EQ(b.getPixel(1, 0), makePixel(7, 7, 7, 200));
}

TEST(LoadFromFile, StoresCodecPixelsAsTheyComeWhateverTheWriteModeAndClip)
{
    ScratchFolder folder;
    test::writeFile(folder.file("a.png"), twoByTwoPng());
    // Same size as the file, so the bitmap keeps its clip and pixels until the read.
    ScreenBitmap b(2, 2, makePixel(1, 1, 1, 128));
    b.setClip(Rect{0, 0, 1, 1});
    b.setPixelWriteMode(dmXor);
    loadFromFile(b, folder.file("a.png"));
    EXPECT_EQ(b.pixelWriteMode(), dmXor);
    EXPECT_EQ(b.getPixel(1, 0), makePixel(0, 255, 0));
    EXPECT_EQ(b.getPixel(0, 1), makePixel(0, 0, 255));
    EXPECT_EQ(b.clipRect(), (Rect{0, 0, 2, 2}));
}

TEST(SaveToFile, ExtensionsWithoutAWriterWriteNothingAndSaySo)
{
    ScratchFolder folder;
    ScreenBitmap b(4, 4, makePixel(1, 2, 3));
    for (const char* ext : {"gif", "pnm", "pgm", "jpe", "heic", "avif", "jxl"}) {
        const std::string name = folder.file(std::string("out.") + ext);
        const std::string message = errorOf([&] { saveToFile(b, name); });
        EXPECT_THAT(message, testing::HasSubstr(std::string("\".") + ext + "\"")) << ext;
        EXPECT_FALSE(std::filesystem::exists(name)) << ext;
    }
    EXPECT_TRUE(folder.names().empty());
}

TEST(SaveToFile, EachWrittenFormatReadsBack)
{
    ScratchFolder folder;
    ScreenBitmap b(5, 3);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 5; ++x)
            b.setPixel(x, y, (x + y) % 2 ? makePixel(0, 0, 0) : makePixel(255, 255, 255));
    struct Case {
        const char* name;
        const char* signature;
    };
    const Case cases[] = {
        {"a.png", "\x89PNG"}, {"a.bmp", "BM"},        {"a.jpg", "\xFF\xD8\xFF"}, {"a.JPEG", "\xFF\xD8\xFF"},
        {"a.pcx", "\x0A"},    {"a.xpm", "/* XPM */"}, {"a.pbm", "P4"},           {"noextension", "/* XPM */"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = folder.file(c.name);
        saveToFile(b, name);
        const ByteVector bytes = test::readFile(name);
        const std::string sig = c.signature;
        ASSERT_GE(bytes.size(), sig.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sig.size())), sig);
        ScreenBitmap back;
        loadFromFile(back, name);
        ASSERT_EQ(back.width(), 5);
        ASSERT_EQ(back.height(), 3);
        // Black and white survive every format, JPEG included, up to its rounding.
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 5; ++x)
                EXPECT_NEAR(back.getPixel(x, y).green, b.getPixel(x, y).green, 40) << x << "," << y;
    }
}

TEST(SaveToFile, XpmSizeLimit)
{
    ScratchFolder folder;
    ScreenBitmap big(200, 200, makePixel(1, 2, 3));
    EXPECT_EQ(errorOf([&] { saveToFile(big, folder.file("big.xpm")); }), "Image is too big to be saved as XPM");
    EXPECT_FALSE(std::filesystem::exists(folder.file("big.xpm")));
    // Below the limit it is written; without an extension there is no limit.
    ScreenBitmap fits(181, 181, makePixel(1, 2, 3));
    saveToFile(fits, folder.file("fits.xpm"));
    EXPECT_TRUE(std::filesystem::exists(folder.file("fits.xpm")));
    saveToFile(big, folder.file("big"));
    EXPECT_TRUE(std::filesystem::exists(folder.file("big")));
}

TEST(SaveToFile, AFailedWriteKeepsTheFileThatWasThere)
{
    ScratchFolder folder;
    const ByteVector before = {'o', 'l', 'd'};
    ScreenBitmap empty;             // refused before any writer runs
    ScreenBitmap tooWide(70000, 1); // wider than any JPEG can be
    for (const char* name : {"keep.jpg", "keep.png"}) {
        SCOPED_TRACE(name);
        test::writeFile(folder.file(name), before);
        const std::string message = errorOf([&] { saveToFile(empty, folder.file(name)); });
        EXPECT_NE(message, "(no error)");
        EXPECT_EQ(test::readFile(folder.file(name)), before);
    }
    EXPECT_THAT(errorOf([&] { saveToFile(tooWide, folder.file("keep.jpg")); }),
                testing::StartsWith("Error while writing stream: "));
    EXPECT_EQ(test::readFile(folder.file("keep.jpg")), before);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"keep.jpg", "keep.png"}));
}

TEST(SaveToFile, ReplacingKeepsTheFilesPermissionsAndLeavesNoTemporary)
{
    ScratchFolder folder;
    const std::string name = folder.file("a.png");
    test::writeFile(name, {'o', 'l', 'd'});
    ::chmod(name.c_str(), 0640);
    ScreenBitmap b(3, 3, makePixel(4, 5, 6));
    saveToFile(b, name);
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.png"});
    ScreenBitmap back;
    loadFromFile(back, name);
    EXPECT_EQ(back.getPixel(2, 2), makePixel(4, 5, 6));
}

TEST(SaveToFile, AFolderThatDoesNotExistCannotTakeTheFile)
{
    ScreenBitmap b(3, 3, makePixel(4, 5, 6));
    for (const char* name : {"/nonexistent-folder/a.png", "/nonexistent-folder/a.bmp"})
        EXPECT_EQ(errorOf([&] { saveToFile(b, name); }), std::string("Unable to create file \"") + name + "\"");
}

TEST(PictureSize, HeadersBeyondThePixelCountFailWithImageTooBig)
{
    ScratchFolder folder;
    test::PngLayout png;
    png.width = 70000;
    png.height = 70000;
    png.rows = {ByteVector(4, 0)};
    ByteVector gif = test::makeGif(65535, 65535, {0, 0, 0, 255, 255, 255}, {{0, 0, 1, 1, false, -1, {}, {1}}});
    // A frame header and a scan header are all a JPEG needs to state its size, here
    // 50000 x 50000 (libjpeg itself takes no more than 65500 a side).
    ByteVector jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xC3, 0x50, 0xC3, 0x50, 1,    1,   0x11,
                       0,    0xFF, 0xDA, 0,    8, 1,  1, 0,    0,    0x3F, 0,    0xFF, 0xD9};
    const std::pair<const char*, ByteVector> cases[] = {
        {"huge.png", test::makePng(png)}, {"huge.gif", gif}, {"huge.jpg", jpeg}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        test::writeFile(folder.file(name), bytes);
        ScreenBitmap b;
        try {
            loadFromFile(b, folder.file(name));
            ADD_FAILURE() << "read without an error";
        } catch (const OutOfMemory& e) {
            EXPECT_STREQ(e.what(), "Error while reading stream: Image too big");
        } catch (const Error& e) {
            ADD_FAILURE() << "not OutOfMemory: " << e.what();
        }
    }
}

} // namespace
} // namespace ramkor
