// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF through libtiff, from and to bytes in memory. The common layouts (8 or 16 bits per
// sample, RGB or grey, with or without alpha, in strips or tiles) are converted here, so
// that 16-bit samples keep their high byte and unassociated alpha stays exact; every
// other layout goes through libtiff's RGBA interface. libtiff reports errors through a
// handler per open file and never jumps.
#include "picture_io/codec/modern_codecs.h"

#include "picture_io/exif.h"
#include "raster/core/progress.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace ramkor::codec {

namespace {

// The open file's bytes, and the first error libtiff reported about them.
struct TiffStream {
    const std::uint8_t* data = nullptr;       // reading
    std::vector<std::uint8_t>* out = nullptr; // writing: the file starts at base
    std::size_t base = 0;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    bool failed = false;
    char message[256] = {};
};

int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* s = static_cast<TiffStream*>(user);
    if (!s->failed) {
        s->failed = true;
        char text[200];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(s->message, sizeof s->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: warnings say nothing the user can act on
}

tmsize_t readProc(thandle_t h, void* to, tmsize_t n)
{
    auto* s = static_cast<TiffStream*>(h);
    if (n < 0 || s->pos >= s->size)
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), s->size - s->pos);
    if (s->data)
        std::memcpy(to, s->data + s->pos, count);
    else
        std::memcpy(to, s->out->data() + s->base + s->pos, count);
    s->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t h, void* from, tmsize_t n)
{
    auto* s = static_cast<TiffStream*>(h);
    if (!s->out || n < 0)
        return -1;
    const std::size_t count = static_cast<std::size_t>(n);
    try {
        const std::size_t end = s->base + static_cast<std::size_t>(s->pos) + count;
        if (s->out->size() < end)
            s->out->resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(s->out->data() + s->base + s->pos, from, count);
    s->pos += count;
    s->size = std::max(s->size, s->pos);
    return n;
}

toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto* s = static_cast<TiffStream*>(h);
    std::uint64_t to = offset;
    if (whence == SEEK_CUR)
        to = s->pos + offset;
    else if (whence == SEEK_END)
        to = s->size + offset;
    // A reader may not go past the end; a writer fills the gap when it writes.
    if (s->data && to > s->size)
        return static_cast<toff_t>(-1);
    s->pos = to;
    return to;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return static_cast<TiffStream*>(h)->size;
}

