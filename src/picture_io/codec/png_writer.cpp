// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer: rows filtered and deflated in bands on both cores, the way pigz does it.
//
// A PNG's image data is one zlib stream. Each band of rows is filtered and compressed on
// its own as raw deflate by libdeflate; every band but the last then has the final mark of
// its last block taken off and an empty stored block added, as a sync flush would leave
// it (deflate_blocks.h). Laid one after the other the bands are one valid deflate
// stream, and the zlib header and the Adler-32 of all the data (combined from the bands')
// go around it. Each band goes into its own IDAT chunk. Should a band's stream ever be
// one that cannot be joined, zlib compresses that band instead, primed with the window
// before it and ended with a real sync flush.
//
// The window thread takes bands itself and tells the progress between them; the other
// threads only compress. A stop from the progress observer lets running bands finish and
// discards everything.
#include "picture_io/codec/library_codecs.h"

#include "picture_io/codec/deflate_blocks.h"
#include "picture_io/exif.h"
#include "raster/core/progress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ramkor::codec {

namespace {

// Deflate's window: the data a band's compressor is primed with.
constexpr std::size_t Window = 32768;
// libdeflate's fastest level on filtered rows makes smaller files of photographs than
// libpng's default (zlib level 6) in a fraction of its time. Bands that shrink to less
// than an eighth are done again at the thorough level, which pays on drawings.
constexpr int FastLevel = 1;
constexpr int ThoroughLevel = 6;
constexpr std::size_t ThoroughBelow = 8;
// Large enough that a band's fresh window costs little, small enough that progress moves
// and both cores stay busy to the end.
constexpr std::size_t BandBytes = std::size_t{4} << 20;

int forcedBandRows = 0;
bool forcedZlibBands = false;

void putBe32(std::uint8_t* at, std::uint32_t v)
{
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// Appends a whole chunk: length, type, data, CRC of type and data.
void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    std::uint8_t head[8];
    putBe32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0)
        crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    putBe32(tail, static_cast<std::uint32_t>(crc));
    out.insert(out.end(), tail, tail + 4);
}

// The colour profile as the file's iCCP chunk: a name, its zero, compression method 0 and
// the profile deflated.
void appendProfile(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& icc)
{
    static const char name[] = "ICC profile";
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    std::vector<std::uint8_t> body(sizeof name + 1 + size);
    std::memcpy(body.data(), name, sizeof name); // with its zero
    body[sizeof name] = 0;
    if (compress2(body.data() + sizeof name + 1, &size, icc.data(), static_cast<uLong>(icc.size()), 9) != Z_OK)
        return; // the picture is saved without its profile rather than not at all
    body.resize(sizeof name + 1 + size);
    appendChunk(out, "iCCP", body.data(), body.size());
}

inline std::uint8_t paethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The picture's rows as the file stores them (red, green, blue and alpha when there is
// alpha), each filtered by whichever of Sub, Up and Paeth leaves the smallest sum of
// absolute values: libpng's own rule for choosing a filter.
class RowFilter {
  public:
    RowFilter(const CustomBitmap& source, int channels)
        : m_source(source), m_channels(channels),
          m_rowBytes(static_cast<std::size_t>(source.width()) * static_cast<std::size_t>(channels)),
          m_prior(m_rowBytes), m_current(m_rowBytes), m_sub(m_rowBytes), m_up(m_rowBytes), m_paeth(m_rowBytes)
    {
    }

    std::size_t lineBytes() const { return m_rowBytes + 1; }

    // Writes lineBytes() bytes for row y; rows must come in order after start(y).
    void start(std::int32_t y)
    {
        if (y > 0)
            load(y - 1, m_prior.data());
        else
            std::fill(m_prior.begin(), m_prior.end(), std::uint8_t{0});
    }

