// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/codec/heif_grid.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace ramkor::codec {

namespace {

// The message of every parse failure here. primaryHeifGrid catches it, so there a failure only
// means no grid is reported.
constexpr char Unreadable[] = "HEIF boxes cannot be read";

// `body` is a subspan of the buffer given to boxes, so that buffer must live as long as the box.
struct Box {
    std::uint32_t type = 0;
    Bytes body; // after the size and type (and a large size)
};

// Packs the four characters big-endian, the same way u32be reads a box type: "meta" has 'm' in the
// high byte.
constexpr std::uint32_t fourCC(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The boxes one after another in `data`.
std::vector<Box> boxes(Bytes data)
{
    std::vector<Box> out;
    ByteReader r(data, Unreadable);
    // Eight bytes are the smallest box header: a 32-bit size and a type.
    while (r.remaining() >= 8) {
        const std::size_t start = r.position();
        std::uint64_t size = r.u32be();
        const std::uint32_t type = r.u32be();
        // A size of 1 means a 64-bit size follows the type, which makes the header 16 bytes. A
        // size of 0 means the box runs to the end of `data`.
        if (size == 1)
            size = (std::uint64_t{r.u32be()} << 32) | r.u32be();
        else if (size == 0)
            size = data.size() - start;
        const std::size_t header = r.position() - start;
        // The walk stops at the first box whose size is smaller than its header or runs past the
        // data; the boxes before it are kept.
        if (size < header || size > data.size() - start)
            break;
        out.push_back(Box{type, data.subspan(r.position(), static_cast<std::size_t>(size) - header)});
        r.seek(start + static_cast<std::size_t>(size));
    }
    return out;
}

const Box* find(const std::vector<Box>& list, std::uint32_t type)
{
    for (const Box& b : list)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Reads a field 0, 4 or 8 bytes wide; any other width makes the box unreadable.
std::uint64_t sized(ByteReader& r, unsigned bytes)
{
    switch (bytes) {
    case 0:
        return 0;
    case 4:
        return r.u32be();
    case 8:
        return (std::uint64_t{r.u32be()} << 32) | r.u32be();
    default:
        throw ImageError(Unreadable);
    }
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Location {
    // Any other construction method is refused by itemData.
    unsigned method = 0; // 0 the file, 1 the "idat" box
    std::uint64_t base = 0;
    std::vector<Extent> extents;
};

// Maps item ids to their locations. The field widths are nibbles: offset and length in the first
// byte, base and, from version 1, index in the second. For example 0x44 gives 4-byte offsets and
// lengths. Ids and the item count are 16-bit below version 2 and 32-bit from it, and a repeated id
// keeps its last entry.
std::map<std::uint32_t, Location> readIloc(Bytes body)
{
    ByteReader r(body, Unreadable);
    const std::uint8_t version = r.u8();
    r.skip(3);
    const std::uint8_t sizes = r.u8();
    const std::uint8_t more = r.u8();
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const unsigned indexSize = version >= 1 ? (more & 15u) : 0u;
    const std::uint32_t count = version < 2 ? r.u16be() : r.u32be();
    std::map<std::uint32_t, Location> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = version < 2 ? r.u16be() : r.u32be();
        Location loc;
        if (version >= 1)
            loc.method = r.u16be() & 15u;
        r.skip(2); // data reference index
        loc.base = sized(r, baseSize);
        const std::uint16_t extents = r.u16be();
        for (std::uint16_t e = 0; e < extents; ++e) {
            // Extent indices are read only to step past them.
            sized(r, indexSize);
            Extent x;
            x.offset = sized(r, offsetSize);
            x.length = sized(r, lengthSize);
            loc.extents.push_back(x);
        }
        out[id] = std::move(loc);
    }
    return out;
}

// The item types by id ("infe" boxes of version 2 and 3 carry them).
std::map<std::uint32_t, std::uint32_t> readIinf(Bytes body)
{
    ByteReader r(body, Unreadable);
    const std::uint8_t version = r.u8();
    r.skip(3);
    // Skips the entry count, which is 16-bit in version 0 and 32-bit otherwise; the "infe" boxes
    // are then walked to the end instead.
    r.skip(version == 0 ? 2 : 4);
    std::map<std::uint32_t, std::uint32_t> types;
    for (const Box& infe : boxes(r.rest())) {
        if (infe.type != fourCC("infe"))
            continue;
        ByteReader e(infe.body, Unreadable);
        const std::uint8_t v = e.u8();
        e.skip(3);
        // Versions 0 and 1 of "infe" carry no item type, so those items are left out.
        if (v < 2)
            continue;
        const std::uint32_t id = v == 2 ? e.u16be() : e.u32be();
        e.skip(2); // protection index
        types[id] = e.u32be();
    }
    return types;
}

// The items that `from` references with the given type, in order.
std::vector<std::uint32_t> readReferences(Bytes body, std::uint32_t type, std::uint32_t from)
{
    ByteReader r(body, Unreadable);
    const std::uint8_t version = r.u8();
    r.skip(3);
    std::vector<std::uint32_t> out;
    for (const Box& ref : boxes(r.rest())) {
        ByteReader e(ref.body, Unreadable);
        const std::uint32_t id = version == 0 ? e.u16be() : e.u32be();
        const std::uint16_t count = e.u16be();
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint32_t to = version == 0 ? e.u16be() : e.u32be();
            if (ref.type == type && id == from)
                out.push_back(to);
        }
    }
    return out;
}

// The "ispe" (width, height) of an item, from the property boxes and their associations.
bool readSpatialExtent(const std::vector<Box>& meta, std::uint32_t item, std::uint32_t& width, std::uint32_t& height)
{
    const Box* iprp = find(meta, fourCC("iprp"));
    if (!iprp)
        return false;
    const std::vector<Box> inner = boxes(iprp->body);
    const Box* ipco = find(inner, fourCC("ipco"));
    if (!ipco)
        return false;
    const std::vector<Box> properties = boxes(ipco->body);
    for (const Box& ipma : inner) {
        if (ipma.type != fourCC("ipma"))
            continue;
        ByteReader r(ipma.body, Unreadable);
        const std::uint8_t version = r.u8();
        // Two of the three flag bytes are skipped; bit 0 of the third makes property indices
        // 16-bit.
        r.skip(2);
        const bool wide = (r.u8() & 1) != 0;
        const std::uint32_t entries = r.u32be();
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t id = version < 1 ? r.u16be() : r.u32be();
            const std::uint8_t count = r.u8();
            for (std::uint8_t k = 0; k < count; ++k) {
                // The top bit of an index is the "essential" flag, so it is masked off. Indices
                // count from 1 into the "ipco" children, and 0 means no property.
                const std::uint32_t index = wide ? (r.u16be() & 0x7FFFu) : (r.u8() & 0x7Fu);
                if (id != item || index == 0 || index > properties.size() ||
                    properties[index - 1].type != fourCC("ispe"))
                    continue;
                ByteReader p(properties[index - 1].body, Unreadable);
                // The four bytes skipped are the version and flags of the "ispe" box.
                p.skip(4);
                width = p.u32be();
                height = p.u32be();
                return true;
            }
        }
    }
    return false;
}

// The bytes of an item: its extents in the file or in "idat", one after another.
std::vector<std::uint8_t> itemData(Bytes file, const std::vector<Box>& meta, const Location& loc)
{
    Bytes source = file;
    if (loc.method == 1) {
        const Box* idat = find(meta, fourCC("idat"));
        if (!idat)
            throw ImageError(Unreadable);
        source = idat->body;
    } else if (loc.method != 0) {
        throw ImageError(Unreadable);
    }
    std::vector<std::uint8_t> out;
    for (const Extent& e : loc.extents) {
        const std::uint64_t at = loc.base + e.offset;
        const std::uint64_t length =
            e.length == 0 ? source.size() - std::min<std::uint64_t>(at, source.size()) : e.length;
        // Bytes past 64 are refused. A grid descriptor, with 32-bit sizes, takes 12: version,
        // flags, rows, columns and two sizes.
        if (at > source.size() || length > source.size() - at || out.size() + length > 64)
            throw ImageError(Unreadable);
        out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                   source.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    return out;
}

} // namespace

// Goes from the top boxes to "meta", whose first 4 bytes are version and flags, and from there to
// the primary item. It reads a grid descriptor only when that item's type is "grid". Any
// unreadable box gives nullopt.
std::optional<HeifGrid> primaryHeifGrid(Bytes file)
{
    try {
        const std::vector<Box> top = boxes(file);
        const Box* metaBox = find(top, fourCC("meta"));
        if (!metaBox || metaBox->body.size() < 4)
            return std::nullopt;
        const std::vector<Box> meta = boxes(metaBox->body.subspan(4));
        const Box* pitm = find(meta, fourCC("pitm"));
        const Box* iinf = find(meta, fourCC("iinf"));
        const Box* iloc = find(meta, fourCC("iloc"));
        const Box* iref = find(meta, fourCC("iref"));
        if (!pitm || !iinf || !iloc)
            return std::nullopt;
        ByteReader p(pitm->body, Unreadable);
        const std::uint8_t version = p.u8();
        p.skip(3);
        const std::uint32_t primary = version == 0 ? p.u16be() : p.u32be();
        const auto types = readIinf(iinf->body);
        const auto found = types.find(primary);
        if (found == types.end() || found->second != fourCC("grid"))
            return std::nullopt;
        const auto locations = readIloc(iloc->body);
        const auto where = locations.find(primary);
        if (where == locations.end())
            return std::nullopt;
        const std::vector<std::uint8_t> data = itemData(file, meta, where->second);
        ByteReader g(Bytes(data.data(), data.size()), Unreadable);
        g.skip(1); // version
        // Bit 0 of the flags selects 32-bit output sizes instead of 16-bit ones.
        const bool large = (g.u8() & 1) != 0;
        HeifGrid grid;
        // Rows and columns are stored less one, so a stored 0 means 1 and 255 means 256.
        grid.rows = g.u8() + 1u;
        grid.columns = g.u8() + 1u;
        grid.outputWidth = large ? g.u32be() : g.u16be();
        grid.outputHeight = large ? g.u32be() : g.u16be();
        const std::vector<std::uint32_t> tiles =
            iref ? readReferences(iref->body, fourCC("dimg"), primary) : std::vector<std::uint32_t>{};
        grid.tileCount = static_cast<std::uint32_t>(tiles.size());
        grid.distinctTiles = static_cast<std::uint32_t>(std::set<std::uint32_t>(tiles.begin(), tiles.end()).size());
        // Only the first tile's size is read; the others are taken to match it.
        if (!tiles.empty())
            readSpatialExtent(meta, tiles.front(), grid.tileWidth, grid.tileHeight);
        return grid;
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

void checkHeifGrid(const HeifGrid& grid)
{
    // Rows and columns are at most 256 each, so their product fits. A 2 × 3 grid needs exactly 6
    // "dimg" references.
    if (grid.tileCount != grid.rows * grid.columns)
        throw ImageError("HEIF grid has " + std::to_string(grid.tileCount) + " tiles for " + std::to_string(grid.rows) +
                         " x " + std::to_string(grid.columns));
    // Every tile is coded once in the file; one used again and again describes a picture
    // far larger than its data, which only a file made to exhaust a decoder does.
    if (grid.distinctTiles != grid.tileCount)
        throw ImageError("HEIF grid uses the same tile more than once");
    if (grid.outputWidth == 0 || grid.outputHeight == 0)
        throw ImageError("HEIF grid has no size");
    if (grid.tileWidth == 0 || grid.tileHeight == 0)
        return; // libheif refuses tiles without a size
    // Four columns of 512-wide tiles cover 2048, so an output width of 2049 is refused, while a
    // smaller output is taken as cropped.
    const std::uint64_t coveredWidth = std::uint64_t{grid.columns} * grid.tileWidth;
    const std::uint64_t coveredHeight = std::uint64_t{grid.rows} * grid.tileHeight;
    if (grid.outputWidth > coveredWidth || grid.outputHeight > coveredHeight)
        throw ImageError("HEIF grid is larger than its tiles");
}

} // namespace ramkor::codec