// Lets libtiff read the bytes where they are instead of copying them.
int mapProc(thandle_t h, void** base, toff_t* size)
{
    auto* s = static_cast<TiffStream*>(h);
    if (!s->data)
        return 0;
    *base = const_cast<std::uint8_t*>(s->data);
    *size = s->size;
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

struct TiffFile {
    TIFF* tif = nullptr;
    ~TiffFile()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// libtiff's largest single allocation (a strip or tile buffer, a tag's array): a quarter
// of the machine, so that a header cannot make it take the rest.
tmsize_t libraryMemoryLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return tmsize_t{1} << 30;
    return static_cast<tmsize_t>(static_cast<unsigned long>(pages) / 4 * static_cast<unsigned long>(pageSize));
}

TIFF* openTiff(TiffStream& stream, const char* mode)
{
    struct Options {
        TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
        ~Options() { TIFFOpenOptionsFree(o); }
    } options;
    if (!options.o)
        throw OutOfMemory("Out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.o, onError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options.o, onWarning, &stream);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.o, libraryMemoryLimit());
    return TIFFClientOpenExt("TIFF", mode, &stream, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                             unmapProc, options.o);
}

[[noreturn]] void fail(const TiffStream& stream, const char* otherwise)
{
    throw ImageError(stream.failed ? stream.message : otherwise);
}

// ---- reading ----

// How a row of samples becomes pixels on the own path.
struct Layout {
    int bits = 8;      // 8 or 16
    int samples = 3;   // per pixel, alpha and extra samples included
    bool grey = false; // one colour sample, else three
    bool whiteIsZero = false;
    int alphaIndex = -1; // the sample that holds alpha, -1 for none
    bool associated = false;
};

inline std::uint8_t highByte(const std::uint8_t* p, int bits, int index)
{
    if (bits == 8)
        return p[index];
    std::uint16_t v;
    std::memcpy(&v, p + std::ptrdiff_t{2} * index, 2); // libtiff hands samples in the machine's order
    return static_cast<std::uint8_t>(v >> 8);
}

// Colour from a premultiplied channel: c * 255 / alpha, rounded, at most 255.
inline std::uint8_t unpremultiply(unsigned c, unsigned alpha)
{
    return static_cast<std::uint8_t>(std::min(255u, (c * 255 + alpha / 2) / alpha));
}

void convertRow(const Layout& l, const std::uint8_t* in, Pixel* out, std::uint32_t count)
{
    if (l.bits == 8 && !l.grey && l.alphaIndex < 0) {
        const int step = l.samples;
        for (std::uint32_t x = 0; x < count; ++x, in += step)
            out[x] = Pixel{in[2], in[1], in[0], 255};
        return;
    }
    if (l.bits == 8 && !l.grey && l.alphaIndex == 3 && l.samples == 4 && !l.associated) {
        for (std::uint32_t x = 0; x < count; ++x, in += 4)
            out[x] = Pixel{in[2], in[1], in[0], in[3]};
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(l.samples) * (l.bits / 8);
    for (std::uint32_t x = 0; x < count; ++x, in += stride) {
        Pixel p;
        if (l.grey) {
            std::uint8_t v = highByte(in, l.bits, 0);
            if (l.whiteIsZero)
                v = static_cast<std::uint8_t>(255 - v);
            p = Pixel{v, v, v, 255};
        } else {
            p = Pixel{highByte(in, l.bits, 2), highByte(in, l.bits, 1), highByte(in, l.bits, 0), 255};
        }
        if (l.alphaIndex >= 0) {
            p.alpha = highByte(in, l.bits, l.alphaIndex);
            if (l.associated) {
                if (p.alpha == 0)
                    p = TransparentPixel;
                else {
                    p.red = unpremultiply(p.red, p.alpha);
                    p.green = unpremultiply(p.green, p.alpha);
                    p.blue = unpremultiply(p.blue, p.alpha);
                }
            }
        }
        out[x] = p;
    }
}

// The own path's layout, or false when libtiff's RGBA interface has to convert the file.
bool ownLayout(TIFF* tif, Layout& l)
{
    std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT)
        return false;
    if (photometric == PHOTOMETRIC_RGB && samples >= 3)
        l.grey = false;
    else if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples >= 1)
        l.grey = true;
    else
        return false;
    l.bits = bits;
    l.samples = samples;
    l.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    const int colours = l.grey ? 1 : 3;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && samples > colours) {
        // As libtiff reads it: an unspecified first extra sample of RGB is premultiplied alpha.
        if (extra[0] == EXTRASAMPLE_ASSOCALPHA || (extra[0] == EXTRASAMPLE_UNSPECIFIED && !l.grey && samples > 3)) {
            l.alphaIndex = colours;
            l.associated = true;
        } else if (extra[0] == EXTRASAMPLE_UNASSALPHA) {
            l.alphaIndex = colours;
        }
    }
    return true;
}