    void filter(std::int32_t y, std::uint8_t* line)
    {
        load(y, m_current.data());
        const std::uint8_t* cur = m_current.data();
        const std::uint8_t* up = m_prior.data();
        const std::size_t n = m_rowBytes;
        const std::size_t bpp = static_cast<std::size_t>(m_channels);
        std::uint32_t sumSub = 0, sumUp = 0, sumPaeth = 0;
        // Filtered bytes count by their distance from zero as signed values.
        auto weight = [](std::uint8_t v) { return static_cast<std::uint32_t>(v < 128 ? v : 256 - v); };
        for (std::size_t i = 0; i < bpp && i < n; ++i) {
            m_sub[i] = cur[i];
            m_up[i] = static_cast<std::uint8_t>(cur[i] - up[i]);
            m_paeth[i] = static_cast<std::uint8_t>(cur[i] - up[i]); // a = c = 0: the predictor is b
        }
        for (std::size_t i = bpp; i < n; ++i) {
            m_sub[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
            m_up[i] = static_cast<std::uint8_t>(cur[i] - up[i]);
            m_paeth[i] = static_cast<std::uint8_t>(cur[i] - paethPredictor(cur[i - bpp], up[i], up[i - bpp]));
        }
        for (std::size_t i = 0; i < n; ++i) {
            sumSub += weight(m_sub[i]);
            sumUp += weight(m_up[i]);
            sumPaeth += weight(m_paeth[i]);
        }
        // libpng's order of preference among equals: Sub, Up, Paeth.
        std::uint8_t type = 1;
        const std::uint8_t* best = m_sub.data();
        std::uint32_t bestSum = sumSub;
        if (sumUp < bestSum) {
            type = 2;
            best = m_up.data();
            bestSum = sumUp;
        }
        if (sumPaeth < bestSum) {
            type = 4;
            best = m_paeth.data();
        }
        line[0] = type;
        std::memcpy(line + 1, best, n);
        m_prior.swap(m_current);
    }

  private:
    void load(std::int32_t y, std::uint8_t* to) const
    {
        const Pixel* p = m_source.scanline(y);
        const std::int32_t w = m_source.width();
        if (m_channels == 4) {
            for (std::int32_t x = 0; x < w; ++x, to += 4) {
                to[0] = p[x].red;
                to[1] = p[x].green;
                to[2] = p[x].blue;
                to[3] = p[x].alpha;
            }
        } else {
            for (std::int32_t x = 0; x < w; ++x, to += 3) {
                to[0] = p[x].red;
                to[1] = p[x].green;
                to[2] = p[x].blue;
            }
        }
    }

    const CustomBitmap& m_source;
    int m_channels;
    std::size_t m_rowBytes;
    std::vector<std::uint8_t> m_prior, m_current, m_sub, m_up, m_paeth;
};

struct Band {
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    std::vector<std::uint8_t> chunk; // the finished IDAT chunk
    uLong adler = 1;
    std::size_t dataBytes = 0; // filtered bytes before compression
};

// One compressor of each level for each thread, kept for the next band.
libdeflate_compressor* threadCompressor(bool thorough)
{
    struct Owner {
        libdeflate_compressor* fast = libdeflate_alloc_compressor(FastLevel);
        libdeflate_compressor* thorough = libdeflate_alloc_compressor(ThoroughLevel);
        ~Owner()
        {
            libdeflate_free_compressor(fast);
            libdeflate_free_compressor(thorough);
        }
    };
    thread_local Owner owner;
    libdeflate_compressor* c = thorough ? owner.thorough : owner.fast;
    if (!c)
        throw std::bad_alloc();
    return c;
}

// zlib's way, for a band whose libdeflate stream could not be joined: primed with the
// window before the band and ended with a sync flush.
std::vector<std::uint8_t> zlibBand(const std::uint8_t* window, std::size_t windowBytes, const std::uint8_t* own,
                                   std::size_t ownBytes, bool last)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};
    if (windowBytes > 0)
        deflateSetDictionary(&z, window, static_cast<uInt>(windowBytes));
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(ownBytes)) + 16;
    std::vector<std::uint8_t> out(bound);
    z.next_in = const_cast<Bytef*>(own);
    z.next_out = out.data();
    // A band's data stays far below 4 GB, so one call takes it all.
    z.avail_in = static_cast<uInt>(ownBytes);
    z.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && result != Z_STREAM_END) || (!last && (result != Z_OK || z.avail_in != 0)))
        throw ImageError("PNG compression failed");
    out.resize(bound - z.avail_out);
    return out;
}

