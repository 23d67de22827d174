// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/draw/rows_internal.h"
#include "raster/simd/cpu_features.h"

#include <algorithm>
#include <cstring>

#if RAMKOR_X86
#include <immintrin.h>
#endif

namespace ramkor::detail {

namespace {

// Over opaque pixels one partial-alpha source colour can go through a table of results.
// Building it costs about as much as blending 500 pixels one by one, so a colour gets
// its table only once that many of its pixels have come in runs (the shade layer's
// rows share one colour); shorter runs than the vector forms take never use it.
constexpr std::uint32_t tableWorth = 512;
constexpr std::int32_t tableRun = 16;

// Runs are found eight pixels at a time, read as four 64-bit words (two pixels each).
constexpr std::uint64_t alphaBytes = 0xFF000000FF000000ull;

inline void loadEight(const Pixel* p, std::uint64_t (&w)[4])
{
    std::memcpy(w, p, sizeof w);
}

// The length of the run at the start of p[0 .. n) whose pixels have alpha 0.
std::int32_t transparentRun(const Pixel* p, std::int32_t n)
{
    std::int32_t i = 0;
    for (std::uint64_t w[4]; i + 8 <= n; i += 8) {
        loadEight(p + i, w);
        if ((w[0] | w[1] | w[2] | w[3]) & alphaBytes)
            break;
    }
    while (i < n && p[i].alpha == 0)
        ++i;
    return i;
}

// The same for alpha 255.
std::int32_t opaqueRun(const Pixel* p, std::int32_t n)
{
    std::int32_t i = 0;
    for (std::uint64_t w[4]; i + 8 <= n; i += 8) {
        loadEight(p + i, w);
        if ((w[0] & w[1] & w[2] & w[3] & alphaBytes) != alphaBytes)
            break;
    }
    while (i < n && p[i].alpha == 255)
        ++i;
    return i;
}

// The same for pixels equal to p[0].
std::int32_t sameRun(const Pixel* p, std::int32_t n)
{
    const std::uint64_t twice = std::uint64_t{pixelWord(p[0])} * 0x100000001ull;
    std::int32_t i = 0;
    for (std::uint64_t w[4]; i + 8 <= n; i += 8) {
        loadEight(p + i, w);
        if ((w[0] ^ twice) | (w[1] ^ twice) | (w[2] ^ twice) | (w[3] ^ twice))
            break;
    }
    while (i < n && p[i] == p[0])
        ++i;
    return i;
}

void copyRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), static_cast<std::size_t>(n) * sizeof(Pixel));
}

void xorRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        dst[i] = pixelFromWord(pixelWord(dst[i]) ^ pixelWord(src[i]));
}

#if RAMKOR_X86

// The per-channel tables applied to opaque pixels sixteen at a time: each 256-byte table
// sits in four registers, and two two-register byte permutes plus a blend on the index's
// top bit look up 64 bytes at once. Returns how many pixels were done; it stops before
// the first group of sixteen that holds a pixel that is not opaque.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i lookup(const __m512i* t,
                                                                                            __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(t[0], index, t[1]);
    const __m512i high = _mm512_permutex2var_epi8(t[2], index, t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int32_t
opaqueTableGroups(Pixel* dst, std::int32_t n, const std::uint8_t (*table)[256], std::uint8_t alpha)
{
    __m512i tables[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            tables[c][k] = _mm512_loadu_si512(table[c] + std::ptrdiff_t{64} * k);
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i alphaValue = _mm512_set1_epi32(static_cast<int>(std::uint32_t{alpha} << 24));
    constexpr __mmask64 greenBytes = 0x2222222222222222ull;
    constexpr __mmask64 redBytes = 0x4444444444444444ull;
    constexpr __mmask64 alphaLanes = 0x8888888888888888ull;
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i d = _mm512_loadu_si512(dst + i);
        if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(d, alphaBits), alphaBits) != 0xFFFF)
            break;
        __m512i out = lookup(tables[0], d);
        out = _mm512_mask_blend_epi8(greenBytes, out, lookup(tables[1], d));
        out = _mm512_mask_blend_epi8(redBytes, out, lookup(tables[2], d));
        out = _mm512_mask_blend_epi8(alphaLanes, out, alphaValue);
        _mm512_storeu_si512(dst + i, out);
    }
    return i;
}