// A compressed strip or tile can grow by at most so many times when decoded (deflate by
// about 1032, LZW by under 4096 with its 12-bit codes, PackBits by 64). A header that
// promises far more pixels than its data can hold is refused before the memory is taken.
void refuseSizeBeyondTheData(TIFF* tif, std::uint32_t width, std::uint32_t height, std::size_t fileSize)
{
    if (double(width) * height > 2147483647.0)
        return; // "Image too big" is the message for that
    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    double growth = 0;
    switch (compression) {
    case COMPRESSION_NONE:
        growth = 1.01;
        break;
    case COMPRESSION_PACKBITS:
        growth = 65;
        break;
    case COMPRESSION_LZW:
        growth = 4100;
        break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        growth = 1100;
        break;
    default:
        return; // no simple bound
    }
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t* sizes = nullptr;
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes)
        return; // libtiff reports what is missing when it reads
    // libtiff may have estimated the counts itself; no strip holds more than the file.
    double stored = 0;
    double largest = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        stored += static_cast<double>(sizes[i]);
        largest = std::max(largest, static_cast<double>(sizes[i]));
    }
    stored = std::min(stored, static_cast<double>(fileSize));
    largest = std::min(largest, static_cast<double>(fileSize));
    const double decoded = static_cast<double>(width) * height * samples * bits / 8;
    if (decoded > (stored + 1024) * growth)
        throw ImageError("TIFF image data is too short for the picture's size");
    // A tile is decoded whole, its part beyond the picture too, into a buffer of its
    // full size: its own data must be able to fill it.
    if (tiled && static_cast<double>(TIFFTileSize64(tif)) > (largest + 1024) * growth)
        throw ImageError("TIFF image data is too short for the picture's size");
}

// Tiles are multiples of 16 pixels; one that reaches more than that beyond the picture
// (and beyond the usual tile sizes) holds nothing of it, and would only cost memory.
void refuseTilesBeyondThePicture(TIFF* tif, std::uint32_t width, std::uint32_t height)
{
    if (!TIFFIsTiled(tif))
        return;
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const auto fits = [](std::uint64_t tile, std::uint64_t picture) {
        constexpr std::uint64_t UsualTile = 1024;
        return tile <= std::max((picture + 15) / 16 * 16, UsualTile);
    };
    if (!fits(tileWidth, width) || !fits(tileHeight, height))
        throw ImageError("Invalid TIFF tile size");
}

// Hands the target rows y0 .. y0 + count - 1 from band (count rows of width pixels).
void emitRows(CustomBitmap& target, const DirectRows& direct, std::uint32_t y0, std::uint32_t count, const Pixel* band)
{
    const auto width = static_cast<std::size_t>(target.width());
    for (std::uint32_t r = 0; r < count; ++r) {
        const auto y = static_cast<std::int32_t>(y0 + r);
        if (direct.first)
            std::memcpy(direct.first + y * direct.stride, band + r * width, width * sizeof(Pixel));
        else
            target.writeCodecRow(y, band + r * width, target.width());
    }
}

void readStrips(TIFF* tif, TiffStream& stream, const Layout& l, CustomBitmap& target)
{
    const auto width = static_cast<std::uint32_t>(target.width());
    const auto height = static_cast<std::uint32_t>(target.height());
    std::uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    const std::uint64_t lineBytes = TIFFScanlineSize64(tif);
    if (lineBytes < std::uint64_t{width} * l.samples * (l.bits / 8))
        fail(stream, "Invalid TIFF row size");
    const DirectRows direct = directRows(target);
    std::vector<Pixel> row(direct.first ? 0 : width);
    // A large strip (a whole picture in one strip, as scanners write) is decoded a row at
    // a time, in order, so that it is neither held twice nor decoded again.
    constexpr std::uint64_t LargeStrip = std::uint64_t{32} << 20;
    if (std::uint64_t{rowsPerStrip} * lineBytes > LargeStrip) {
        std::vector<std::uint8_t> line(checkedByteCount(1, static_cast<std::int64_t>(lineBytes)));
        for (std::uint32_t y = 0; y < height; ++y) {
            if (y % 64 == 0)
                progress::step(y, height);
            if (TIFFReadScanline(tif, line.data(), y, 0) != 1)
                fail(stream, "TIFF file is truncated");
            const auto row0 = static_cast<std::int32_t>(y);
            Pixel* out = direct.first ? reinterpret_cast<Pixel*>(direct.first + row0 * direct.stride) : row.data();
            convertRow(l, line.data(), out, width);
            if (!direct.first)
                target.writeCodecRow(row0, row.data(), target.width());
        }
        return;
    }
    std::vector<std::uint8_t> strip(checkedByteCount(rowsPerStrip, static_cast<std::int64_t>(lineBytes)));
    for (std::uint32_t y0 = 0; y0 < height; y0 += rowsPerStrip) {
        progress::step(y0, height);
        const std::uint32_t rows = std::min(rowsPerStrip, height - y0);
        const tmsize_t want = static_cast<tmsize_t>(rows * lineBytes);
        const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), strip.data(), want);
        if (got != want)
            fail(stream, "TIFF file is truncated");
        for (std::uint32_t r = 0; r < rows; ++r) {
            const auto y = static_cast<std::int32_t>(y0 + r);
            Pixel* out = direct.first ? reinterpret_cast<Pixel*>(direct.first + y * direct.stride) : row.data();
            convertRow(l, strip.data() + r * lineBytes, out, width);
            if (!direct.first)
                target.writeCodecRow(y, row.data(), target.width());
        }
    }
}

