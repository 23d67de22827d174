// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG saves without loss: a JPEG opened in any of the eight EXIF orientations, turned any
// number of times and saved (whole or a part) must decode exactly as jpegtran's file for
// the same transform where that transform is perfect and the part starts on the block
// grid, and otherwise be re-encoded at the source's quality with nothing trimmed.
#include "picture_io/picture_file.h"
#include "support/exif_fixture.h"

#include "picture_io/codec/jpeg_lossless.h"
#include "picture_io/exif.h"
#include "raster/core/jpeg_source.h"
#include "raster/core/progress.h"

#include <libexif/exif-data.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ramkor {
namespace {

using namespace test;

// Folder holding the fixture JPEGs; every test joins a fixture name and ".jpg" onto it, so the
// trailing slash is needed.
const std::string Data = std::string(RAMKOR_TEST_DATA) + "/lossless/";

bool haveJpegtran()
{
    // The shell lookup runs once per process and the result is cached in the function-local
    // static, so the many skipped or running tests do not each start a shell.
    static const bool have = std::system("command -v jpegtran >/dev/null 2>&1") == 0;
    return have;
}

// Expands to an unbraced if whose body is GTEST_SKIP, which returns from the test body, so it must
// stand as its own statement at the top of a test.
#define REQUIRE_JPEGTRAN()                                                                                             \
    if (!haveJpegtran())                                                                                               \
    GTEST_SKIP() << "jpegtran (Debian package libjpeg-turbo-progs) is not installed"

// Runs jpegtran with `options` on `in` into `out`; false when it refuses (an imperfect
// transform with -perfect).
bool jpegtran(const std::string& options, const std::string& in, const std::string& out)
{
    // "-copy none" strips every marker from jpegtran's output, so the reference holds only pixels;
    // paths are single-quoted so scratch paths with spaces survive the shell, and stderr is
    // dropped because a refusal is expected and reported through the exit status.
    const std::string command = "jpegtran -copy none " + options + " '" + in + "' > '" + out + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Loads through the program's own file loader, so the picture carries whatever metadata and JPEG
// source opening attaches.
std::unique_ptr<ScreenBitmap> load(const std::string& name)
{
    auto b = std::make_unique<ScreenBitmap>();
    loadFromFile(*b, name);
    return b;
}

// The editor's quarter turn: the turned block becomes the held picture.
void turnClockwise(CustomBitmap& picture, int times)
{
    // With times 0 the picture is left as it is; each pass replaces the held bitmap with a fresh
    // clockwise copy, so four passes return to the start.
    for (int i = 0; i < times; ++i) {
        const auto turned = picture.rotatedClockwise();
        picture.takeBitmap(*turned);
    }
}

// ---- the turns and mirrors, as jpegtran names them and as EXIF orientations need them ----

struct Op {
    // Passed to jpegtran after "-perfect"; an empty string means no transform.
    const char* jpegtran; // the options that do it
    bool exchanges;       // width and height change places
    // Where the pixel (x, y) of a w x h picture goes.
    Point (*move)(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
};

// Indices matter: OpOfOrientation, Rotate90 and the integer BlockTransform values checked in
// BlockTransforms all use this order.
const std::array<Op, 8> Ops{{
    {"", false,
     [](std::int32_t x, std::int32_t y, std::int32_t, std::int32_t) {
         return Point{x, y};
     }},
    {"-flip horizontal", false,
     [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t) {
         return Point{w - 1 - x, y};
     }},
    {"-flip vertical", false,
     [](std::int32_t x, std::int32_t y, std::int32_t, std::int32_t h) {
         return Point{x, h - 1 - y};
     }},
    {"-transpose", true,
     [](std::int32_t x, std::int32_t y, std::int32_t, std::int32_t) {
         return Point{y, x};
     }},
    {"-transverse", true,
     [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
         return Point{h - 1 - y, w - 1 - x};
     }},
    {"-rotate 90", true,
     [](std::int32_t x, std::int32_t y, std::int32_t, std::int32_t h) {
         return Point{h - 1 - y, x};
     }},
    {"-rotate 180", false,
     [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
         return Point{w - 1 - x, h - 1 - y};
     }},
    {"-rotate 270", true,
     [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t) {
         return Point{y, w - 1 - x};
     }},
}};

// The op that turns a picture stored with EXIF orientation o upright (EXIF's table).
constexpr std::array<int, 9> OpOfOrientation{0, 0, 1, 6, 2, 3, 5, 4, 7};
// Index of "-rotate 90" in Ops, the op one clockwise quarter turn adds.
constexpr int Rotate90 = 5;

// The one op that does `first` and then `then`, found by where three pixels of a 5 x 3
// picture end up.
int composed(int first, int then)
{
    // Width differs from height so every op gives a distinct result; the three probes fix where
    // the origin goes and where both axis steps go, and that is enough to tell all eight ops
    // apart.
    const std::int32_t w = 5, h = 3;
    const Point probes[] = {{0, 0}, {1, 0}, {0, 1}};
    Point after[3];
    for (int i = 0; i < 3; ++i) {
        // The second op sees the picture the first produced, so its size is swapped when the first
        // exchanges axes.
        const Point p = Ops[static_cast<std::size_t>(first)].move(probes[i].x, probes[i].y, w, h);
        const bool ex = Ops[static_cast<std::size_t>(first)].exchanges;
        after[i] = Ops[static_cast<std::size_t>(then)].move(p.x, p.y, ex ? h : w, ex ? w : h);
    }
    // Candidates are tried on the original 5 x 3 size, since the composed op acts on the untouched
    // picture. Example: composed(5, 5) sends (0,0) to (2,0) and then to (4,2), which is op 6
    // ("-rotate 180").
    for (int candidate = 0; candidate < 8; ++candidate) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && Ops[static_cast<std::size_t>(candidate)].move(probes[i].x, probes[i].y, w, h) == after[i];
        if (same)
            return candidate;
    }
    // Only reachable if the table is not closed under composition; 0 is returned so the calling
    // test can carry on after the failure is recorded.
    ADD_FAILURE() << "no op composes " << first << " and " << then;
    return 0;
}

// The op taking the stored pixels to what the editor holds after opening upright and turning
// `turns` times. Example: orientation 6 (op 5) with one turn composes to op 6.
int opAfterTurns(int orientation, int turns)
{
    int op = OpOfOrientation[static_cast<std::size_t>(orientation)];
    for (int i = 0; i < turns; ++i)
        op = composed(op, Rotate90);
    return op;
}

// ---- comparing pictures ----

bool samePixels(const CustomBitmap& a, const CustomBitmap& b)
{
    // Sizes are compared first, so the loops below never read outside `b`.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x)
            if (a.getPixel(x, y) != b.getPixel(x, y))
                return false;
    return true;
}

// The mean difference of the channels: a few levels for JPEG's own loss, tens for a
// picture turned the wrong way.
double meanDifference(const CustomBitmap& a, const CustomBitmap& b)
{
    // Both pictures are assumed to share a size, since only `a`'s bounds drive the loops. Example:
    // every channel off by 12 in a third of the pixels averages 4.0, which already fails the
    // EXPECT_LT against JpegLoss.
    double sum = 0;
    for (std::int32_t y = 0; y < a.height(); ++y)
        for (std::int32_t x = 0; x < a.width(); ++x) {
            const Pixel p = a.getPixel(x, y), q = b.getPixel(x, y);
            sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
        }
    return sum / (3.0 * a.width() * a.height());
}

// Strict upper bound for the mean channel difference of a re-encode against the pixels it came
// from.
constexpr double JpegLoss = 4.0;

std::shared_ptr<const JpegFile> fileOf(const CustomBitmap& picture)
{
    const std::optional<JpegSource> source = jpegSourceOf(picture);
    // Null when the picture carries no JPEG source, such as after drawing or resampling.
    return source ? source->file : nullptr;
}

// What a fixture is: its name, its block grid and the quality cjpeg made it with.
struct Fixture {
    const char* name;
    // Block size the fixture's subsampling gives: 8 x 8 for 4:4:4 and grey, 16 x 8 for 4:2:2, 16 x
    // 16 for 4:2:0.
    Size mcu;
    int quality;
};

// Found by GoogleTest when printing a Fixture parameter, so failures name the fixture instead of
// dumping bytes.
void PrintTo(const Fixture& f, std::ostream* out)
{
    *out << f.name;
}

// The "grid" fixtures take every transform with -perfect (checked in WholeSaveOnTheGrid); the
// "odd" ones include odd-444 at 43 x 29, so some transforms are refused on them.
const Fixture Fixtures[] = {
    {"grid-444", {8, 8}, 95}, {"grid-422", {16, 8}, 85}, {"grid-420", {16, 16}, 75}, {"grid-grey", {8, 8}, 60},
    {"odd-444", {8, 8}, 95},  {"odd-422", {16, 8}, 85},  {"odd-420", {16, 16}, 75},  {"odd-grey", {8, 8}, 60},
};

TEST(JpegSource, OpeningAJpegDescribesItsBlocksAndQuality)
{
    for (const Fixture& f : Fixtures) {
        SCOPED_TRACE(f.name);
        const auto picture = load(Data + f.name + ".jpg");
        const auto file = fileOf(*picture);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->mcu, f.mcu);
        EXPECT_EQ(file->quality, f.quality);
        EXPECT_FALSE(file->progressive);
        // The fixtures carry no EXIF orientation, so the stored size equals the opened size.
        EXPECT_EQ(file->stored, (Size{picture->width(), picture->height()}));
        // byteCount is the whole file's length, so a later save can check the held bytes are
        // complete.
        EXPECT_EQ(file->byteCount, std::filesystem::file_size(Data + f.name + ".jpg"));
    }
    EXPECT_TRUE(fileOf(*load(Data + "grid-420-progressive.jpg"))->progressive);
}

TEST(JpegSource, AnythingButATurnOrACopyForgetsIt)
{
    const auto picture = load(Data + "grid-420.jpg");
    ASSERT_TRUE(fileOf(*picture));
    // Turns, clones and part copies keep the source, because each can still be written from the
    // original blocks; resampling and any pixel write drop it.
    EXPECT_TRUE(fileOf(*picture->rotatedClockwise()));
    EXPECT_TRUE(fileOf(*picture->clone()));
    EXPECT_TRUE(fileOf(*copyPart(*picture, Rect{1, 2, 20, 30})));
    EXPECT_FALSE(fileOf(*picture->resample(24, 16, rmFineResample)));
    const auto drawn = picture->clone();
    drawn->setPixel(3, 3, Pixel{1, 2, 3, 255});
    EXPECT_FALSE(fileOf(*drawn));
    const auto filled = picture->clone();
    filled->fillBox(0, 0, 4, 4, Pixel{9, 9, 9, 255}, dmSet);
    EXPECT_FALSE(fileOf(*filled));
    ScreenBitmap other;
    // Loading a second file into the same bitmap must replace the first source, not keep it: 43 x
    // 29 is odd-444's size.
    loadFromFile(other, Data + "grid-420.jpg");
    loadFromFile(other, Data + "odd-444.jpg");
    EXPECT_EQ(fileOf(other)->stored, (Size{43, 29})) << "another picture brings its own";
}

// ---- whole pictures: eight orientations x four turns x every subsampling x two sizes ----

class WholeSave : public ::testing::TestWithParam<Fixture> {};

TEST_P(WholeSave, MatchesJpegtranWherePerfectAndKeepsTheQualityElsewhere)
{
    REQUIRE_JPEGTRAN();
    const Fixture f = GetParam();
    ScratchFolder folder;
    const ByteVector plain = readFile(Data + f.name + ".jpg");
    const auto stored = load(Data + f.name + ".jpg");
    // 8 orientations x 4 turns = 32 cases per fixture; photo.jpg and saved.jpg are overwritten on
    // each pass.
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (int turns = 0; turns < 4; ++turns) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", turns " + std::to_string(turns));
            const std::string photo = folder.file("photo.jpg");
            // The same coded blocks get a camera EXIF block, so only the orientation decides how
            // the picture opens.
            writeFile(photo, withJpegSegments(plain, cameraExif(orientation, stored->width(), stored->height())));
            auto picture = load(photo);
            turnClockwise(*picture, turns);
            const std::string saved = folder.file("saved.jpg");
            saveToFile(*picture, saved);
            const auto ours = load(saved);
            ASSERT_EQ(ours->width(), picture->width()) << "nothing is trimmed";
            ASSERT_EQ(ours->height(), picture->height());

