// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF through libexif, behind a bounded walk of the block's directories; colour profiles
// checked against their own header.
#include "picture_io/exif.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ramkor::codec {

namespace {

constexpr std::uint8_t TiffLittle[4] = {'I', 'I', 42, 0};
constexpr std::uint8_t TiffBig[4] = {'M', 'M', 0, 42};

// At most this many directories and entries in one: a real block has five directories of
// a few dozen entries each.
constexpr int MaxDirectories = 16;
constexpr std::uint32_t MaxEntries = 1000;

// The tags whose value is the offset of another directory: EXIF, GPS, interoperability.
constexpr std::uint16_t DirectoryTags[] = {0x8769, 0x8825, 0xA005};

class TiffBytes {
  public:
    explicit TiffBytes(Bytes data) : m_data(data), m_little(data[0] == 'I') {}

    std::size_t size() const { return m_data.size(); }
    std::uint16_t u16(std::size_t at) const
    {
        const std::uint8_t a = m_data[at], b = m_data[at + 1];
        return static_cast<std::uint16_t>(m_little ? a | (b << 8) : (a << 8) | b);
    }
    std::uint32_t u32(std::size_t at) const
    {
        const std::uint32_t hi = u16(at), lo = u16(at + 2);
        return m_little ? (lo << 16) | hi : (hi << 16) | lo;
    }

  private:
    Bytes m_data;
    bool m_little;
};

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// The block as libexif reads it, keeping entries it does not know and leaving out its
// own additions; null when the block is not sound or libexif finds nothing in it.
ExifDataPtr loadExif(Bytes tiff)
{
    if (!exifIsSound(tiff))
        return nullptr;
    ExifDataPtr data(exif_data_new());
    if (!data)
        return nullptr;
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    // libexif finds the block by the header JPEG puts before it.
    std::vector<std::uint8_t> block(sizeof ExifHeader + tiff.size());
    std::memcpy(block.data(), ExifHeader, sizeof ExifHeader);
    std::memcpy(block.data() + sizeof ExifHeader, tiff.data(), tiff.size());
    exif_data_load_data(data.get(), block.data(), static_cast<unsigned int>(block.size()));
    if (!data->ifd[EXIF_IFD_0] || data->ifd[EXIF_IFD_0]->count == 0)
        return nullptr;
    return data;
}

// Sets a SHORT or LONG entry to `value` where the block has it; a SHORT too small for the
// value becomes a LONG.
void setCount(ExifContent* content, ExifTag tag, std::uint32_t value, ExifByteOrder order)
{
    ExifEntry* entry = content ? exif_content_get_entry(content, tag) : nullptr;
    if (!entry)
        return;
    if (entry->format == EXIF_FORMAT_SHORT && entry->components == 1 && entry->size >= 2 && value <= 0xFFFF) {
        exif_set_short(entry->data, order, static_cast<ExifShort>(value));
        return;
    }
    if (entry->format == EXIF_FORMAT_LONG && entry->components == 1 && entry->size >= 4) {
        exif_set_long(entry->data, order, value);
        return;
    }
    exif_content_remove_entry(content, entry);
    ExifEntry* replacement = exif_entry_new();
    if (!replacement)
        return;
    // libexif's default allocator is the C library's, which frees the entry's data.
    auto* bytes = static_cast<unsigned char*>(std::calloc(1, 4));
    if (bytes) {
        replacement->tag = tag;
        replacement->format = EXIF_FORMAT_LONG;
        replacement->components = 1;
        replacement->size = 4;
        replacement->data = bytes;
        exif_set_long(bytes, order, value);
        exif_content_add_entry(content, replacement);
    }
    exif_entry_unref(replacement);
}

} // namespace

bool exifIsSound(Bytes tiff)
{
    if (tiff.size() < 8 || tiff.size() > MaxExifBytes)
        return false;
    if (std::memcmp(tiff.data(), TiffLittle, 4) != 0 && std::memcmp(tiff.data(), TiffBig, 4) != 0)
        return false;
    const TiffBytes bytes(tiff);
    struct Directory {
        std::uint32_t offset;
        bool first; // the first picture's, whose next link leads to the thumbnail's
    };
    std::vector<Directory> pending{{bytes.u32(4), true}};
    std::vector<std::uint32_t> seen;
    while (!pending.empty()) {
        const Directory dir = pending.back();
        pending.pop_back();
        if (seen.size() >= MaxDirectories || std::find(seen.begin(), seen.end(), dir.offset) != seen.end())
            return false;
        seen.push_back(dir.offset);
        const std::size_t at = dir.offset;
        if (at < 8 || at > bytes.size() - 2)
            return false;
        const std::uint32_t count = bytes.u16(at);
        const std::size_t end = at + 2 + std::size_t{count} * 12;
        if (count > MaxEntries || end > bytes.size())
            return false;
        for (std::size_t e = at + 2; e < end; e += 12) {
            const std::uint16_t tag = bytes.u16(e);
            const std::uint16_t type = bytes.u16(e + 2);
            const bool link =
                std::find(std::begin(DirectoryTags), std::end(DirectoryTags), tag) != std::end(DirectoryTags);
            // A LONG or IFD value of one item: the offset of the directory.
            if (link && (type == 4 || type == 13) && bytes.u32(e + 4) == 1)
                pending.push_back({bytes.u32(e + 8), false});
        }
        if (dir.first && end + 4 <= bytes.size()) {
            const std::uint32_t next = bytes.u32(end);
            if (next != 0)
                pending.push_back({next, false});
        }
    }
    return true;
}