void readTiles(TIFF* tif, TiffStream& stream, const Layout& l, CustomBitmap& target)
{
    const auto width = static_cast<std::uint32_t>(target.width());
    const auto height = static_cast<std::uint32_t>(target.height());
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    if (tileWidth == 0 || tileHeight == 0)
        fail(stream, "Invalid TIFF tile size");
    const std::uint64_t tileLineBytes = TIFFTileRowSize64(tif);
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    if (tileLineBytes < std::uint64_t{tileWidth} * l.samples * (l.bits / 8) || tileBytes < tileLineBytes * tileHeight)
        fail(stream, "Invalid TIFF tile size");
    const std::uint32_t bandRows = std::min(tileHeight, height);
    std::vector<std::uint8_t> tile(checkedByteCount(1, static_cast<std::int64_t>(tileBytes)));
    std::vector<Pixel> band(checkedByteCount(bandRows, width));
    const DirectRows direct = directRows(target);
    for (std::uint32_t y0 = 0; y0 < height; y0 += tileHeight) {
        progress::step(y0, height);
        const std::uint32_t rows = std::min(tileHeight, height - y0);
        for (std::uint32_t x0 = 0; x0 < width; x0 += tileWidth) {
            const tmsize_t got = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), tile.data(),
                                                     static_cast<tmsize_t>(tileBytes));
            if (got != static_cast<tmsize_t>(tileBytes))
                fail(stream, "TIFF file is truncated");
            const std::uint32_t columns = std::min(tileWidth, width - x0);
            for (std::uint32_t r = 0; r < rows; ++r)
                convertRow(l, tile.data() + r * tileLineBytes, band.data() + std::size_t{r} * width + x0, columns);
        }
        emitRows(target, direct, y0, rows, band.data());
    }
}

// Undoes libtiff's premultiplied alpha in place.
void unpremultiplyPixels(Pixel* pixels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        Pixel& p = pixels[i];
        if (p.alpha == 0)
            p = TransparentPixel;
        else if (p.alpha != 255)
            p = Pixel{unpremultiply(p.blue, p.alpha), unpremultiply(p.green, p.alpha), unpremultiply(p.red, p.alpha),
                      p.alpha};
    }
}

// A picture in one strip through the RGBA interface in one call, straight into the
// target's block: asked for in bands, libtiff would decode the strip from its start for
// every band. libtiff lays the rows out top-down or, flipped, bottom-up; either matches
// one of the two row orders of a block. False when the target's block or the file's
// orientation does not allow it.
bool readWholeThroughRgba(TIFFRGBAImage& image, TiffStream& stream, CustomBitmap& target, bool premultiplied)
{
    const DirectRows direct = directRows(target);
    if (!direct.first || image.orientation != ORIENTATION_TOPLEFT)
        return false;
    const auto width = static_cast<std::uint32_t>(target.width());
    const auto height = static_cast<std::uint32_t>(target.height());
    const std::size_t count = std::size_t{width} * height;
    std::uint8_t* lowest = direct.stride > 0 ? direct.first : direct.first + (height - 1) * direct.stride;
    image.req_orientation = direct.stride > 0 ? ORIENTATION_TOPLEFT : ORIENTATION_BOTLEFT;
    image.row_offset = 0;
    image.col_offset = 0;
    progress::step(0, height);
    // libtiff stores its words into the block from its own code; here the block is only
    // touched as bytes and pixels, so a second picture-sized buffer is not needed.
    if (!TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(lowest), width, height))
        fail(stream, "TIFF file is truncated");
    swapRedBlue(lowest, count);
    if (premultiplied)
        unpremultiplyPixels(reinterpret_cast<Pixel*>(lowest), count);
    return true;
}

