// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/codec/codec.h"

#include <limits>
#include <unistd.h>

namespace ramkor::codec {

namespace {

// Physical memory of the machine; a picture bigger than this cannot be held and would
// only get the process killed half-way through decoding.
std::uint64_t physicalMemoryBytes()
{
    // sysconf gives -1 when a value is unknown, so both results are checked before use.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // With either figure unknown the limit becomes the largest value, so the memory check below
    // never refuses.
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace

std::size_t checkedByteCount(std::int64_t count, std::int64_t size)
{
    // Comparing count with max / size finds an overflow of count * size before it happens; a size
    // of 0 skips the division and yields 0 bytes.
    if (count < 0 || size < 0 || (size != 0 && count > std::numeric_limits<std::int64_t>::max() / size))
        throw ImageError("Image too big");
    return static_cast<std::size_t>(count * size);
}

void setPictureSize(CustomBitmap& target, std::int64_t width, std::int64_t height)
{
    if (width < 0 || height < 0)
        throw ImageError("Invalid image size");
    // Each side is at most 2^31 - 1 here, so their 64-bit product cannot overflow.
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max() ||
        width * height > std::numeric_limits<std::int32_t>::max())
        throw OutOfMemory("Image too big");
    const std::uint64_t bytes = static_cast<std::uint64_t>(width * height) * sizeof(Pixel);
    // Refused before setSize allocates anything.
    if (bytes > physicalMemoryBytes())
        throw OutOfMemory("Not enough memory for a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                          " pixels");
    // Both sides now fit in 32 bits, so the casts keep their values.
    target.setSize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

} // namespace ramkor::codec
