// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing picture files through the registry of picture_formats.h.
#include "picture_io/picture_file.h"
#include "picture_io/atomic_replace.h"
#include "picture_io/codec/library_codecs.h"
#include "picture_io/decoding_process.h"
#include "picture_io/exif.h"
#include "picture_io/file_bytes.h"
#include "picture_io/picture_formats.h"
#include "raster/core/decoded_rows.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace ramkor {

namespace {

std::string quoted(const std::string& fileName)
{
    return "\"" + fileName + "\"";
}

bool fileExists(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The latest failure of a reader or writer, kept while the registry walk goes on. A
// picture that does not fit in memory stays an OutOfMemory when it is reported.
struct Failure {
    bool happened = false;
    bool outOfMemory = false;
    std::string message;

    void remember(const std::string& text, bool memory)
    {
        happened = true;
        outOfMemory = memory;
        message = text;
    }

    [[noreturn]] void raise(const std::string& prefix) const
    {
        if (outOfMemory)
            throw OutOfMemory(prefix + message);
        throw ImageError(prefix + message);
    }
};

// One reader's try at the picture. Rows it began to hand out are given up when it fails,
// before another reader may size the picture anew.
void readWith(const ImageHandler& handler, codec::ImageReader& reader, codec::Bytes bytes, CustomBitmap& target)
{
    target.setMetadata(nullptr); // none left over from a reader that failed
    try {
        if (handler.readsInDecoder && decoding::useDecoder() && !decoding::decoderPath().empty())
            decoding::decodeInProcess(handler.typeName, bytes, target);
        else
            reader.read(bytes, target);
    } catch (...) {
        rows::stopped(target, false);
        throw;
    }
}

// Runs one reader or writer attempt, turning its exceptions into the remembered failure.
template <typename Attempt> bool attempt(Failure& failure, Attempt&& run)
{
    try {
        run();
        return true;
    } catch (const Cancelled&) {
        throw; // the user stopped the work: no other reader or writer is tried
    } catch (const OutOfMemory& e) {
        failure.remember(e.what(), true);
    } catch (const Error& e) {
        failure.remember(e.what(), false);
    } catch (const std::bad_alloc&) {
        failure.remember("Out of memory", true);
    }
    return false;
}

// `file` keeps the bytes that were read, for a reader that described them as a JPEG
// source.
void readPicture(const std::string& fileName, CustomBitmap& target, FileBytes& file)
{
    const std::string ext = fileExtension(fileName);
    const auto& handlers = imageHandlers().handlers();
    bool haveData = false;
    bool anyMatch = false;
    Failure failure;

    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->reader || !ImageHandlerRegistry::matches(*h, ext))
            continue;
        anyMatch = true;
        const bool done = attempt(failure, [&] {
            if (!fileExists(fileName))
                throw ImageError("File " + quoted(fileName) + " does not exist");
            if (!haveData) {
                if (!file.read(fileName))
                    throw ImageError("Unable to open file " + quoted(fileName));
                haveData = true;
            }
            const auto reader = h->reader();
            if (!reader->checkContents(file.bytes()))
                throw ImageError("Wrong image format");
            readWith(*h, *reader, file.bytes(), target);
        });
        if (done)
            return;
    }
    if (anyMatch)
        failure.raise("Error while reading stream: ");

    // No extension matched: the content decides, newest reader first.
    bool opened = false;
    try {
        opened = file.read(fileName);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("Out of memory");
    }
    if (!opened)
        throw ImageError("Unable to open file " + quoted(fileName));
    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->reader)
            continue;
        std::unique_ptr<codec::ImageReader> reader;
        bool recognised = false;
        try {
            reader = h->reader();
            recognised = reader->checkContents(file.bytes());
        } catch (const std::exception& e) {
            throw ImageError(std::string("Error while determining image type of stream: ") + e.what());
        }
        if (recognised && attempt(failure, [&] { readWith(*h, *reader, file.bytes(), target); }))
            return;
    }
    if (failure.happened)
        failure.raise("Error while reading stream: ");
    throw ImageError("Can't determine image type of stream");
}