// libtiff's RGBA interface, a band of rows at a time, in the order the rows are stored
// (the Orientation tag is the metadata's business, not the pixels').
void readThroughRgba(TIFF* tif, TiffStream& stream, CustomBitmap& target)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        throw ImageError(message[0] ? message : "Unsupported TIFF layout");
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif, 0, message))
        throw ImageError(message[0] ? message : "Unsupported TIFF layout");
    struct End {
        TIFFRGBAImage& i;
        ~End() { TIFFRGBAImageEnd(&i); }
    } end{image};
    image.req_orientation = image.orientation;
    const auto width = static_cast<std::uint32_t>(target.width());
    const auto height = static_cast<std::uint32_t>(target.height());
    const bool premultiplied = image.alpha != 0;
    std::uint32_t bandRows = 64;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
    else if (bandRows >= height && readWholeThroughRgba(image, stream, target, premultiplied))
        return;
    bandRows = std::clamp<std::uint32_t>(bandRows, 1, std::max<std::uint32_t>(1, std::min(height, 256u)));
    // libtiff fills words of its own; they become pixels in a band of their own, since
    // pixels may not be written through a word pointer.
    std::vector<std::uint32_t> words(checkedByteCount(bandRows, width));
    std::vector<Pixel> band(words.size());
    const DirectRows direct = directRows(target);
    for (std::uint32_t y0 = 0; y0 < height; y0 += bandRows) {
        progress::step(y0, height);
        const std::uint32_t rows = std::min(bandRows, height - y0);
        image.row_offset = static_cast<int>(y0);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, words.data(), width, rows))
            fail(stream, "TIFF file is truncated");
        // Red is the lowest byte of libtiff's words; alpha is premultiplied there.
        for (std::size_t i = 0; i < std::size_t{rows} * width; ++i) {
            const std::uint32_t w = words[i];
            Pixel p{static_cast<std::uint8_t>(TIFFGetB(w)), static_cast<std::uint8_t>(TIFFGetG(w)),
                    static_cast<std::uint8_t>(TIFFGetR(w)), static_cast<std::uint8_t>(TIFFGetA(w))};
            if (premultiplied) {
                if (p.alpha == 0)
                    p = TransparentPixel;
                else if (p.alpha != 255)
                    p = Pixel{unpremultiply(p.blue, p.alpha), unpremultiply(p.green, p.alpha),
                              unpremultiply(p.red, p.alpha), p.alpha};
            }
            band[i] = p;
        }
        emitRows(target, direct, y0, rows, band.data());
    }
}

// The Orientation tag (the pixels above are as stored) and the colour profile. The EXIF
// directory of a TIFF is part of the file's own structure, not a block to keep.
void readMetadata(TIFF* tif, CustomBitmap& target)
{
    std::uint16_t orientation = 0;
    if (!TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
        orientation = 0;
    std::uint32_t iccSize = 0;
    void* iccData = nullptr;
    std::vector<std::uint8_t> icc;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &iccData) && iccData && iccSize <= MaxIccBytes)
        icc = iccFromFile(Bytes(static_cast<const std::uint8_t*>(iccData), iccSize));
    attachMetadata(target, {}, std::move(icc), orientation);
}