            // The reference comes from the plain fixture with the one op covering both the EXIF
            // orientation and the turns, because the held picture is exactly those stored pixels
            // moved by that op.
            const Op& op = Ops[static_cast<std::size_t>(opAfterTurns(orientation, turns))];
            const std::string reference = folder.file("jpegtran.jpg");
            // jpegtran's refusal with -perfect is what decides which branch the save must have
            // taken.
            if (jpegtran(std::string("-perfect ") + op.jpegtran, Data + f.name + ".jpg", reference)) {
                EXPECT_TRUE(samePixels(*ours, *load(reference))) << "jpegtran " << op.jpegtran;
            } else {
                // Re-encoded from the held pixels at the source's quality and subsampling.
                EXPECT_LT(meanDifference(*ours, *picture), JpegLoss);
                const auto file = fileOf(*ours);
                ASSERT_TRUE(file);
                EXPECT_EQ(file->quality, f.quality);
                // A quarter-turned 4:2:2 picture comes back as 8 x 16 blocks, because the
                // subsampling is turned with the pixels rather than kept horizontal.
                EXPECT_EQ(file->mcu, op.exchanges ? (Size{f.mcu.height, f.mcu.width}) : f.mcu);
            }
        }
}

// GoogleTest parameter names must be letters, digits and underscores, so the dashes in fixture
// names are replaced.
INSTANTIATE_TEST_SUITE_P(EverySubsampling, WholeSave, ::testing::ValuesIn(Fixtures), [](const auto& param) {
    std::string name = param.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(WholeSaveOnTheGrid, EveryTransformIsPerfectSoNoneReencodes)
{
    REQUIRE_JPEGTRAN();
    // On the grid jpegtran takes every transform, so the table above compares each case
    // with it; this checks that the fixture really is such a picture.
    for (const char* name : {"grid-444", "grid-422", "grid-420", "grid-grey"})
        for (const Op& op : Ops) {
            // A fresh folder per case, so each refusal is judged on an empty output path.
            ScratchFolder folder;
            EXPECT_TRUE(jpegtran(std::string("-perfect ") + op.jpegtran, Data + name + ".jpg", folder.file("t.jpg")))
                << name << " " << op.jpegtran;
        }
}

TEST(WholeSave, IdentityCopiesTheBlocksAndProgressiveStaysProgressive)
{
    REQUIRE_JPEGTRAN();
    ScratchFolder folder;
    // odd-420 has partial edge blocks and the identity must still copy them untouched; the
    // progressive fixture checks that the scan mode carries over.
    for (const char* name : {"odd-420", "grid-420-progressive"}) {
        SCOPED_TRACE(name);
        const auto picture = load(Data + name + ".jpg");
        saveToFile(*picture, folder.file("same.jpg"));
        ASSERT_TRUE(jpegtran("", Data + name + ".jpg", folder.file("copy.jpg")));
        EXPECT_TRUE(samePixels(*load(folder.file("same.jpg")), *load(folder.file("copy.jpg"))));
        EXPECT_EQ(fileOf(*load(folder.file("same.jpg")))->progressive, fileOf(*picture)->progressive);
    }
    // Turned too.
    auto picture = load(Data + "grid-420-progressive.jpg");
    // One quarter turn on a 4:2:0 grid fixture; the turned save must stay progressive too.
    turnClockwise(*picture, 1);
    saveToFile(*picture, folder.file("turned.jpg"));
    EXPECT_TRUE(fileOf(*load(folder.file("turned.jpg")))->progressive);
}

// ---- metadata ----

struct ExifDataDeleter {
    // Releases the reference that exif_data_new_from_data hands out.
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// Metadata stores the bare TIFF block; libexif expects the "Exif" header with two zero bytes
// before it, as in an APP1 segment. The result is null when libexif cannot build data.
std::unique_ptr<ExifData, ExifDataDeleter> parse(const ByteVector& tiff)
{
    ByteVector block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    return std::unique_ptr<ExifData, ExifDataDeleter>(
        exif_data_new_from_data(block.data(), static_cast<unsigned int>(block.size())));
}

long number(ExifData* d, ExifIfd ifd, ExifTag tag)
{
    // Returns -1 when the tag is absent, so a missing entry never compares equal to a real
    // dimension.
    ExifEntry* e = exif_content_get_entry(d->ifd[ifd], tag);
    if (!e)
        return -1;
    const ExifByteOrder order = exif_data_get_byte_order(d);
    // Dimension tags may be SHORT or LONG, so the entry's own format picks the reader; the block's
    // byte order is taken from the parsed data.
    return e->format == EXIF_FORMAT_SHORT ? long{exif_get_short(e->data, order)}
                                          : static_cast<long>(exif_get_long(e->data, order));
}

std::string make(ExifData* d)
{
    ExifEntry* e = exif_content_get_entry(d->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
    // Read as a C string; "(none)" keeps a missing tag from matching any expected text.
    return e ? std::string(reinterpret_cast<const char*>(e->data)) : "(none)";
}

TEST(LosslessMetadata, ExifAsSaveWritesItAndTheProfileByteForByte)
{
    REQUIRE_JPEGTRAN();
    ScratchFolder folder;
    const ByteVector icc = iccProfile(70000); // two APP2 segments
    const std::string photo = folder.file("photo.jpg");
    // A 48 x 32 stored picture with orientation 6 opens upright as 32 x 48.
    writeFile(photo, withJpegSegments(readFile(Data + "grid-420.jpg"), cameraExif(6, 48, 32)));
    {
        // withJpegSegments puts a profile in one segment; this one needs two, so it is
        // given to the picture directly.
        auto picture = load(photo);
        auto metadata = std::make_shared<PictureMetadata>(*picture->metadata());
        metadata->icc = icc;
        picture->setMetadata(metadata);
        // Rect is left, top, right, bottom: a 32 x 32 part starting 16 rows down in the upright
        // picture, on the 16-row grid of a turned 4:2:0 picture.
        saveToFile(*copyPart(*picture, Rect{0, 16, 32, 48}), folder.file("part.jpg"));
    }
    // The same part produced by jpegtran: the quarter turn that orientation 6 needs, then the crop
    // in turned coordinates.
    ASSERT_TRUE(jpegtran("-rotate 90 -crop 32x32+0+16", Data + "grid-420.jpg", folder.file("reference.jpg")));
    const auto saved = load(folder.file("part.jpg"));
    EXPECT_TRUE(samePixels(*saved, *load(folder.file("reference.jpg"))));
    ASSERT_TRUE(saved->metadata());
    EXPECT_EQ(saved->metadata()->icc, icc);
    const auto exif = parse(saved->metadata()->exif);
    ASSERT_TRUE(exif);
    EXPECT_EQ(make(exif.get()), "Kyiv Optics");
    // The saved pixels are upright, so the orientation is rewritten to 1 and the dimensions to the
    // part's size.
    EXPECT_EQ(number(exif.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
    EXPECT_EQ(number(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 32);
    EXPECT_EQ(number(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), 32);
    EXPECT_EQ(exif->size, 0u) << "the old thumbnail is dropped";
}

// ---- parts ----

struct PartCase {
    const char* fixture;
    int orientation;
    int turns;
    // Its width and height give the expected saved size, and left and top decide whether the part
    // starts on the block grid.
    Rect part; // in the held picture
};

// Prints half-open ranges so a failing case can be read directly; note that Rect's fields are
// printed in left, right, top, bottom order.
void PrintTo(const PartCase& c, std::ostream* out)
{
    *out << c.fixture << " orientation " << c.orientation << " turns " << c.turns << " part [" << c.part.left << ", "
         << c.part.right << ") x [" << c.part.top << ", " << c.part.bottom << ")";
}

class PartSave : public ::testing::TestWithParam<PartCase> {};

TEST_P(PartSave, OnTheGridMatchesJpegtransCropOffItKeepsEveryPixel)
{
    REQUIRE_JPEGTRAN();
    const PartCase c = GetParam();
    ScratchFolder folder;
    const std::string source = Data + c.fixture + ".jpg";
    const auto stored = load(source);
    const std::string photo = folder.file("photo.jpg");
    // The same EXIF set-up as WholeSave, applied to this case's fixture and orientation.
    writeFile(photo, withJpegSegments(readFile(source), cameraExif(c.orientation, stored->width(), stored->height())));
    auto picture = load(photo);
    turnClockwise(*picture, c.turns);
    const auto part = copyPart(*picture, c.part);
    saveToFile(*part, folder.file("part.jpg"));
    const auto ours = load(folder.file("part.jpg"));
    ASSERT_EQ(ours->width(), c.part.width());
    ASSERT_EQ(ours->height(), c.part.height());

    const Op& op = Ops[static_cast<std::size_t>(opAfterTurns(c.orientation, c.turns))];
    // The block size is read from the opened fixture instead of the Fixtures table.
    const Size mcu = fileOf(*stored)->mcu;
    // The grid in held coordinates: the stored block size, swapped when the op exchanges axes.
    // Example: grid-422 turned once is op 5, so 16 x 8 blocks become 8 x 16.
    const Size grid = op.exchanges ? Size{mcu.height, mcu.width} : mcu;
    // Only the start must sit on the grid; right and bottom may end inside a block. Example: {8,
    // 16, 31, 47} on that 8 x 16 grid starts on it, while {16, 8, …} starts 8 rows into a block.
    const bool onGrid = c.part.left % grid.width == 0 && c.part.top % grid.height == 0;
    const std::string crop = "-crop " + std::to_string(c.part.width()) + "x" + std::to_string(c.part.height()) + "+" +
                             std::to_string(c.part.left) + "+" + std::to_string(c.part.top);
    const std::string reference = folder.file("reference.jpg");
    // Crop and transform are given together, with the crop in the held picture's coordinates.
    const bool perfect = jpegtran(std::string("-perfect ") + op.jpegtran + " " + crop, source, reference);
    // The program's own test must agree with jpegtran's -perfect and the grid check.
    EXPECT_EQ(partWritableWithoutLoss(*picture, c.part), perfect && onGrid);
    if (perfect && onGrid) {
        EXPECT_TRUE(samePixels(*ours, *load(reference))) << op.jpegtran << " " << crop;
    } else {
        // Off the grid the part is re-encoded from its held pixels, so it is compared with the
        // copied part, not with a reference file.
        EXPECT_LT(meanDifference(*ours, *part), JpegLoss);
        EXPECT_EQ(fileOf(*ours)->quality, fileOf(*stored)->quality);
    }
}

// Cases are paired on and just off the grid for each fixture, across orientations and turns that
// exchange axes or do not.
INSTANTIATE_TEST_SUITE_P(
    OnAndOffTheGrid, PartSave,
    ::testing::Values(PartCase{"grid-420", 1, 0, {16, 16, 41, 29}}, PartCase{"grid-420", 1, 0, {8, 16, 40, 32}},
                      PartCase{"grid-420", 6, 0, {16, 0, 29, 47}}, PartCase{"grid-420", 6, 3, {0, 16, 48, 32}},
                      PartCase{"grid-422", 1, 1, {8, 16, 31, 47}}, PartCase{"grid-422", 1, 1, {16, 8, 31, 47}},
                      PartCase{"grid-422", 8, 0, {8, 16, 32, 40}}, PartCase{"grid-422", 5, 2, {0, 32, 27, 48}},
                      PartCase{"grid-444", 7, 1, {8, 24, 41, 30}}, PartCase{"grid-grey", 3, 0, {40, 8, 48, 32}},
                      PartCase{"odd-444", 1, 0, {8, 8, 43, 29}}, PartCase{"odd-420", 1, 1, {16, 16, 29, 43}},
                      PartCase{"odd-420", 1, 0, {16, 16, 40, 29}}, PartCase{"odd-422", 5, 0, {8, 16, 29, 43}},
                      PartCase{"odd-422", 2, 0, {16, 8, 43, 29}}));

// ---- the file on disk ----

TEST(LosslessSource, SavingOverTheOpenedFileAndAChangedFileOnDisk)
{
    REQUIRE_JPEGTRAN();
    ScratchFolder folder;
    const std::string photo = folder.file("photo.jpg");
    // photo.jpg is a copy so it can be overwritten without touching the fixture.
    std::filesystem::copy_file(Data + "grid-422.jpg", photo);
    ASSERT_TRUE(jpegtran("-rotate 90", Data + "grid-422.jpg", folder.file("turned.jpg")));

    // Saved over the file it came from: the blocks were held before the file was replaced.
    auto picture = load(photo);
    turnClockwise(*picture, 1);
    // The save reads the blocks it held since the open; reading photo.jpg again while writing it
    // would be reading its own output.
    saveToFile(*picture, photo);
    EXPECT_TRUE(samePixels(*load(photo), *load(folder.file("turned.jpg"))));

    // The file changes on disk after the open: the held blocks are still the picture's.
    auto again = load(Data + "grid-422.jpg");
    std::filesystem::copy_file(Data + "grid-422.jpg", folder.file("moving.jpg"));
    auto moving = load(folder.file("moving.jpg"));
    // After the open, moving.jpg is replaced by a different fixture, so any re-read would give
    // grey pixels and fail the comparison.
    std::filesystem::copy_file(Data + "grid-grey.jpg", folder.file("moving.jpg"),
                               std::filesystem::copy_options::overwrite_existing);
    turnClockwise(*moving, 1);
    saveToFile(*moving, folder.file("out.jpg"));
    EXPECT_TRUE(samePixels(*load(folder.file("out.jpg")), *load(folder.file("turned.jpg"))));
    std::filesystem::remove(folder.file("moving.jpg"));
    // Saving again after the file is deleted must still use the held blocks.
    saveToFile(*moving, folder.file("out2.jpg"));
    EXPECT_TRUE(samePixels(*load(folder.file("out2.jpg")), *load(folder.file("turned.jpg")))) << "even once it is gone";
}

class StopAtOnce : public ProgressObserver {
  public:
    // Returning false asks for the operation to stop; each call is counted so the test can show
    // the save reported progress at all.
    bool progress(std::int64_t, std::int64_t) noexcept override
    {
        ++calls;
        return false;
    }
    int calls = 0;
};

TEST(LosslessSource, ACancelledSaveLeavesTheOldFile)
{
    ScratchFolder folder;
    const std::string target = folder.file("target.jpg");
    std::filesystem::copy_file(Data + "grid-grey.jpg", target);
    auto picture = load(Data + "grid-420.jpg");
    turnClockwise(*picture, 1);
    // Confirms the save under test takes the lossless path; a turned whole grid-420 picture
    // qualifies.
    ASSERT_TRUE(partWritableWithoutLoss(*picture, Rect{0, 0, picture->width(), picture->height()}));
    StopAtOnce stop;
    {
        // The observer is in effect only inside this scope, so later saves are not cancelled.
        const ProgressScope scope(&stop);
        EXPECT_THROW(saveToFile(*picture, target), Cancelled);
    }
    EXPECT_GT(stop.calls, 0);
    // The target keeps the grey fixture's bytes, so nothing was written over it before the cancel.
    EXPECT_EQ(readFile(target), readFile(Data + "grid-grey.jpg"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.jpg"}) << "no temporary file is left";
}

TEST(LosslessSource, WhatLibjpegTurboCannotDoIsEncodedAgain)
{
    ScratchFolder folder;
    // A part of a turned 4:1:1 picture would be cut on 8 x 32 blocks, which the library
    // does not know: the part is encoded again at the source's quality.
    auto wide = load(Data + "wide-411.jpg");
    turnClockwise(*wide, 1);
    // Starts 8 columns and 32 rows in; the turned blocks would need a crop on that grid, which is
    // refused even though the start lines up.
    const Rect part{8, 32, 28, 52};
    EXPECT_FALSE(partWritableWithoutLoss(*wide, part));
    EXPECT_TRUE(partWritableWithoutLoss(*wide, Rect{0, 0, 32, 64})) << "the whole turned picture is";
    const auto copy = copyPart(*wide, part);
    saveToFile(*copy, folder.file("part.jpg"));
    const auto saved = load(folder.file("part.jpg"));
    ASSERT_EQ(saved->width(), 20);
    ASSERT_EQ(saved->height(), 20);
    EXPECT_LT(meanDifference(*saved, *copy), JpegLoss);
    // Quality estimated from the wide fixture's tables, carried into the re-encode.
    EXPECT_EQ(fileOf(*saved)->quality, 80);

    // A source whose blocks the library refuses (here: cut short) falls back the same way.
    auto picture = load(Data + "grid-444.jpg");
    // The JpegFile is copied before its byte count is shortened, so the loaded picture's own file
    // description is left unchanged.
    auto metadata = std::make_shared<PictureMetadata>(*picture->metadata());
    auto file = std::make_shared<JpegFile>(*metadata->jpeg->file);
    file->byteCount = 200;
    metadata->jpeg->file = file;
    picture->setMetadata(metadata);
    // The check still says yes: it judges the transform and grid, not whether the held bytes
    // decode.
    ASSERT_TRUE(partWritableWithoutLoss(*picture, Rect{0, 0, 48, 32}));
    // The shortened blocks fail when written, so the save re-encodes instead; the width check
    // shows nothing was cut.
    saveToFile(*picture, folder.file("whole.jpg"));
    const auto whole = load(folder.file("whole.jpg"));
    ASSERT_EQ(whole->width(), 48);
    EXPECT_LT(meanDifference(*whole, *picture), JpegLoss);
    EXPECT_EQ(fileOf(*whole)->quality, 95);
}

TEST(LosslessSource, OtherFormatsAndChangedPixelsKeepQuality90)
{
    ScratchFolder folder;
    auto picture = load(Data + "grid-444.jpg");
    // Drawing drops the JPEG source, so no source quality is left and the default of 90 applies.
    picture->setPixel(0, 0, Pixel{0, 0, 0, 255});
    saveToFile(*picture, folder.file("drawn.jpg"));
    EXPECT_EQ(fileOf(*load(folder.file("drawn.jpg")))->quality, 90);
    saveToFile(*load(Data + "grid-444.jpg"), folder.file("photo.png"));
    saveToFile(*load(folder.file("photo.png")), folder.file("from-png.jpg"));
    EXPECT_EQ(fileOf(*load(folder.file("from-png.jpg")))->quality, 90);
    // With no source, the default subsampling gives 16 x 16 blocks, which is 4:2:0.
    EXPECT_EQ(fileOf(*load(folder.file("from-png.jpg")))->mcu, (Size{16, 16}));
}

// ---- the rules' arithmetic ----

TEST(BlockTransforms, ComposeAsTheirPixelsMove)
{
    // Every pair against the test's own pixel moves.
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(
                static_cast<int>(composeTransforms(static_cast<BlockTransform>(a), static_cast<BlockTransform>(b))),
                composed(a, b))
                << a << " then " << b;
    // Orientation 0 is not checked; only the eight EXIF values are defined.
    for (int o = 1; o <= 8; ++o)
        EXPECT_EQ(static_cast<int>(transformFromOrientation(o)), OpOfOrientation[static_cast<std::size_t>(o)]) << o;
}

TEST(QualityEstimate, FindsTheQualityOfEveryIjgTable)
{
    REQUIRE_JPEGTRAN(); // cjpeg comes in the same package
    ScratchFolder folder;
    const std::string ppm = folder.file("p.ppm");
    writeFile(ppm, [] {
        // A binary PPM header for an 8 x 8 picture at 255 levels; 192 bytes of samples follow.
        ByteVector p = {'P', '6', ' ', '8', ' ', '8', ' ', '2', '5', '5', '\n'};
        for (int i = 0; i < 64 * 3; ++i)
            p.push_back(static_cast<std::uint8_t>(i * 5));
        return p;
    }());
    // 49, 50 and 51 straddle the point where cjpeg's table scaling changes formula, and 100 is the
    // limit where every entry is 1.
    for (int quality : {5, 20, 49, 50, 51, 77, 90, 99, 100}) {
        const std::string jpg = folder.file("q.jpg");
        const std::string command = "cjpeg -quality " + std::to_string(quality) + " '" + ppm + "' > '" + jpg + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(fileOf(*load(jpg))->quality, quality);
    }
}

} // namespace
} // namespace ramkor