// The same eight at a time with gathers from the tables widened to words, each entry
// already at its channel's place in the pixel.
__attribute__((target("avx2"))) std::int32_t opaqueTableGathers(Pixel* dst, std::int32_t n,
                                                                const std::uint32_t (*wide)[256], std::uint8_t alpha)
{
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alphaValue = _mm256_set1_epi32(static_cast<int>(std::uint32_t{alpha} << 24));
    const __m256i byteBits = _mm256_set1_epi32(0xFF);
    const auto* blue = reinterpret_cast<const int*>(wide[0]);
    const auto* green = reinterpret_cast<const int*>(wide[1]);
    const auto* red = reinterpret_cast<const int*>(wide[2]);
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* at = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(at);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, alphaBits), alphaBits)) != -1)
            break;
        __m256i out = _mm256_i32gather_epi32(blue, _mm256_and_si256(d, byteBits), 4);
        out =
            _mm256_or_si256(out, _mm256_i32gather_epi32(green, _mm256_and_si256(_mm256_srli_epi32(d, 8), byteBits), 4));
        out =
            _mm256_or_si256(out, _mm256_i32gather_epi32(red, _mm256_and_si256(_mm256_srli_epi32(d, 16), byteBits), 4));
        _mm256_storeu_si256(at, _mm256_or_si256(out, alphaValue));
    }
    return i;
}

#endif

} // namespace

const PartialWeights& RowBlender::weights(std::uint8_t destAlpha, std::uint8_t srcAlpha)
{
    const std::uint32_t key = std::uint32_t{destAlpha} << 8 | srcAlpha;
    if (key != m_weightsKey) {
        const BlendWeights w(destAlpha, srcAlpha);
        m_weights.wd = w.wd;
        m_weights.ws = w.ws;
        m_weights.half = w.d / 2;
        m_weights.alpha = w.alpha();
        m_weights.divider = ExactDivider(w.d);
        m_weightsKey = key;
    }
    return m_weights;
}

