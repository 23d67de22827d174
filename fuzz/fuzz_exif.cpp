// SPDX-License-Identifier: GPL-3.0-or-later
// The EXIF path: a JPEG or PNG read with its EXIF block and colour profile, turned upright
// as its orientation says, and written as JPEG and PNG with the metadata carried over; any
// other input is taken as a bare EXIF block. The engine's errors are the expected outcome
// of bad input; a crash, a sanitizer report or an inconsistent result is a finding.
#include "fuzz_target.h"
#include "picture_io/codec/library_codecs.h"
#include "picture_io/exif.h"

#include <vector>

namespace {

using namespace ramkor;

// What a writer puts into a file must read back as a sound block that says "upright".
void checkSavedExif(const std::vector<std::uint8_t>& saved)
{
    if (saved.empty())
        return;
    if (!codec::exifIsSound(saved) || codec::exifOrientation(saved) != 1)
        __builtin_trap();
}

void bareBlock(codec::Bytes bytes)
{
    const std::vector<std::uint8_t> tiff = codec::exifFromFile(bytes);
    const int orientation = codec::exifOrientation(tiff);
    if (orientation < 1 || orientation > 8)
        __builtin_trap();
    checkSavedExif(codec::exifForSaving(tiff, 3, 70000));
    (void)codec::iccFromFile(bytes);
}

void writeAndReadBack(const CustomBitmap& picture, codec::ImageWriter& writer, codec::ImageReader& reader)
{
    std::vector<std::uint8_t> file;
    try {
        writer.write(picture, file);
    } catch (const Error&) {
        return;
    }
    fuzz::LimitedBitmap back;
    back.setPixelWriteMode(dmSet);
    try {
        reader.read(file, back);
    } catch (const Error&) {
        __builtin_trap(); // what we wrote must read
    }
    const MetadataPtr& source = picture.metadata();
    const MetadataPtr& read = back.metadata();
    if (read && !read->exif.empty())
        checkSavedExif(read->exif);
    // A profile is carried byte for byte, or left out where the format's library refuses it.
    if (read && !read->icc.empty() && (!source || read->icc != source->icc))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto jpegReader = codec::makeJpegReader();
    static const auto pngReader = codec::makePngReader();
    static const auto jpegWriter = codec::makeJpegWriter();
    static const auto pngWriter = codec::makePngWriter();
    const codec::Bytes bytes(data, size);
    codec::ImageReader* reader = jpegReader->checkContents(bytes)  ? jpegReader.get()
                                 : pngReader->checkContents(bytes) ? pngReader.get()
                                                                   : nullptr;
    if (!reader) {
        bareBlock(bytes);
        return 0;
    }
    fuzz::LimitedBitmap picture;
    picture.setPixelWriteMode(dmSet);
    try {
        reader->read(bytes, picture);
        codec::turnUpright(picture);
    } catch (const Error&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Writing costs time in proportion to the pixels; the metadata is what is tested.
    if (picture.pixelCount() == 0 || picture.pixelCount() > (1 << 16))
        return 0;
    writeAndReadBack(picture, *jpegWriter, *jpegReader);
    writeAndReadBack(picture, *pngWriter, *pngReader);
    return 0;
}
