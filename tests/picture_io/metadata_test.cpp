// SPDX-License-Identifier: GPL-3.0-or-later
// Orientation and metadata: photos whose EXIF says how they are meant to be seen open
// upright; EXIF and colour profile travel through turns into saved JPEG and PNG files;
// broken blocks cost nothing but themselves.
#include "picture_io/picture_file.h"
#include "support/exif_fixture.h"

#include "picture_io/codec/library_codecs.h"
#include "picture_io/exif.h"

#include <libexif/exif-data.h>

#include <functional>
#include <memory>

namespace ramkor {
namespace {

using namespace test;

// A picture whose every pixel differs, so that any misplaced pixel shows.
std::unique_ptr<ScreenBitmap> distinctPicture(std::int32_t w, std::int32_t h)
{
    // Red depends only on x and green only on y, without wrapping for widths up to 9 and heights
    // up to 5, so no two pixels are equal in the sizes used here.
    auto b = std::make_unique<ScreenBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            b->setPixel(x, y, Pixel{std::uint8_t(x * 30), std::uint8_t(y * 60), std::uint8_t(200 - x * 20), 255});
    return b;
}

ByteVector encodeWith(std::unique_ptr<codec::ImageWriter> writer, const CustomBitmap& b)
{
    // The writer is consumed; only the encoded bytes are returned.
    ByteVector out;
    writer->write(b, out);
    return out;
}

std::unique_ptr<ScreenBitmap> loadFile(const std::string& name)
{
    auto b = std::make_unique<ScreenBitmap>();
    loadFromFile(*b, name);
    return b;
}

// Where the stored pixel (x, y) of a w x h picture stands once upright, as EXIF defines
// the eight orientations.
Point uprightPosition(int orientation, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    // Any value outside 2 to 8 is treated as upright. Example: orientation 6 on a 7 x 4 picture
    // sends (0,0) to (3,0) and (6,3) to (0,6).
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {h - 1 - y, x};
    case 7:
        return {h - 1 - y, w - 1 - x};
    case 8:
        return {y, w - 1 - x};
    default:
        return {x, y};
    }
}

void expectUpright(const CustomBitmap& stored, const CustomBitmap& opened, int orientation)
{
    const std::int32_t w = stored.width(), h = stored.height();
    // Orientations 5 to 8 exchange width and height.
    const bool swaps = orientation >= 5;
    // ASSERT stops the test on a size mismatch before getPixel could be called outside the
    // picture.
    ASSERT_EQ(opened.width(), swaps ? h : w) << "orientation " << orientation;
    ASSERT_EQ(opened.height(), swaps ? w : h) << "orientation " << orientation;
    // Mismatches are counted, not stopped at, so the message shows whether the whole picture is
    // wrong or just some pixels.
    int wrong = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const Point p = uprightPosition(orientation, x, y, w, h);
            if (opened.getPixel(p.x, p.y) != stored.getPixel(x, y))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "orientation " << orientation;
}

struct ExifDataDeleter {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// The block parsed by libexif, for checking what a saved file carries.
std::unique_ptr<ExifData, ExifDataDeleter> parse(const ByteVector& tiff)
{
    // The stored block is bare TIFF; libexif expects the APP1 "Exif" prefix with two zero bytes in
    // front.
    ByteVector block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), tiff.begin(), tiff.end());
    return std::unique_ptr<ExifData, ExifDataDeleter>(
        exif_data_new_from_data(block.data(), static_cast<unsigned int>(block.size())));
}

std::string text(ExifData* d, ExifIfd ifd, ExifTag tag)
{
    ExifEntry* e = exif_content_get_entry(d->ifd[ifd], tag);
    // A missing or non-ASCII entry reads as "(none)", so it never equals expected text.
    if (!e || e->format != EXIF_FORMAT_ASCII)
        return "(none)";
    // strnlen is bounded by the entry's size, so a value without a terminator is still read within
    // its data.
    return std::string(reinterpret_cast<const char*>(e->data),
                       strnlen(reinterpret_cast<const char*>(e->data), e->size));
}

long number(ExifData* d, ExifIfd ifd, ExifTag tag)
{
    ExifEntry* e = exif_content_get_entry(d->ifd[ifd], tag);
    // -1 stands for a missing tag, since no real dimension or orientation is negative.
    if (!e)
        return -1;
    const ExifByteOrder order = exif_data_get_byte_order(d);
    // SHORT and LONG are both accepted, because a writer may use either for the pixel dimensions.
    return e->format == EXIF_FORMAT_SHORT ? long{exif_get_short(e->data, order)}
                                          : static_cast<long>(exif_get_long(e->data, order));
}

class OrientedPhoto : public ::testing::TestWithParam<bool> {};

