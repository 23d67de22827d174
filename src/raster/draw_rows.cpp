/*
 * Blends, copies or XORs runs of pixels into a destination row, one path per draw mode. placeRow
 * and fillRow pick the path; the two blending modes go through a RowBlender. It splits a source
 * row into runs by alpha and colour, and keeps two caches: the weights of the last alpha pair, and
 * a 256-entry table per channel for long runs of one partial colour over opaque destinations. The
 * gamma and linear paths share code through a bool template parameter.
 */
#include "draw_rows.h"

#include <algorithm>
#include <cstring>

namespace ramkor::detail {

namespace {

// A run of one partial-alpha source colour at least this long goes through the opaque
// table; building the table costs about as much as blending this many pixels.
constexpr std::int32_t tableRun = 32;

inline std::uint8_t alphaOf(const Pixel* p)
{
    return p->alpha;
}

// memmove rather than memcpy keeps the copy correct if the two rows overlap. Callers pass n > 0:
// placeRow returns early on n <= 0, and the runs blendRow hands over are never empty.
void copyRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), static_cast<std::size_t>(n) * sizeof(Pixel));
}

// The whole pixel word is XORed, alpha included.
void xorRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = pixelFromWord(pixelWord(dst[i]) ^ pixelWord(src[i]));
}

} // namespace

// The last (destAlpha, srcAlpha) pair is cached under a 16-bit key; for example, dest 255 and
// source 128 give 0xFF80. A run with one alpha pair therefore builds its weights once. The
// returned reference is overwritten by the next call with a different pair.
const PartialWeights& RowBlender::weights(std::uint8_t destAlpha, std::uint8_t srcAlpha)
{
    const std::uint32_t key = std::uint32_t{destAlpha} << 8 | srcAlpha;
    if (key != m_weightsKey) {
        const BlendWeights w(destAlpha, srcAlpha);
        m_weights.wd = w.wd;
        m_weights.ws = w.ws;
        // Adding half the divisor before dividing rounds to nearest instead of down.
        m_weights.half = w.d / 2;
        m_weights.alpha = w.alpha();
        m_weights.divider = ExactDivider(w.d);
        m_weightsKey = key;
    }
    return m_weights;
}

// Each colour channel is (wd·dest + ws·src + d/2) / d. With Gamma, both channels are mixed as
// gammaExpand values and the result is mapped back through gammaCompress. The result's alpha comes
// from the weights, not from a mix.
template <bool Gamma> Pixel RowBlender::partialPixel(Pixel d, Pixel s)
{
    const PartialWeights& w = weights(d.alpha, s.alpha);
    const auto mix = [&w](std::uint8_t dc, std::uint8_t sc) -> std::uint8_t {
        if constexpr (Gamma)
            return gammaCompress[w.divider.divide(w.wd * gammaExpand[dc] + w.ws * gammaExpand[sc] + w.half)];
        else
            return static_cast<std::uint8_t>(w.divider.divide(w.wd * dc + w.ws * sc + w.half));
    };
    // Pixel fields go blue, green, red, alpha.
    return Pixel{mix(d.blue, s.blue), mix(d.green, s.green), mix(d.red, s.red), w.alpha};
}

Pixel RowBlender::transparencyPixel(Pixel d, Pixel s)
{
    return partialPixel<true>(d, s);
}

Pixel RowBlender::linearPixel(Pixel d, Pixel s)
{
    return partialPixel<false>(d, s);
}

// Builds, for one source colour, a table from destination channel value to result, valid only over
// opaque destinations. It is reused while both the mode and the source's whole pixel word stay the
// same; switching gamma on or off, or changing the colour, rebuilds it.
template <bool Gamma> void RowBlender::prepareOpaqueTable(Pixel s)
{
    const int mode = Gamma ? 1 : 0;
    if (m_tableMode == mode && m_tableSource == pixelWord(s))
        return;
    // Over an opaque pixel D is 65025 whatever the source alpha, so the division is by a
    // constant and each channel's result depends on the destination channel alone.
    const BlendWeights w(255, s.alpha);
    const std::uint8_t channels[3] = {s.blue, s.green, s.red};
    for (int c = 0; c < 3; ++c) {
        if constexpr (Gamma) {
            // fixed folds the source term and the rounding half into one constant per channel.
            // Each of the 256 entries then costs one multiply, add and divide.
            const std::uint32_t fixed = w.ws * gammaExpand[channels[c]] + 65025 / 2;
            for (std::uint32_t v = 0; v < 256; ++v)
                m_table[c][v] = gammaCompress[(w.wd * gammaExpand[v] + fixed) / 65025];
        } else {
            const std::uint32_t fixed = w.ws * channels[c] + 65025 / 2;
            for (std::uint32_t v = 0; v < 256; ++v)
                m_table[c][v] = static_cast<std::uint8_t>((w.wd * v + fixed) / 65025);
        }
    }
    m_tableMode = mode;
    m_tableSource = pixelWord(s);
}

