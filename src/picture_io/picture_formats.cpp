// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/picture_formats.h"

#include "picture_io/codec/animated_gif.h"
#include "picture_io/codec/library_codecs.h"
#include "picture_io/codec/modern_codecs.h"
#include "picture_io/codec/own_codecs.h"

#include <algorithm>
#include <cctype>

namespace ramkor {

namespace {

// Takes its argument by value and lowers the copy. Each char goes through unsigned char, so bytes
// above 127 reach std::tolower as non-negative values.
std::string lowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Type names are compared without regard to case. The JPEG writer's "JPEG graphics" therefore
// lands in the same entry as the reader's "JPEG Graphics".
bool sameTypeName(const std::string& a, const std::string& b)
{
    return lowerCase(a) == lowerCase(b);
}

// The order of these calls is the order of handlers(). Because entry() reuses an entry by type
// name, and a reader or writer slot is only filled while it is empty, the first registration for a
// name wins.
ImageHandlerRegistry buildRegistry()
{
    using namespace codec;
    ImageHandlerRegistry r;
    // The codecs of the picture layer, each registering as its own unit does.
    r.registerReader("BMP Format", "bmp", makeBmpReader);
    r.registerWriter("BMP Format", "bmp", makeBmpWriter);
    r.registerReader("Portable Network Graphics", "png", makePngReader);
    r.registerWriter("Portable Network Graphics", "png", makePngWriter);
    // Stored lower-cased as "pnm;pgm;pbm". The writer on the next line has another type name, so
    // it gets an entry of its own.
    r.registerReader("PNM Format", "PNM;PGM;PBM", makePnmReader);
    r.registerWriter("PBM Format", "pbm", makePbmWriter);
    r.registerReader("JPEG Graphics", "jpg;jpeg", makeJpegReader);
    r.registerWriter("JPEG graphics", "jpg;jpeg", makeJpegWriter);
    r.registerReader("GIF Graphics", "gif", makeGifLibReader);
    r.registerReader("PCX Format", "pcx", makePcxReader);
    r.registerWriter("PCX Format", "pcx", makePcxWriter);
    r.registerReader("XPM Format", "xpm", makeXpmReader);
    r.registerWriter("XPM Format", "xpm", makeXpmWriter);
    // The engine's own entries: writer first, then reader.
    r.registerWriter("Personal Computer eXchange", "pcx", makePcxWriter);
    r.registerReader("Personal Computer eXchange", "pcx", makePcxReader);
    r.registerWriter("X Pixmap", "xpm", makeXpmWriter);
    r.registerReader("X Pixmap", "xpm", makeXpmReader);
    // The GIF reader is registered last, so a .gif file reaches it first.
    r.registerReader("Animated GIF", AnimatedGif::FileExtensions, makeAnimatedGifReader);
    // The formats beyond the eleven entries above come after them, so that every file
    // those read keeps its reader.
    r.registerReader("WebP Image", "webp", makeWebpReader);
    r.registerWriter("WebP Image", "webp", makeWebpWriter);
    r.registerReader("TIFF Format", "tif;tiff", makeTiffReader);
    r.registerWriter("TIFF Format", "tif;tiff", makeTiffWriter);
    r.registerReader("HEIF Image", "heic;heif", makeHeifReader);
    // The same factory serves two entries, one per type name.
    r.registerReader("AVIF Image", "avif", makeHeifReader);
    r.registerReader("JPEG XL Image", "jxl", makeJxlReader);
    // Each name must already be registered. entry() would otherwise append an entry with empty
    // extensions and no factories, just to carry the flag.
    for (const char* library : {"Portable Network Graphics", "JPEG Graphics", "GIF Graphics", "WebP Image",
                                "TIFF Format", "HEIF Image", "AVIF Image", "JPEG XL Image"})
        r.readInDecoder(library);
    r.refuseNamesWithoutExtension("WebP Image");
    r.refuseNamesWithoutExtension("TIFF Format");
    return r;
}

// Splits on ';' and skips empty pieces. For "jpg;jpeg": the first piece ends at 3 and gives "jpg";
// find then returns npos, which is clamped to 8 and gives "jpeg"; from becomes 9 and the loop
// ends. An empty text gives an empty vector, and "a;;b" gives {"a", "b"}.
std::vector<std::string> splitExtensions(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t to = std::min(text.find(';', from), text.size());
        if (to > from)
            out.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

} // namespace

// A linear search by case-insensitive type name. An existing entry keeps its stored extensions
// whatever is passed in. The returned reference is into the vector, so it is only valid until the
// next push_back.
ImageHandler& ImageHandlerRegistry::entry(const std::string& typeName, const std::string& extensions)
{
    for (ImageHandler& h : m_handlers)
        if (sameTypeName(h.typeName, typeName))
            return h;
    // Extensions are lowered here, so matches() can compare against a lower-case ext.
    m_handlers.push_back({typeName, lowerCase(extensions), nullptr, nullptr});
    return m_handlers.back();
}

void ImageHandlerRegistry::registerReader(const std::string& typeName, const std::string& extensions,
                                          ReaderFactory reader)
{
    ImageHandler& h = entry(typeName, extensions);
    if (!h.reader)
        h.reader = reader;
}

void ImageHandlerRegistry::registerWriter(const std::string& typeName, const std::string& extensions,
                                          WriterFactory writer)
{
    ImageHandler& h = entry(typeName, extensions);
    if (!h.writer)
        h.writer = writer;
}

// Appending ";" to both sides lets the last listed extension match like the others. Example:
// "jpg;jpeg;" contains "jpeg;".
bool ImageHandlerRegistry::matches(const ImageHandler& handler, const std::string& ext)
{
    return (handler.extensions + ";").find(ext + ";") != std::string::npos;
}

const ImageHandlerRegistry& imageHandlers()
{
    // A function-local static: built on the first call, and its initialization is thread-safe
    // under C++11.
    static const ImageHandlerRegistry registry = buildRegistry();
    return registry;
}

std::vector<PictureFormat> pictureFormats()
{
    // One line per format the picture layer knows, then the engine's "Animated GIF"; the
    // engine's second PCX and XPM entries name formats already listed.
    std::vector<PictureFormat> out;
    for (const ImageHandler& h : imageHandlers().handlers()) {
        // The comparison is exact and case-sensitive, so it drops only the entries registered
        // under these two spellings.
        if (h.typeName == "Personal Computer eXchange" || h.typeName == "X Pixmap")
            continue;
        // canRead and canWrite reflect which factories the entry holds. "PNM Format" is read-only
        // and "PBM Format" is write-only.
        out.push_back({h.typeName, splitExtensions(h.extensions), h.reader != nullptr, h.writer != nullptr});
    }
    // Moves "Animated GIF" to the end while keeping every other entry in registration order.
    std::stable_partition(out.begin(), out.end(),
                          [](const PictureFormat& f) { return f.description != "Animated GIF"; });
    return out;
}

// Only '/' counts as a separator. "dir.v2/file" gives "" because the dot lies before the slash;
// "Pic.PNG" gives "png"; "name." gives "".
std::string fileExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return lowerCase(fileName.substr(dot + 1));
}

} // namespace ramkor