TEST_P(OrientedPhoto, EachOfTheEightOpensUprightFromJpeg)
{
    // true builds the EXIF block little-endian and false big-endian, so both byte orders are
    // parsed.
    const bool little = GetParam();
    ScratchFolder folder;
    const ByteVector plain = encodeWith(codec::makeJpegWriter(), *distinctPicture(7, 4));
    writeFile(folder.file("plain.jpg"), plain);
    const auto stored = loadFile(folder.file("plain.jpg"));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = folder.file(std::to_string(orientation) + ".jpg");
        // Each orientation wraps the same coded pixels, so only the EXIF value differs between
        // files.
        writeFile(name, withJpegSegments(plain, cameraExif(orientation, 7, 4, little)));
        const auto opened = loadFile(name);
        expectUpright(*stored, *opened, orientation);
        ASSERT_TRUE(opened->metadata());
        // Opening applies the turn, so the metadata is reset to 1 to keep a later viewer from
        // turning the picture again.
        EXPECT_EQ(opened->metadata()->orientation, 1) << "the pixels are upright now";
    }
}

TEST_P(OrientedPhoto, PngEXifChunkTurnsThePictureToo)
{
    const bool little = GetParam();
    ScratchFolder folder;
    const auto stored = distinctPicture(5, 3);
    const ByteVector plain = encodeWith(codec::makePngWriter(), *stored);
    // A mirror-free turn (3) and three axis-exchanging ones (6, 7, 8) are enough to show the PNG
    // path applies orientation at all.
    for (int orientation : {3, 6, 7, 8}) {
        const std::string name = folder.file(std::to_string(orientation) + ".png");
        writeFile(name, withPngExif(plain, cameraExif(orientation, 5, 3, little)));
        expectUpright(*stored, *loadFile(name), orientation);
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, OrientedPhoto, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "LittleEndian" : "BigEndian"; });