class TiffReader final : public ImageReader {
  public:
    bool checkContents(Bytes data) const override
    {
        if (data.size() < 4)
            return false;
        const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
        const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
        return little || big;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        TiffStream stream;
        stream.data = data.data();
        stream.size = data.size();
        TiffFile file{openTiff(stream, "r")};
        if (!file.tif)
            fail(stream, "Invalid TIFF file");
        std::uint32_t width = 0, height = 0;
        if (!TIFFGetField(file.tif, TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(file.tif, TIFFTAG_IMAGELENGTH, &height))
            fail(stream, "TIFF file has no picture size");
        refuseSizeBeyondTheData(file.tif, width, height, data.size());
        refuseTilesBeyondThePicture(file.tif, width, height);
        setPictureSize(target, width, height);
        if (width == 0 || height == 0)
            return;
        Layout layout;
        struct Changed {
            CustomBitmap& t;
            ~Changed() { t.markPixelsChanged(); }
        } changed{target};
        if (!ownLayout(file.tif, layout))
            readThroughRgba(file.tif, stream, target);
        else if (TIFFIsTiled(file.tif))
            readTiles(file.tif, stream, layout, target);
        else
            readStrips(file.tif, stream, layout, target);
        readMetadata(file.tif, target);
    }
};

// ---- writing ----

// About a quarter of a megabyte of samples a strip: large enough for deflate to find its
// matches, small enough for a reader to take a strip at a time.
std::uint32_t rowsPerStripFor(std::uint64_t lineBytes)
{
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (std::uint64_t{256} << 10) / lineBytes));
}

class TiffWriter final : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const auto width = static_cast<std::uint32_t>(source.width());
        const auto height = static_cast<std::uint32_t>(source.height());
        if (width == 0 || height == 0)
            throw ImageError("An empty picture cannot be saved as TIFF");
        const bool alpha = source.hasTransparentPixels();
        const std::uint16_t samples = alpha ? 4 : 3;
        const std::uint64_t lineBytes = std::uint64_t{width} * samples;
        TiffStream stream;
        stream.out = &out;
        stream.base = out.size();
        // Beyond what 32-bit offsets reach the file is written as BigTIFF.
        const bool big = lineBytes * height > (std::uint64_t{3} << 30);
        TiffFile file{openTiff(stream, big ? "w8" : "w")};
        if (!file.tif)
            fail(stream, "Cannot create a TIFF file");
        TIFF* tif = file.tif;
        const std::uint32_t rowsPerStrip = std::min(height, rowsPerStripFor(lineBytes));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        if (alpha) {
            const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // The colour profile goes along; the pixels are upright, which the Orientation tag
        // above says.
        const MetadataForSaving metadata = metadataForSaving(source);
        if (!metadata.icc.empty())
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(metadata.icc.size()), metadata.icc.data());
        std::vector<std::uint8_t> strip(checkedByteCount(rowsPerStrip, static_cast<std::int64_t>(lineBytes)));
        for (std::uint32_t y0 = 0; y0 < height; y0 += rowsPerStrip) {
            progress::step(y0, height);
            const std::uint32_t rows = std::min(rowsPerStrip, height - y0);
            std::uint8_t* to = strip.data();
            for (std::uint32_t r = 0; r < rows; ++r) {
                const Pixel* p = source.scanline(static_cast<std::int32_t>(y0 + r));
                if (alpha)
                    for (std::uint32_t x = 0; x < width; ++x, to += 4) {
                        to[0] = p[x].red;
                        to[1] = p[x].green;
                        to[2] = p[x].blue;
                        to[3] = p[x].alpha;
                    }
                else
                    for (std::uint32_t x = 0; x < width; ++x, to += 3) {
                        to[0] = p[x].red;
                        to[1] = p[x].green;
                        to[2] = p[x].blue;
                    }
            }
            if (TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, y0, 0), strip.data(),
                                      static_cast<tmsize_t>(rows * lineBytes)) < 0)
                fail(stream, "TIFF encoding failed");
        }
        if (!TIFFWriteDirectory(tif))
            fail(stream, "TIFF encoding failed");
        TIFFClose(tif);
        file.tif = nullptr;
        if (stream.failed)
            fail(stream, "TIFF encoding failed");
        out.resize(stream.base + static_cast<std::size_t>(stream.size));
    }
};

} // namespace

std::unique_ptr<ImageReader> makeTiffReader()
{
    return std::make_unique<TiffReader>();
}

std::unique_ptr<ImageWriter> makeTiffWriter()
{
    return std::make_unique<TiffWriter>();
}

} // namespace ramkor::codec
