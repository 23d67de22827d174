// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the editor tests: a host that records what the core asks of it, and pictures.
#pragma once

#include "editor/core/crop_editor_core.h"
#include "raster/core/bitmap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace ramkor::test {

class RecordingHost : public EditorHost {
  public:
    void invalidate() override { ++invalidates; }
    void repaintNow() override { ++repaints; }
    void setCursor(Cursor c) override
    {
        cursor = c;
        ++cursorSets;
    }
    SystemColors systemColors() const override { return colors; }

    void clear() { invalidates = repaints = cursorSets = 0; }

    int invalidates = 0;
    int repaints = 0;
    int cursorSets = 0;
    Cursor cursor = crDefault;
    // Distinct values, so that a swapped colour shows.
    SystemColors colors{0x00102030, 0x00F0E0D0, 0x00607080, 0x00C0B0A0};
};

// An opaque picture whose pixels all differ from their neighbours.
inline std::unique_ptr<ScreenBitmap> makePicture(std::int32_t w, std::int32_t h, std::uint8_t alpha = 255)
{
    auto b = std::make_unique<ScreenBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
        Pixel* row = b->scanline(y);
        for (std::int32_t x = 0; x < w; ++x)
            row[x] = Pixel{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5 + 3 * x),
                           static_cast<std::uint8_t>(x ^ y), alpha};
    }
    return b;
}

// A core with the recording host, sized like the program's editor and holding a picture.
struct Editor {
    explicit Editor(std::int32_t width = CropEditorCore::defaultWidth,
                    std::int32_t height = CropEditorCore::defaultHeight)
    {
        if (width != core.width() || height != core.height())
            core.resize(width, height);
    }
    void hold(std::int32_t w, std::int32_t h)
    {
        const auto picture = makePicture(w, h);
        core.setBitmap(*picture);
    }

    RecordingHost host;
    CropEditorCore core{&host};
};

inline bool sameBlock(const CustomBitmap& a, const CustomBitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    if (a.width() == 0)
        return true; // rows without pixels have no address to compare
    for (std::int32_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanline(y), b.scanline(y), static_cast<std::size_t>(a.width()) * sizeof(Pixel)) != 0)
            return false;
    return true;
}

// Everything the editor shows and keeps about its picture.
inline void expectSameState(const CropEditorCore& a, const CropEditorCore& b)
{
    EXPECT_TRUE(sameBlock(a.bitmap(), b.bitmap()));
    EXPECT_EQ(a.bitmap().width(), b.bitmap().width());
    EXPECT_EQ(a.bitmap().height(), b.bitmap().height());
    EXPECT_EQ(a.bitmap().lineOrder(), b.bitmap().lineOrder());
    EXPECT_EQ(a.bitmap().clipRect(), b.bitmap().clipRect());
    EXPECT_EQ(a.bitmap().pixelWriteMode(), b.bitmap().pixelWriteMode());
    EXPECT_EQ(a.empty(), b.empty());
    EXPECT_TRUE(sameBlock(a.resampledBitmap(), b.resampledBitmap()));
    EXPECT_TRUE(sameBlock(a.virtualScreen(), b.virtualScreen()));
    EXPECT_EQ(a.cropArea(), b.cropArea());
}

// A drag with the left button in control coordinates, as a hand does it: hover, press,
// halfway, there, release.
inline void drag(CropEditorCore& c, Point from, Point to)
{
    c.mouseMove(0, from.x, from.y);
    c.mouseDown(mbLeft, ssLeft, from.x, from.y);
    c.mouseMove(ssLeft, (from.x + to.x) / 2, (from.y + to.y) / 2);
    c.mouseMove(ssLeft, to.x, to.y);
    c.mouseUp(mbLeft, 0, to.x, to.y);
}

// A table case's `name` as a test name: letters and digits kept, the rest "_".
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The main window's editor: 446 x 458, border 2.
constexpr std::int32_t mainWidth = 446;
constexpr std::int32_t mainHeight = 458;

} // namespace ramkor::test