// Blocks that must be passed over: the picture opens as stored and no EXIF is kept.
TEST(BrokenExif, OpensThePictureAsStored)
{
    const TiffBuilder t;
    const ByteVector good = cameraExif(6, 7, 4);
    // Copies the sound block and overwrites bytes starting at `at`, so each case breaks one field.
    auto patched = [&](std::size_t at, const ByteVector& bytes) {
        ByteVector b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // The offset of the EXIF directory's link in the first directory: its value field.
    const std::size_t firstCount = good[8];
    std::size_t exifLinkValue = 0;
    for (std::size_t i = 0; i < firstCount; ++i)
        if (good[10 + 12 * i] == 0x69 && good[11 + 12 * i] == 0x87)
            exifLinkValue = 10 + 12 * i + 8;
    ASSERT_NE(exifLinkValue, 0u);
    // The four-byte link to the next directory follows the last entry.
    const std::size_t nextLink = 10 + 12 * firstCount;

    const struct {
        const char* what;
        ByteVector block;
    } cases[] = {
        {"empty", {}},
        {"no TIFF header", {'J', 'U', 'N', 'K', 0, 0, 0, 8, 0, 0}},
        {"first directory past the end", patched(4, t.u32(0xFFFFFFF0))},
        {"first directory inside the header", patched(4, t.u32(2))},
        {"EXIF directory pointing at the first", patched(exifLinkValue, t.u32(8))},
        {"EXIF directory past the end", patched(exifLinkValue, t.u32(0x7FFFFFFF))},
        {"next directory is the first again", patched(nextLink, t.u32(8))},
        {"first directory with 65535 entries", patched(8, t.u16(0xFFFF))},
        {"cut inside the first directory", ByteVector(good.begin(), good.begin() + 30)},
        {"only a header", ByteVector(good.begin(), good.begin() + 8)},
    };
    ScratchFolder folder;
    const ByteVector plain = encodeWith(codec::makeJpegWriter(), *distinctPicture(7, 4));
    writeFile(folder.file("plain.jpg"), plain);
    const auto stored = loadFile(folder.file("plain.jpg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each layer must reject the block: the soundness check, the orientation read (which falls
        // back to 1), and the rewrite for saving (which returns nothing).
        EXPECT_FALSE(codec::exifIsSound(c.block));
        EXPECT_EQ(codec::exifOrientation(c.block), 1);
        EXPECT_TRUE(codec::exifForSaving(c.block, 7, 4).empty());
        const std::string name = folder.file("broken.jpg");
        writeFile(name, withJpegSegments(plain, c.block));
        const auto opened = loadFile(name);
        // The sound block asks for orientation 6, but a broken one must not turn the picture.
        expectUpright(*stored, *opened, 1);
        EXPECT_TRUE(!opened->metadata() || opened->metadata()->exif.empty());
    }
    // The unpatched block passes, so each rejection above comes from its patch alone.
    EXPECT_TRUE(codec::exifIsSound(good));
}

TEST(BrokenExif, ABrokenBlockBeforeASoundOneIsPassedOver)
{
    ScratchFolder folder;
    const ByteVector plain = encodeWith(codec::makeJpegWriter(), *distinctPicture(7, 4));
    writeFile(folder.file("plain.jpg"), plain);
    // A header whose first directory at offset 8 claims more entries than the ten-byte block
    // holds.
    const ByteVector broken = {'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF};
    // Each call puts its segment first: the broken one ends up before the sound one.
    writeFile(folder.file("two.jpg"), withJpegSegments(withJpegSegments(plain, cameraExif(6, 7, 4)), broken));
    // The sound block's orientation 6 still applies after the broken block is skipped.
    expectUpright(*loadFile(folder.file("plain.jpg")), *loadFile(folder.file("two.jpg")), 6);
}

TEST(BrokenExif, PngWithABadEXifChunkStillOpens)
{
    ScratchFolder folder;
    const auto stored = distinctPicture(5, 3);
    const ByteVector plain = encodeWith(codec::makePngWriter(), *stored);
    // An empty chunk, a single byte, and a header cut short.
    for (const ByteVector& block : {ByteVector{}, ByteVector{'X'}, ByteVector{'M', 'M', 0, 42, 0xFF, 0, 0, 0}}) {
        writeFile(folder.file("bad.png"), withPngExif(plain, block));
        expectUpright(*stored, *loadFile(folder.file("bad.png")), 1);
    }
}

// The road of a phone photo: opened upright, turned, saved; the saved file says who took
// it and when, that it is upright, and how large it is now, and keeps its profile.
TEST(MetadataTravels, ThroughATurnIntoJpegAndPng)
{
    ScratchFolder folder;
    const ByteVector icc = iccProfile(300);
    const ByteVector plain = encodeWith(codec::makeJpegWriter(), *distinctPicture(7, 4));
    // A 7 x 4 stored picture with orientation 6 opens as 4 x 7; the profile is 300 bytes.
    writeFile(folder.file("photo.jpg"), withJpegSegments(plain, cameraExif(6, 7, 4), icc));
    auto picture = loadFile(folder.file("photo.jpg"));
    ASSERT_EQ(picture->width(), 4);
    ASSERT_EQ(picture->height(), 7);
    const auto turned = picture->rotatedClockwise();
    // One clockwise turn brings the held picture to 7 x 4, so the saved dimensions below differ
    // from the opened ones.
    picture->assignBitmap(*turned); // as the editor turns its picture

    for (const char* ext : {"jpg", "png"}) {
        SCOPED_TRACE(ext);
        const std::string name = folder.file(std::string("saved.") + ext);
        saveToFile(*picture, name);
        const auto saved = loadFile(name);
        ASSERT_TRUE(saved->metadata());
        EXPECT_EQ(saved->metadata()->icc, icc);
        const auto exif = parse(saved->metadata()->exif);
        ASSERT_TRUE(exif);
        EXPECT_EQ(text(exif.get(), EXIF_IFD_0, EXIF_TAG_MAKE), "Kyiv Optics");
        EXPECT_EQ(text(exif.get(), EXIF_IFD_0, EXIF_TAG_MODEL), "Ramka 7");
        EXPECT_EQ(text(exif.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME), "2026:08:24 10:00:00");
        EXPECT_EQ(text(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL), "2026:08:24 09:59:58");
        EXPECT_EQ(number(exif.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
        EXPECT_EQ(number(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 7);
        EXPECT_EQ(number(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), 4);
        // A thumbnail would show the old orientation and size, so both the thumbnail data and its
        // directory are dropped.
        EXPECT_EQ(exif->size, 0u) << "the old thumbnail is dropped";
        EXPECT_EQ(exif->ifd[EXIF_IFD_1]->count, 0u);
        // Saved upright: opening it again turns nothing.
        EXPECT_EQ(saved->width(), 7);
        EXPECT_EQ(saved->height(), 4);
    }
    // The JPEG file holds the profile in one APP2 segment, byte for byte.
    const ByteVector savedJpeg = readFile(folder.file("saved.jpg"));
    // The ICC marker label followed by sequence number 1 and segment count 1; finding it directly
    // before the whole profile shows one segment holds all of it.
    const ByteVector label = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    ByteVector expected = label;
    expected.insert(expected.end(), icc.begin(), icc.end());
    EXPECT_NE(std::search(savedJpeg.begin(), savedJpeg.end(), expected.begin(), expected.end()), savedJpeg.end());
}

TEST(MetadataTravels, AWideSaveTurnsAShortDimensionIntoALongOne)
{
    const ByteVector tiff = cameraExif(1, 10, 10);
    // 70000 does not fit a SHORT, so the dimension must be written as LONG to come back intact.
    const auto exif = parse(codec::exifForSaving(tiff, 70000, 3));
    ASSERT_TRUE(exif);
    EXPECT_EQ(number(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 70000);
    EXPECT_EQ(number(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), 3);
}

TEST(MetadataTravels, FormatsThatCannotHoldItSaveWithoutIt)
{
    ScratchFolder folder;
    auto picture = distinctPicture(4, 3);
    auto metadata = std::make_shared<PictureMetadata>();
    metadata->exif = cameraExif(1, 4, 3);
    metadata->icc = iccProfile();
    picture->setMetadata(metadata);
    for (const char* ext : {"bmp", "pcx", "xpm", "pbm"}) {
        const std::string name = folder.file(std::string("x.") + ext);
        saveToFile(*picture, name);
        // Each of these formats loads back with no metadata, so none of it was written.
        EXPECT_FALSE(loadFile(name)->metadata()) << ext;
    }
}

TEST(MetadataTravels, CopiesAndTurnsKeepItANewPictureReplacesIt)
{
    auto picture = distinctPicture(4, 3);
    auto metadata = std::make_shared<PictureMetadata>();
    metadata->icc = iccProfile();
    picture->setMetadata(metadata);
    // Pointer equality: the copies share the same metadata object rather than holding copies of
    // it.
    EXPECT_EQ(picture->clone()->metadata(), picture->metadata());
    EXPECT_EQ(picture->rotatedClockwise()->metadata(), picture->metadata());
    EXPECT_EQ(picture->rotatedCounterClockwise()->metadata(), picture->metadata());
    EXPECT_EQ(picture->resample(2, 2, rmFineResample)->metadata(), picture->metadata());
    EXPECT_EQ(copyPart(*picture, Rect{1, 0, 3, 2})->metadata(), picture->metadata());
    ScreenBitmap copy;
    copy.assignBitmap(*picture);
    EXPECT_EQ(copy.metadata(), picture->metadata());
    // Assigning a picture that has no metadata clears the old metadata instead of keeping it.
    copy.assignBitmap(*distinctPicture(2, 2));
    EXPECT_FALSE(copy.metadata());
}

TEST(MetadataTravels, APictureWithoutMetadataSavesAsBefore)
{
    // The same bytes as a writer without any notion of metadata: nothing is added.
    const auto picture = distinctPicture(6, 5);
    for (auto make : {codec::makeJpegWriter, codec::makePngWriter}) {
        const ByteVector bytes = encodeWith(make(), *picture);
        const ByteVector exifMark = {'E', 'x', 'i', 'f', 0, 0};
        // Without metadata the writers add no APP1 EXIF segment or PNG chunk holding that mark.
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), exifMark.begin(), exifMark.end()), bytes.end());
    }
}

TEST(IccProfile, OnlyTheDeclaredLengthIsTaken)
{
    // The profile's header declares 200 bytes; extra bytes past that length are ignored.
    ByteVector p = iccProfile(200);
    ByteVector longer = p;
    longer.resize(260, 0xEE);
    EXPECT_EQ(codec::iccFromFile(longer), p);
    // A 199-byte prefix still declares 200 bytes, so it is rejected as too short.
    EXPECT_TRUE(codec::iccFromFile(ByteVector(p.begin(), p.begin() + 199)).empty()) << "declares more than it has";
    ByteVector noSignature = p;
    // Byte 36 is inside the profile's signature field; changing it must make the data no profile.
    noSignature[36] = 'x';
    EXPECT_TRUE(codec::iccFromFile(noSignature).empty());
    // 100 zero bytes declare a length of zero and have no signature.
    EXPECT_TRUE(codec::iccFromFile(ByteVector(100, 0)).empty());
}

// Every prefix of a JPEG and a PNG with metadata reads or fails cleanly.
TEST(MetadataTravels, TruncatedFilesFailCleanly)
{
    const ByteVector jpeg = withJpegSegments(encodeWith(codec::makeJpegWriter(), *distinctPicture(5, 3)),
                                             cameraExif(6, 5, 3), iccProfile());
    const ByteVector png = withPngExif(encodeWith(codec::makePngWriter(), *distinctPicture(5, 3)), cameraExif(6, 5, 3));
    const auto jpegReader = codec::makeJpegReader();
    const auto pngReader = codec::makePngReader();
    // Every prefix from empty to one byte short is fed to the matching reader.
    for (const auto& [reader, file] : {std::pair{jpegReader.get(), jpeg}, std::pair{pngReader.get(), png}})
        for (std::size_t n = 0; n < file.size(); ++n) {
            ScreenBitmap b;
            try {
                // A prefix must either decode or throw ImageError; any other exception, or a
                // crash, fails the test.
                reader->read(codec::Bytes(file.data(), n), b);
            } catch (const ImageError&) {
            }
        }
}

} // namespace
} // namespace ramkor