// Filters and compresses one band into its IDAT chunk.
void compressBand(const CustomBitmap& source, int channels, Band& band, bool last)
{
    RowFilter filter(source, channels);
    const std::size_t line = filter.lineBytes();
    // The rows before the band that fill the window, should zlib have to prime with them.
    const std::int32_t primeRows =
        band.firstRow == 0 ? 0
                           : static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(band.firstRow),
                                                                             (Window + line - 1) / line));
    const std::int32_t from = band.firstRow - primeRows;
    const std::size_t rows = static_cast<std::size_t>(band.endRow - from);
    // Buffers are kept for the thread's next band: fresh ones cost a page fault a page.
    thread_local std::vector<std::uint8_t> data;
    thread_local std::vector<std::uint8_t> deflated;
    data.resize(rows * line);
    filter.start(from);
    for (std::int32_t y = from; y < band.endRow; ++y)
        filter.filter(y, data.data() + static_cast<std::size_t>(y - from) * line);
    const std::size_t primeBytes = static_cast<std::size_t>(primeRows) * line;
    const std::uint8_t* own = data.data() + primeBytes;
    band.dataBytes = data.size() - primeBytes;
    band.adler = adler32_z(1L, own, band.dataBytes);

    auto compress = [&](bool thorough) {
        libdeflate_compressor* compressor = threadCompressor(thorough);
        deflated.resize(libdeflate_deflate_compress_bound(compressor, band.dataBytes));
        deflated.resize(libdeflate_deflate_compress(compressor, own, band.dataBytes, deflated.data(), deflated.size()));
        if (deflated.empty())
            throw ImageError("PNG compression failed");
    };
    compress(false);
    // Drawings and flat areas shrink far more than photographs, and the thorough level
    // finds their long matches better at little cost.
    if (deflated.size() * ThoroughBelow < band.dataBytes)
        compress(true);
    if (!last && (forcedZlibBands || !continueDeflateStream(deflated))) {
        const std::size_t window = std::min(primeBytes, Window);
        deflated = zlibBand(own - window, window, own, band.dataBytes, last);
    }
    const std::size_t size = deflated.size();
    band.chunk.resize(8 + size + 4);
    putBe32(band.chunk.data(), static_cast<std::uint32_t>(size));
    std::memcpy(band.chunk.data() + 4, "IDAT", 4);
    std::memcpy(band.chunk.data() + 8, deflated.data(), size);
    const uLong crc = crc32_z(0L, band.chunk.data() + 4, 4 + size);
    putBe32(band.chunk.data() + 8 + size, static_cast<std::uint32_t>(crc));
}

