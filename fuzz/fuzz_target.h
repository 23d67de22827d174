// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the fuzz harnesses: one reader, one bitmap, every input.
#pragma once

#include "picture_io/codec/codec.h"
#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace ramkor::fuzz {

// A bitmap that refuses pictures above 16 million pixels, so that a header declaring a
// huge but legal size costs the fuzzer neither memory nor time. Pictures that big are
// read by the same code as small ones.
class LimitedBitmap final : public ScreenBitmap {
  public:
    void setSize(std::int32_t width, std::int32_t height) override
    {
        if (std::int64_t{width} * height > (std::int64_t{1} << 24))
            throw OutOfMemory("Picture above the fuzzing limit");
        ScreenBitmap::setSize(width, height);
    }
};

// Decodes data with the reader; the engine's errors are the expected outcome of bad
// input, anything else (a crash, a sanitizer report, another exception) is a finding.
inline void readOnce(codec::ImageReader& reader, const std::uint8_t* data, std::size_t size)
{
    LimitedBitmap bitmap;
    bitmap.setPixelWriteMode(dmSet); // as a file read sets it
    const codec::Bytes bytes(data, size);
    try {
        (void)reader.checkContents(bytes);
        reader.read(bytes, bitmap);
    } catch (const Error&) {
    } catch (const std::bad_alloc&) {
    }
    // Whatever was read must be a consistent bitmap.
    if (bitmap.pixelCount() != bitmap.width() * bitmap.height())
        __builtin_trap();
}

} // namespace ramkor::fuzz

// Each harness file names its reader's factory.
#define RAMKOR_FUZZ_READER(factory)                                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)                                  \
    {                                                                                                                  \
        static const auto reader = factory();                                                                          \
        ::ramkor::fuzz::readOnce(*reader, data, size);                                                                 \
        return 0;                                                                                                      \
    }
