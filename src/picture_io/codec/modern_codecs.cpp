// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the codecs of modern_codecs.h.
#include "picture_io/codec/modern_codecs.h"

#include "picture_io/codec/library_codecs.h"

namespace ramkor::codec {

DirectRows directRows(CustomBitmap& target)
{
    // An empty picture, or one whose writeCodecRow would alter a row, gives a null first, so the
    // decoder falls back to writeCodecRow.
    if (target.width() == 0 || target.height() == 0 || !storesCodecRowsAsTheyCome(target))
        return {};
    auto* first = reinterpret_cast<std::uint8_t*>(target.scanline(0));
    // A single row has no second row to measure the stride against, so the packed row length is
    // used: a width of 10 gives 40 bytes.
    if (target.height() == 1)
        return {first, static_cast<std::ptrdiff_t>(target.width()) * 4};
    const auto* second = reinterpret_cast<std::uint8_t*>(target.scanline(1));
    // The scanline pointers give the distance from one row to the next, which is negative when the
    // rows are stored bottom-up.
    return {first, second - first};
}

void swapRedBlue(std::uint8_t* pixels, std::size_t count)
{
    // A word per pixel, so that the compiler turns the loop into byte shuffles.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t w;
        __builtin_memcpy(&w, pixels + 4 * i, 4);
        // Bits 8 to 15 and 24 to 31 stay, and bits 0 to 7 trade places with bits 16 to 23:
        // 0xAABBCCDD becomes 0xAADDCCBB.
        w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
        __builtin_memcpy(pixels + 4 * i, &w, 4);
    }
}

void copySwappingRedBlue(const std::uint8_t* from, std::uint8_t* to, std::size_t count, bool opaque)
{
    // Alpha is ORed into the word's top byte, so 0 leaves each source alpha as it was.
    const std::uint32_t alpha = opaque ? 0xFF000000u : 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t w;
        __builtin_memcpy(&w, from + 4 * i, 4);
        w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16) | alpha;
        __builtin_memcpy(to + 4 * i, &w, 4);
    }
}

} // namespace ramkor::codec