std::vector<std::uint8_t> exifFromFile(Bytes block)
{
    if (block.size() >= sizeof ExifHeader && std::memcmp(block.data(), ExifHeader, sizeof ExifHeader) == 0)
        block = block.subspan(sizeof ExifHeader);
    if (!exifIsSound(block))
        return {};
    return {block.begin(), block.end()};
}

int exifOrientation(Bytes tiff)
{
    const ExifDataPtr data = loadExif(tiff);
    if (!data)
        return 1;
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2 || !entry->data)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

std::vector<std::uint8_t> exifForSaving(Bytes tiff, std::int32_t width, std::int32_t height)
{
    const ExifDataPtr data = loadExif(tiff);
    if (!data)
        return {};
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->size >= 2 && orientation->data)
        exif_set_short(orientation->data, order, 1);
    const auto w = static_cast<std::uint32_t>(std::max(width, 0));
    const auto h = static_cast<std::uint32_t>(std::max(height, 0));
    setCount(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_X_DIMENSION, w, order);
    setCount(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_Y_DIMENSION, h, order);
    setCount(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_WIDTH, w, order);
    setCount(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_LENGTH, h, order);

    // The thumbnail shows the old picture: it goes, and with it the second directory.
    if (data->data) {
        std::free(data->data); // libexif's default allocator is the C library's
        data->data = nullptr;
        data->size = 0;
    }
    ExifContent* thumbnail = data->ifd[EXIF_IFD_1];
    while (thumbnail && thumbnail->count > 0)
        exif_content_remove_entry(thumbnail, thumbnail->entries[thumbnail->count - 1]);

    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(data.get(), &saved, &savedSize);
    std::vector<std::uint8_t> out;
    if (saved && savedSize > sizeof ExifHeader && std::memcmp(saved, ExifHeader, sizeof ExifHeader) == 0)
        out.assign(saved + sizeof ExifHeader, saved + savedSize);
    std::free(saved);
    if (!exifIsSound(out))
        return {};
    return out;
}

std::vector<std::uint8_t> iccFromFile(Bytes profile)
{
    // The header is 128 bytes and starts with the profile's size; "acsp" stands at 36.
    if (profile.size() < 128 || std::memcmp(profile.data() + 36, "acsp", 4) != 0)
        return {};
    const std::size_t declared = (std::size_t{profile[0]} << 24) | (std::size_t{profile[1]} << 16) |
                                 (std::size_t{profile[2]} << 8) | std::size_t{profile[3]};
    if (declared < 128 || declared > profile.size() || declared > MaxIccBytes)
        return {};
    return {profile.begin(), profile.begin() + static_cast<std::ptrdiff_t>(declared)};
}

void attachMetadata(CustomBitmap& target, std::vector<std::uint8_t> exif, std::vector<std::uint8_t> icc,
                    int orientation)
{
    if (exif.empty() && icc.empty() && (orientation < 1 || orientation > 8)) {
        target.setMetadata(nullptr);
        return;
    }
    auto metadata = std::make_shared<PictureMetadata>();
    metadata->exif = std::move(exif);
    metadata->icc = std::move(icc);
    metadata->orientation = orientation >= 1 && orientation <= 8 ? orientation : 0;
    target.setMetadata(std::move(metadata));
}

MetadataForSaving metadataForSaving(const CustomBitmap& source)
{
    MetadataForSaving out;
    const MetadataPtr& metadata = source.metadata();
    if (!metadata)
        return out;
    if (!metadata->exif.empty())
        out.exif = exifForSaving(metadata->exif, source.width(), source.height());
    out.icc = metadata->icc;
    return out;
}

namespace {

// The orientation the reader gave, or else the one its EXIF states.
int storedOrientation(const PictureMetadata& metadata)
{
    return metadata.orientation != 0 ? metadata.orientation : exifOrientation(metadata.exif);
}

} // namespace

bool turnsUpright(const CustomBitmap& bitmap)
{
    const MetadataPtr& metadata = bitmap.metadata();
    if (!metadata || bitmap.width() == 0 || bitmap.height() == 0)
        return false;
    const int orientation = storedOrientation(*metadata);
    return orientation >= 2 && orientation <= 8;
}

void turnUpright(CustomBitmap& bitmap)
{
    const MetadataPtr metadata = bitmap.metadata();
    if (!metadata)
        return;
    const int orientation = storedOrientation(*metadata);
    if (metadata->orientation == 1 && orientation == 1)
        return;
    applyOrientation(bitmap, orientation);
    auto upright = std::make_shared<PictureMetadata>(*metadata);
    upright->orientation = 1;
    // The blocks of a JPEG lead to the upright pixels through the same turn or mirror.
    if (upright->jpeg)
        upright->jpeg = turnedBy(*upright->jpeg, transformFromOrientation(orientation));
    bitmap.setMetadata(std::move(upright));
}

} // namespace ramkor::codec
