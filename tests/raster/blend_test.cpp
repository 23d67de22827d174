// SPDX-License-Identifier: GPL-3.0-or-later
// The per-pixel rules of the draw modes, the gamma tables and the fast blending kernels.
#include "raster/draw/blend.h"
#include "raster/draw/rows_internal.h"

#include "support/draw_reference.h"
#include "support/vector_forms.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ramkor {
namespace {

TEST(GammaTables, FollowTheirFormulasAndInvertEachOther)
{
    EXPECT_EQ(gammaExpand[0], 0);
    EXPECT_EQ(gammaExpand[1], 1);
    EXPECT_EQ(gammaExpand[255], 65535);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(gammaExpand[v], reference::expandTable()[v]) << v;
        EXPECT_EQ(gammaCompress[gammaExpand[v]], v) << v;
        if (v > 0) {
            EXPECT_LT(gammaExpand[v - 1], gammaExpand[v]) << v;
        }
    }
    for (int j = 0; j < 65536; ++j) {
        ASSERT_EQ(gammaCompress[j], reference::compressTable()[j]) << j;
        if (j > 0) {
            ASSERT_LE(gammaCompress[j - 1], gammaCompress[j]) << j;
        }
    }
}

Pixel grey(std::uint8_t v, std::uint8_t alpha = 255)
{
    return Pixel{v, v, v, alpha};
}

struct BlendCase {
    const char* name;
    DrawMode mode;
    Pixel dest;
    Pixel source;
    Pixel expected;
};

// The figures the editor's shading and anchors rest on.
TEST(DrawModes, KnownBlends)
{
    const BlendCase cases[] = {
        {"shade on white", dmDrawWithTransparency, grey(255), grey(0, 128), grey(169)},
        {"shade on light grey", dmDrawWithTransparency, grey(220), grey(0, 128), grey(146)},
        {"frame edge on white", dmDrawWithTransparency, grey(255), grey(0, 64), grey(215)},
        {"anchor on white", dmDrawWithTransparency, grey(255), Pixel{0, 255, 255, 128}, Pixel{169, 255, 255, 255}},
        {"plain mix", dmLinearBlend, grey(255), grey(0, 128), grey(127)},
        {"transparent over", dmDrawWithTransparency, makePixel(1, 2, 3, 4), Pixel{9, 9, 9, 0}, makePixel(1, 2, 3, 4)},
        {"transparent plain", dmLinearBlend, makePixel(1, 2, 3, 4), Pixel{9, 9, 9, 0}, makePixel(1, 2, 3, 4)},
        {"transparent set", dmSet, makePixel(1, 2, 3, 4), Pixel{9, 9, 9, 0}, Pixel{9, 9, 9, 0}},
        {"half set except", dmSetExceptTransparent, makePixel(1, 2, 3), makePixel(7, 8, 9, 254), makePixel(1, 2, 3)},
        {"opaque set except", dmSetExceptTransparent, makePixel(1, 2, 3), makePixel(7, 8, 9), makePixel(7, 8, 9)},
        {"xor", dmXor, Pixel{0x0F, 0xF0, 0xAA, 0x55}, Pixel{0xFF, 0xFF, 0x0F, 0xFF}, Pixel{0xF0, 0x0F, 0xA5, 0xAA}},
    };
    for (const BlendCase& c : cases) {
        Pixel d = c.dest;
        drawPixel(d, c.source, c.mode);
        EXPECT_EQ(d, c.expected) << c.name;
        d = c.dest;
        placePixel(d, c.source, c.mode, 255);
        EXPECT_EQ(d, c.expected) << c.name << " through the placement rule";
    }
}

TEST(DrawModes, OverTransparentTheSourceColourStays)
{
    for (int a = 1; a < 255; ++a) {
        const Pixel s = makePixel(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(255 - a), 77,
                                  static_cast<std::uint8_t>(a));
        for (const DrawMode mode : {dmDrawWithTransparency, dmLinearBlend}) {
            Pixel d = TransparentPixel;
            drawPixel(d, s, mode);
            const std::uint32_t D = 255u * a;
            EXPECT_EQ(d, (Pixel{s.blue, s.green, s.red, static_cast<std::uint8_t>((D + (D >> 7)) >> 8)})) << a;
            if (a == 254 || a == 128) {
                EXPECT_EQ(d.alpha, a);
            }
        }
    }
}

// Every alpha pair through the production rules and the kernels, against the plain rules.
TEST(DrawModes, EveryAlphaPairMatchesTheRule)
{
    reference::Random random(7);
    detail::RowBlender blender;
    for (int dA = 0; dA < 256; ++dA)
        for (int a = 1; a < 255; ++a) {
            const Pixel d{random.byte(), random.byte(), random.byte(), static_cast<std::uint8_t>(dA)};
            const Pixel s{random.byte(), random.byte(), random.byte(), static_cast<std::uint8_t>(a)};
            const Pixel gamma = reference::partialBlend(d, s, true);
            const Pixel plain = reference::partialBlend(d, s, false);
            ASSERT_EQ(transparencyBlendPartial(d, s), gamma) << dA << " " << a;
            ASSERT_EQ(linearBlendPartial(d, s), plain) << dA << " " << a;
            ASSERT_EQ(blender.transparencyPixel(d, s), gamma) << dA << " " << a;
            ASSERT_EQ(blender.linearPixel(d, s), plain) << dA << " " << a;
        }
}