template <bool Gamma> Pixel RowBlender::partialPixel(Pixel d, Pixel s)
{
    const PartialWeights& w = weights(d.alpha, s.alpha);
    const auto mix = [&w](std::uint8_t dc, std::uint8_t sc) -> std::uint8_t {
        if constexpr (Gamma)
            return gammaCompress[w.divider.divide(w.wd * gammaExpand[dc] + w.ws * gammaExpand[sc] + w.half)];
        else
            return static_cast<std::uint8_t>(w.divider.divide(w.wd * dc + w.ws * sc + w.half));
    };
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

template <bool Gamma> bool RowBlender::tableFor(Pixel s, std::uint32_t count)
{
    const int mode = Gamma ? 1 : 0;
    if (m_tableMode == mode && m_tableSource == pixelWord(s))
        return true;
    if (m_candidateMode == mode && m_candidate == pixelWord(s)) {
        m_candidateCount += count;
    } else {
        m_candidateMode = mode;
        m_candidate = pixelWord(s);
        m_candidateCount = count;
    }
    if (m_candidateCount < tableWorth)
        return false;
    prepareOpaqueTable<Gamma>(s);
    return true;
}

template <bool Gamma> void RowBlender::prepareOpaqueTable(Pixel s)
{
    const int mode = Gamma ? 1 : 0;
    // Over an opaque pixel D is 65025 whatever the source alpha, so the division is by a
    // constant and each channel's result depends on the destination channel alone.
    const BlendWeights w(255, s.alpha);
    const std::uint8_t channels[3] = {s.blue, s.green, s.red};
    for (int c = 0; c < 3; ++c) {
        if constexpr (Gamma) {
            const std::uint32_t fixed = w.ws * gammaExpand[channels[c]] + 65025 / 2;
            for (std::uint32_t v = 0; v < 256; ++v)
                m_table[c][v] = gammaCompress[(w.wd * gammaExpand[v] + fixed) / 65025];
        } else {
            const std::uint32_t fixed = w.ws * channels[c] + 65025 / 2;
            for (std::uint32_t v = 0; v < 256; ++v)
                m_table[c][v] = static_cast<std::uint8_t>((w.wd * v + fixed) / 65025);
        }
    }
    for (int c = 0; c < 3; ++c)
        for (std::uint32_t v = 0; v < 256; ++v)
            m_wideTable[c][v] = std::uint32_t{m_table[c][v]} << (8 * c);
    m_tableMode = mode;
    m_tableSource = pixelWord(s);
}

template <bool Gamma> void RowBlender::partialFill(Pixel* dst, Pixel s, std::int32_t n)
{
    if (n <= 0)
        return;
    if (n < tableRun || !tableFor<Gamma>(s, static_cast<std::uint32_t>(n))) {
        // Neighbouring destination pixels are often equal (flat areas, the checkerboard),
        // so the last result is kept.
        // The cache starts empty: a made-up "previous" pixel could match a real one later.
        bool cached = false;
        std::uint32_t lastIn = 0;
        Pixel lastOut{};
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint32_t word = pixelWord(dst[i]);
            if (!cached || word != lastIn) {
                cached = true;
                lastIn = word;
                lastOut = partialPixel<Gamma>(dst[i], s);
            }
            dst[i] = lastOut;
        }
        return;
    }
    const std::uint8_t opaqueAlpha = weights(255, s.alpha).alpha;
    [[maybe_unused]] const simd::CpuFeatures cpu = simd::cpuFeatures();
    bool cached = false;
    std::uint32_t lastIn = 0;
    Pixel lastOut{};
    for (std::int32_t i = 0; i < n;) {
        std::int32_t end = n;
#if RAMKOR_X86
        if (cpu.avx512vbmi) {
            i += opaqueTableGroups(dst + i, n - i, m_table, opaqueAlpha);
            end = std::min(n, i + 16);
        } else if (cpu.avx2) {
            i += opaqueTableGathers(dst + i, n - i, m_wideTable, opaqueAlpha);
            end = std::min(n, i + 8);
        }
#endif
        for (; i < end; ++i) {
            const Pixel d = dst[i];
            const std::uint32_t word = pixelWord(d);
            if (!cached || word != lastIn) {
                cached = true;
                lastIn = word;
                if (d.alpha == 255)
                    lastOut = Pixel{m_table[0][d.blue], m_table[1][d.green], m_table[2][d.red], opaqueAlpha};
                else
                    lastOut = partialPixel<Gamma>(d, s);
            }
            dst[i] = lastOut;
        }
    }
}

template <bool Gamma> void RowBlender::blendRow(Pixel* dst, const Pixel* src, std::int32_t n)
{
    std::int32_t i = 0;
    while (i < n) {
        const std::uint8_t a = src[i].alpha;
        if (a == 0) {
            i += transparentRun(src + i, n - i);
        } else if (a == 255) {
            const std::int32_t run = opaqueRun(src + i, n - i);
            copyRow(dst + i, src + i, run);
            i += run;
        } else {
            const std::int32_t run = sameRun(src + i, n - i);
            partialFill<Gamma>(dst + i, src[i], run);
            i += run;
        }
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
        const std::uint32_t word = pixelWord(color);
        for (std::int32_t i = 0; i < n; ++i)
            dst[i] = pixelFromWord(pixelWord(dst[i]) ^ word);
        break;
    }
    }
}

} // namespace ramkor::detail