template <bool Gamma> void RowBlender::partialFill(Pixel* dst, Pixel s, std::int32_t n)
{
    if (n <= 0)
        return;
    // Runs shorter than tableRun do not repay building the table.
    if (n < tableRun) {
        for (std::int32_t i = 0; i < n; ++i)
            dst[i] = partialPixel<Gamma>(dst[i], s);
        return;
    }
    prepareOpaqueTable<Gamma>(s);
    // This is the result alpha shared by every table hit. The call also moves the weights cache to
    // the (255, s.alpha) pair.
    const std::uint8_t opaqueAlpha = weights(255, s.alpha).alpha;
    // Neighbouring destination pixels are often equal (flat areas, the checkerboard), so
    // the last result is kept.
    std::uint32_t lastIn = pixelWord(dst[0]) ^ 1u;
    Pixel lastOut{};
    for (std::int32_t i = 0; i < n; ++i) {
        const Pixel d = dst[i];
        const std::uint32_t word = pixelWord(d);
        if (word != lastIn) {
            lastIn = word;
            // Only opaque destinations use the table. Others go through partialPixel, which
            // rebuilds the weights whenever the alpha pair changes.
            if (d.alpha == 255)
                lastOut = Pixel{m_table[0][d.blue], m_table[1][d.green], m_table[2][d.red], opaqueAlpha};
            else
                lastOut = partialPixel<Gamma>(d, s);
        }
        dst[i] = lastOut;
    }
}

// Source alpha 0 leaves dst unchanged and alpha 255 copies src. Other alphas group pixels that
// share the identical word for one partialFill. For example, alphas 0,0,255,255,255,128,128 in one
// colour give [0,2) skipped, [2,5) copied and [5,7) blended.
template <bool Gamma> void RowBlender::blendRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    std::int32_t i = 0;
    while (i < n) {
        const std::uint8_t a = alphaOf(src + i);
        // Starting j at i + 1 gives every run at least one pixel, so i always advances.
        std::int32_t j = i + 1;
        if (a == 0) {
            while (j < n && alphaOf(src + j) == 0)
                ++j;
        } else if (a == 255) {
            while (j < n && alphaOf(src + j) == 255)
                ++j;
            copyRow(dst + i, src + i, j - i);
        } else {
            const std::uint32_t word = pixelWord(src[i]);
            while (j < n && pixelWord(src[j]) == word)
                ++j;
            partialFill<Gamma>(dst + i, src[i], j - i);
        }
        i = j;
    }
}

void RowBlender::transparencyRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    blendRow<true>(dst, src, n);
}

void RowBlender::linearRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    blendRow<false>(dst, src, n);
}

// Opaque colour overwrites, alpha 0 leaves dst untouched, and anything else blends.
void RowBlender::transparencyFill(Pixel* dst, Pixel s, std::int32_t n)
{
    if (s.alpha == 255)
        std::fill_n(dst, n, s);
    else if (s.alpha != 0)
        partialFill<true>(dst, s, n);
}

void RowBlender::linearFill(Pixel* dst, Pixel s, std::int32_t n)
{
    if (s.alpha == 255)
        std::fill_n(dst, n, s);
    else if (s.alpha != 0)
        partialFill<false>(dst, s, n);
}

// Any opacity below 255 sends every pixel through placePixel, bypassing the run splitting and the
// caches.
void placeRow(RowBlender& blender, Pixel* dst, const Pixel* src, std::int32_t n, DrawMode mode, std::uint8_t opacity)
{
    if (n <= 0)
        return;
    if (opacity != 255) {
        for (std::int32_t i = 0; i < n; ++i)
            placePixel(dst[i], src[i], mode, opacity);
        return;
    }
    switch (mode) {
    case dmSet:
        copyRow(dst, src, n);
        break;
    // Only fully opaque source pixels are written; partially transparent ones are dropped.
    case dmSetExceptTransparent:
        for (std::int32_t i = 0; i < n; ++i)
            if (src[i].alpha == 255)
                dst[i] = src[i];
        break;
    case dmLinearBlend:
        blender.linearRow(dst, src, n);
        break;
    case dmDrawWithTransparency:
        blender.transparencyRow(dst, src, n);
        break;
    case dmXor:
        xorRow(dst, src, n);
        break;
    }
}

// Fills n pixels with one colour. There is no opacity parameter, and dmSetExceptTransparent writes
// nothing unless the colour is opaque.
void fillRow(RowBlender& blender, Pixel* dst, Pixel color, std::int32_t n, DrawMode mode)
{
    if (n <= 0)
        return;
    switch (mode) {
    case dmSet:
        std::fill_n(dst, n, color);
        break;
    case dmSetExceptTransparent:
        if (color.alpha == 255)
            std::fill_n(dst, n, color);
        break;
    case dmLinearBlend:
        blender.linearFill(dst, color, n);
        break;
    case dmDrawWithTransparency:
        blender.transparencyFill(dst, color, n);
        break;
    case dmXor: {
        // The colour's word is taken once and XORed into each destination word, alpha included.
        const std::uint32_t word = pixelWord(color);
        for (std::int32_t i = 0; i < n; ++i)
            dst[i] = pixelFromWord(pixelWord(dst[i]) ^ word);
        break;
    }
    }
}

} // namespace ramkor::detail