TEST(DrawModes, ExactDivisionOverTheWholeRange)
{
    // Every divisor a blend can produce, with numerators at multiples of it and just
    // below them, up to the largest numerator (D * 65535 + D div 2).
    std::vector<bool> seen(65026);
    for (std::uint32_t dA = 0; dA < 256; ++dA)
        for (std::uint32_t a = 1; a < 255; ++a)
            seen[65025 - (255 - a) * (255 - dA)] = true;
    for (std::uint32_t d = 1; d <= 65025; ++d) {
        if (!seen[d])
            continue;
        const detail::ExactDivider divider(d);
        const std::uint32_t top = d * 65535 + d / 2;
        for (const std::uint32_t q : {0u, 1u, 2u, 255u, 32768u, 65534u, 65535u}) {
            const std::uint32_t n = q * d;
            ASSERT_EQ(divider.divide(n), q) << d;
            if (n > 0) {
                ASSERT_EQ(divider.divide(n - 1), q - 1) << d;
            }
            if (n + d - 1 <= top) {
                ASSERT_EQ(divider.divide(n + d - 1), q) << d;
            }
        }
        ASSERT_EQ(divider.divide(top), top / d) << d;
    }
}

TEST(DrawModes, OpacityRules)
{
    reference::Random random(11);
    for (const DrawMode mode : {dmSet, dmSetExceptTransparent, dmLinearBlend, dmDrawWithTransparency, dmXor})
        for (int i = 0; i < 20000; ++i) {
            const Pixel d = random.pixel();
            const Pixel s = random.pixel();
            const std::uint8_t o = random.chance(10) ? 0 : random.byte();
            Pixel got = d;
            placePixel(got, s, mode, o);
            ASSERT_EQ(got, reference::ruleAtOpacity(d, s, mode, o)) << "mode " << mode << " opacity " << int(o);
        }
    // Opacity 0 reduces every alpha to 0: the blends leave the pixel alone, dmSet writes
    // the colour with alpha 0.
    Pixel d = grey(200);
    placePixel(d, grey(0), dmDrawWithTransparency, 0);
    EXPECT_EQ(d, grey(200));
    placePixel(d, makePixel(1, 2, 3, 200), dmSet, 127);
    EXPECT_EQ(d, makePixel(1, 2, 3, 100));
}

// The row kernels against the per-pixel rule on rows with long runs of one colour, so
// that the per-run tables are used, over destinations of every kind of alpha.
// Run with each vector form allowed in turn (those the processor lacks fall back).
class RowKernels : public testing::TestWithParam<int> {
  protected:
    void SetUp() override { m_forms.emplace(test::vectorFormsUpTo(GetParam())); }
    void TearDown() override { m_forms.reset(); }

  private:
    std::optional<simd::ScopedCpuFeatures> m_forms;
};

TEST_P(RowKernels, MatchThePixelRule)
{
    reference::Random random(3);
    for (int round = 0; round < 200; ++round) {
        // Several rows through one blender, as in a placement, their runs taken from a
        // small palette so that colours come back and earn their tables.
        const std::int32_t n = random.between(1, 700);
        const Pixel palette[3] = {Pixel{0, 0, 0, 128}, random.pixel(), random.pixel()};
        const DrawMode mode = static_cast<DrawMode>(random.between(0, 4));
        const std::uint8_t opacity = random.chance(80) ? 255 : random.byte();
        detail::RowBlender blender;
        for (int row = random.between(1, 6); row > 0; --row) {
            std::vector<Pixel> dest(n), src(n);
            for (Pixel& p : dest)
                p = random.chance(70) ? Pixel{random.byte(), random.byte(), random.byte(), 255} : random.pixel();
            for (std::int32_t i = 0; i < n;) {
                const Pixel p = random.chance(60) ? palette[random.between(0, 2)] : random.pixel();
                for (std::int32_t k = random.between(1, random.chance(50) ? 400 : 20); k > 0 && i < n; --k)
                    src[i++] = p;
            }
            std::vector<Pixel> got = dest;
            detail::placeRow(blender, got.data(), src.data(), n, mode, opacity);
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_EQ(got[i], reference::ruleAtOpacity(dest[i], src[i], mode, opacity))
                    << "round " << round << " pixel " << i;
            got = dest;
            detail::fillRow(blender, got.data(), palette[0], n, mode);
            for (std::int32_t i = 0; i < n; ++i)
                ASSERT_EQ(got[i], reference::rule(dest[i], palette[0], mode)) << "round " << round << " pixel " << i;
        }
    }
}

// The per-colour tables over opaque pixels, for every source alpha and every channel
// value; the row is long enough for the table to be built at once.
TEST_P(RowKernels, OpaqueTablesCoverEveryValue)
{
    reference::Random random(17);
    std::vector<Pixel> ramp(768);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        ramp[i] = Pixel{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v ^ 0x5A), 255};
    }
    for (int a = 1; a < 255; ++a) {
        const Pixel s{random.byte(), random.byte(), random.byte(), static_cast<std::uint8_t>(a)};
        for (const DrawMode mode : {dmDrawWithTransparency, dmLinearBlend}) {
            std::vector<Pixel> got = ramp;
            detail::RowBlender blender;
            detail::fillRow(blender, got.data(), s, static_cast<std::int32_t>(got.size()), mode);
            for (std::size_t i = 0; i < ramp.size(); ++i)
                ASSERT_EQ(got[i], reference::rule(ramp[i], s, mode)) << "alpha " << a << " pixel " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachWidth, RowKernels, testing::Values(0, 1, 2));

} // namespace
} // namespace ramkor