// Runs every band, on the calling thread and up to one more per further core. Progress is
// told, and a stop heard, only on the calling thread, between its bands.
void compressBands(const CustomBitmap& source, int channels, std::vector<Band>& bands)
{
    const std::size_t count = bands.size();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    // False once no band is left or one has failed.
    auto compressNext = [&] {
        const std::size_t i = next.fetch_add(1);
        if (i >= count)
            return false;
        try {
            compressBand(source, channels, bands[i], i + 1 == count);
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            stop = true;
            return false;
        }
        finished.fetch_add(1);
        return true;
    };
    auto work = [&] {
        while (!stop.load(std::memory_order_relaxed) && compressNext()) {
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>(count > 1 ? cores - 1 : 0, std::min<std::size_t>(count - 1, 7));
    std::vector<std::thread> threads;
    bool cancelled = false;
    try {
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(work);
    } catch (...) {
        // Without a thread more, the bands are all done here.
    }
    for (;;) {
        if (!progress::report(static_cast<std::int64_t>(finished.load()), static_cast<std::int64_t>(count))) {
            cancelled = true;
            stop = true;
            break;
        }
        if (stop.load() || !compressNext())
            break;
    }
    // The other threads' last bands: the window keeps hearing of them meanwhile.
    while (!cancelled && !stop.load() && finished.load() < count && !threads.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!progress::report(static_cast<std::int64_t>(finished.load()), static_cast<std::int64_t>(count))) {
            cancelled = true;
            stop = true;
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (cancelled)
        throw Cancelled();
    if (failure)
        std::rethrow_exception(failure);
}

class BandedPngWriter final : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const std::int32_t width = source.width();
        const std::int32_t height = source.height();
        if (width <= 0 || height <= 0)
            throw ImageError("A PNG picture needs at least one pixel");
        bool withAlpha = false;
        bool withKey = false;
        Pixel key;
        if (source.hasTransparentPixels()) {
            withKey = findTransparentKey(source, key);
            withAlpha = !withKey;
        }
        const int channels = withAlpha ? 4 : 3;
        const std::size_t line = checkedByteCount(width, channels) + 1;

        static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.insert(out.end(), signature, signature + 8);
        std::uint8_t header[13];
        putBe32(header, static_cast<std::uint32_t>(width));
        putBe32(header + 4, static_cast<std::uint32_t>(height));
        header[8] = 8;                 // bits per channel
        header[9] = withAlpha ? 6 : 2; // true colour, with or without alpha
        header[10] = header[11] = 0;   // deflate, adaptive filtering
        header[12] = 0;                // not interlaced
        appendChunk(out, "IHDR", header, sizeof header);
        const MetadataForSaving metadata = metadataForSaving(source);
        if (!metadata.icc.empty())
            appendProfile(out, metadata.icc);
        if (withKey) {
            const std::uint8_t transparent[6] = {0, key.red, 0, key.green, 0, key.blue};
            appendChunk(out, "tRNS", transparent, sizeof transparent);
        }
        if (!metadata.exif.empty())
            appendChunk(out, "eXIf", metadata.exif.data(), metadata.exif.size());

        std::int32_t bandRows = forcedBandRows > 0
                                    ? forcedBandRows
                                    : static_cast<std::int32_t>(std::clamp<std::size_t>(BandBytes / line, 1, 1 << 20));
        std::vector<Band> bands(static_cast<std::size_t>((height + bandRows - 1) / bandRows));
        for (std::size_t i = 0; i < bands.size(); ++i) {
            bands[i].firstRow = static_cast<std::int32_t>(i) * bandRows;
            bands[i].endRow = std::min(height, bands[i].firstRow + bandRows);
        }
        compressBands(source, channels, bands);

        // The zlib header (deflate, 32 KB window, fastest level, no dictionary) goes in a
        // chunk of its own in front, the Adler-32 of all the data in one behind.
        std::size_t total = 64;
        for (const Band& band : bands)
            total += band.chunk.size();
        out.reserve(out.size() + total);
        const std::uint8_t zlibHeader[2] = {0x78, 0x01};
        appendChunk(out, "IDAT", zlibHeader, 2);
        uLong adler = 1;
        for (Band& band : bands) {
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.dataBytes));
            out.insert(out.end(), band.chunk.begin(), band.chunk.end());
            std::vector<std::uint8_t>().swap(band.chunk);
        }
        std::uint8_t checksum[4];
        putBe32(checksum, static_cast<std::uint32_t>(adler));
        appendChunk(out, "IDAT", checksum, 4);
        appendChunk(out, "IEND", nullptr, 0);
    }
};

} // namespace

// A picture whose only non-opaque pixels are fully transparent ones of one colour that no
// opaque pixel uses can be written as RGB with that colour marked transparent.
bool findTransparentKey(const CustomBitmap& source, Pixel& key)
{
    bool haveKey = false;
    for (std::int32_t y = 0; y < source.height(); ++y) {
        const Pixel* row = source.scanline(y);
        for (std::int32_t x = 0; x < source.width(); ++x) {
            const Pixel p = row[x];
            if (p.alpha == 255)
                continue;
            if (p.alpha != 0)
                return false;
            if (!haveKey) {
                key = p;
                haveKey = true;
            } else if (p.red != key.red || p.green != key.green || p.blue != key.blue) {
                return false;
            }
        }
    }
    if (!haveKey)
        return false;
    for (std::int32_t y = 0; y < source.height(); ++y) {
        const Pixel* row = source.scanline(y);
        for (std::int32_t x = 0; x < source.width(); ++x)
            if (row[x].alpha == 255 && row[x].red == key.red && row[x].green == key.green && row[x].blue == key.blue)
                return false;
    }
    return true;
}

std::unique_ptr<ImageWriter> makePngWriter()
{
    return std::make_unique<BandedPngWriter>();
}

namespace detail {
int setPngBandRows(int rows)
{
    return std::exchange(forcedBandRows, rows);
}

bool setPngZlibBands(bool on)
{
    return std::exchange(forcedZlibBands, on);
}
} // namespace detail

} // namespace ramkor::codec
