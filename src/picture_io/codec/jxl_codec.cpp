// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG XL through libjxl. The decoder applies the file's orientation itself and hands the
// first displayed frame (an animation's frames come composed) as 8-bit RGBA with straight
// alpha.
#include "picture_io/codec/modern_codecs.h"

#include <jxl/decode.h>

#include <vector>

namespace ramkor::codec {

namespace {

class JxlReader final : public ImageReader {
  public:
    bool checkContents(Bytes data) const override
    {
        const JxlSignature s = JxlSignatureCheck(data.data(), data.size());
        return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        struct Decoder {
            JxlDecoder* d = JxlDecoderCreate(nullptr);
            ~Decoder() { JxlDecoderDestroy(d); }
        } dec;
        if (!dec.d)
            throw OutOfMemory("Out of memory");
        if (JxlDecoderSubscribeEvents(dec.d, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
            JxlDecoderSetUnpremultiplyAlpha(dec.d, JXL_TRUE) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(dec.d, data.data(), data.size()) != JXL_DEC_SUCCESS)
            throw ImageError("JPEG XL decoder cannot start");
        JxlDecoderCloseInput(dec.d);
        const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        std::vector<std::uint8_t> pixels;
        DirectRows direct;
        bool sized = false;
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec.d);
            switch (status) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info;
                if (JxlDecoderGetBasicInfo(dec.d, &info) != JXL_DEC_SUCCESS)
                    throw ImageError("Invalid JPEG XL data");
                // The declared size is checked before the decoder takes memory for it.
                setPictureSize(target, info.xsize, info.ysize);
                sized = true;
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t size = 0;
                if (!sized || JxlDecoderImageOutBufferSize(dec.d, &format, &size) != JXL_DEC_SUCCESS ||
                    size != checkedByteCount(std::int64_t{target.width()} * target.height(), 4))
                    throw ImageError("Invalid JPEG XL data");
                // Rows go straight into the picture's block as they are decoded, so the
                // picture is held once and only the pixels the data fills are written.
                direct = directRows(target);
                if (direct.first) {
                    if (JxlDecoderSetImageOutCallback(dec.d, &format, &JxlReader::rowDone, &direct) != JXL_DEC_SUCCESS)
                        throw ImageError("Invalid JPEG XL data");
                    break;
                }
                pixels.resize(size);
                if (JxlDecoderSetImageOutBuffer(dec.d, &format, pixels.data(), pixels.size()) != JXL_DEC_SUCCESS)
                    throw ImageError("Invalid JPEG XL data");
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                if (direct.first)
                    target.markPixelsChanged();
                else
                    deliver(pixels, target);
                return;
            case JXL_DEC_NEED_MORE_INPUT:
                throw ImageError("JPEG XL file is truncated");
            case JXL_DEC_SUCCESS:
                throw ImageError("JPEG XL file holds no picture");
            case JXL_DEC_ERROR:
                throw ImageError("Invalid JPEG XL data");
            default:
                throw ImageError("JPEG XL file needs what this reader does not offer");
            }
        }
    }

  private:
    // Without a parallel runner the decoder calls this on its own thread, one stripe of
    // a row at a time.
    static void rowDone(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* pixels)
    {
        const auto* direct = static_cast<const DirectRows*>(opaque);
        std::uint8_t* to = direct->first + static_cast<std::ptrdiff_t>(y) * direct->stride + x * 4;
        copySwappingRedBlue(static_cast<const std::uint8_t*>(pixels), to, count, false);
    }

    static void deliver(std::vector<std::uint8_t>& pixels, CustomBitmap& target)
    {
        const std::size_t lineBytes = std::size_t(target.width()) * 4;
        for (std::int32_t y = 0; y < target.height(); ++y) {
            std::uint8_t* row = pixels.data() + y * lineBytes;
            swapRedBlue(row, static_cast<std::size_t>(target.width()));
            target.writeCodecRow(y, reinterpret_cast<const Pixel*>(row), target.width());
        }
    }
};

} // namespace

std::unique_ptr<ImageReader> makeJxlReader()
{
    return std::make_unique<JxlReader>();
}

} // namespace ramkor::codec