void writePicture(const CustomBitmap& source, const std::string& fileName)
{
    // Refused before anything is opened: a file that is there stays as it was.
    if (source.width() <= 0 || source.height() <= 0)
        throw ImageError("There is no picture to save");
    const std::string ext = fileExtension(fileName);
    std::vector<std::uint8_t> bytes;
    if (ext == "png") {
        // The PNG writer's own failure is the message.
        codec::makePngWriter()->write(source, bytes);
        replaceFile(fileName, bytes);
        return;
    }
    if (ext == "xpm" && std::int64_t{source.width()} * source.height() > 32768)
        throw ImageError("Image is too big to be saved as XPM");

    const auto& handlers = imageHandlers().handlers();
    Failure failure;
    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->writer || !ImageHandlerRegistry::matches(*h, ext) || (ext.empty() && !h->writesNamesWithoutExtension))
            continue;
        bytes.clear();
        if (attempt(failure, [&] { h->writer()->write(source, bytes); })) {
            replaceFile(fileName, bytes);
            return;
        }
    }
    if (failure.happened)
        failure.raise("Error while writing stream: ");
    // Saying nothing here would let the user believe the picture was saved.
    throw ImageError("No picture format writes files with the extension \"." + ext + "\"");
}

// Every pixel whose alpha is 0 becomes TransparentPixel.
void clearColoursUnderNoAlpha(CustomBitmap& bitmap)
{
    // A word below 0x01000000 has alpha 0; one that is 0 already needs no write. w - 1
    // (unsigned) is below 0x00FFFFFF exactly for the words to clear, so blocks are
    // checked by their smallest w - 1 (a loop the compiler turns into vector minimums)
    // and written only when one of their pixels needs it: most pictures have none, and
    // the parts of a block a reader left untouched stay untouched (never paged in).
    Pixel* p = bitmap.pixels();
    const std::int64_t n = bitmap.pixelCount();
    constexpr int Block = 64;
    constexpr std::uint32_t ToClear = 0x00FFFFFFu;
    const auto wordBelow = [p](std::int64_t at) {
        std::uint32_t word; // read as a word without a word pointer over the pixels
        std::memcpy(&word, p + at, sizeof word);
        return word - 1u;
    };
    std::int64_t i = 0;
    for (; i + Block <= n; i += Block) {
        std::uint32_t smallest = 0xFFFFFFFFu;
        for (int k = 0; k < Block; ++k)
            smallest = std::min(smallest, wordBelow(i + k));
        if (smallest < ToClear)
            for (int k = 0; k < Block; ++k)
                if (wordBelow(i + k) < ToClear)
                    p[i + k] = TransparentPixel;
    }
    for (; i < n; ++i)
        if (wordBelow(i) < ToClear)
            p[i] = TransparentPixel;
    bitmap.markPixelsChanged();
}

} // namespace

void loadFromFile(CustomBitmap& bitmap, const std::string& fileName)
{
    const DrawMode savedMode = bitmap.pixelWriteMode();
    bitmap.setPixelWriteMode(dmSet);
    bitmap.setClip(Rect{0, 0, bitmap.width(), bitmap.height()});
    bitmap.setMetadata(nullptr);
    const Pixel* oldBlock = bitmap.pixels();
    const std::int32_t oldWidth = bitmap.width(), oldHeight = bitmap.height();
    FileBytes file;
    try {
        readPicture(fileName, bitmap, file);
    } catch (...) {
        rows::stopped(bitmap, false);
        bitmap.setPixelWriteMode(savedMode);
        // A reader that sized the picture and then failed or was stopped gives its block
        // back at once: clearing colours in pixels nobody will see would write (and so
        // take) the memory of the whole declared picture, which for a lying header is
        // most of the machine. Pixels no reader replaced are the bitmap's own, and are
        // cleared as after a read.
        if (bitmap.pixels() != oldBlock || bitmap.width() != oldWidth || bitmap.height() != oldHeight) {
            bitmap.setSize(0, 0);
            bitmap.markPixelsChanged();
        } else {
            clearColoursUnderNoAlpha(bitmap);
        }
        throw;
    }
    const MetadataPtr read = bitmap.metadata();
    rows::stopped(bitmap, !codec::turnsUpright(bitmap));
    bitmap.setPixelWriteMode(savedMode);
    clearColoursUnderNoAlpha(bitmap);
    // The pixels are the file's own: a JPEG source keeps the bytes its blocks come from.
    if (read && read->jpeg && read->jpeg->file && !read->jpeg->file->bytes) {
        auto withBytes = std::make_shared<PictureMetadata>(*read);
        auto jpegFile = std::make_shared<JpegFile>(*read->jpeg->file);
        jpegFile->byteCount = file.size();
        jpegFile->bytes = file.release();
        withBytes->jpeg->file = std::move(jpegFile);
        bitmap.setMetadata(std::move(withBytes));
    } else {
        bitmap.setMetadata(read);
    }
    // A photo whose file says "turn me" is handed over upright.
    codec::turnUpright(bitmap);
}

void saveToFile(const CustomBitmap& bitmap, const std::string& fileName)
{
    writePicture(bitmap, fileName);
}

} // namespace ramkor
