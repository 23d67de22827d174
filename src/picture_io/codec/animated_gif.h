// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's own GIF reader. It walks the whole file, as an animation player would,
// and keeps the first frame composed on the logical screen, which is all the program
// shows of a GIF.
#pragma once

#include "picture_io/codec/codec.h"

#include <cstdint>

namespace ramkor::codec {

class AnimatedGif {
  public:
    // The extension text under which the reader is registered.
    static constexpr const char* FileExtensions = "gif";

    // Parses data, which must outlive the object; raises ImageError "TAnimatedGif: invalid header" or "TAnimatedGif:
    // unexpected block type". Reading ends quietly at the end of the data.
    explicit AnimatedGif(Bytes data);

    std::int32_t screenWidth() const { return m_screenWidth; }
    std::int32_t screenHeight() const { return m_screenHeight; }
    std::int32_t imageCount() const { return m_imageCount; }

    // The first image placed on a transparent logical screen, its transparent index and
    // indices beyond its colour table left transparent; without an image, the transparent
    // screen. Sizes target with setPictureSize and hands it every row.
    void composeFirstFrame(CustomBitmap& target) const;

  private:
    struct Image {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool interlaced = false;
        Bytes colors; // three bytes a colour
        int transparentIndex = -1;
        std::size_t dataStart = 0; // the minimum code size byte
    };

    Bytes m_data;
    std::int32_t m_screenWidth = 0;
    std::int32_t m_screenHeight = 0;
    std::int32_t m_imageCount = 0;
    Image m_first;
};

} // namespace ramkor::codec
