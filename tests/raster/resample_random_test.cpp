// SPDX-License-Identifier: GPL-3.0-or-later
// The fast resampling code against plain reference implementations that add every term
// one by one in the defined order, bit for bit, on randomized pictures.
#include "raster/core/bitmap.h"
#include "raster/resample/resample.h"
#include "raster/resample/resample_internal.h"
#include "support/vector_forms.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ramkor {
namespace {

// ---- reference implementations, on a plain pixel array ----

struct Picture {
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::vector<Pixel> px;

    // Reads outside the picture return TransparentPixel instead of indexing px, so the reference
    // sums may name a cell one past an edge, as a span ending exactly on the last row does,
    // without going out of bounds.
    Pixel at(std::int32_t x, std::int32_t y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return TransparentPixel;
        return px[static_cast<std::size_t>(y) * w + x];
    }
    // The writable overload has no bounds check, so callers must stay inside w by h.
    Pixel& at(std::int32_t x, std::int32_t y) { return px[static_cast<std::size_t>(y) * w + x]; }
};

// The size is widened to std::size_t before multiplying, and every pixel starts
// default-constructed; the references leave that default in place wherever the alpha sum is zero.
Picture blank(std::int32_t w, std::int32_t h)
{
    return Picture{w, h, std::vector<Pixel>(static_cast<std::size_t>(w) * h)};
}

// Linear returns t unchanged. The other two filters use the curve 2t² below one half and 1−2(1−t)²
// above it. Cosine returns that curve, and the third filter averages t with it. For example, t =
// 0.25 gives s = 0.125, so cosine yields 0.125 and the third filter yields 0.1875. The curve is
// rounded to float before the averaging, and that rounding is part of the bit-exact result.
float refWeight(ResampleFilter filter, float t)
{
    if (filter == rfLinear)
        return t;
    const double td = t;
    double s;
    if (td <= 0.5)
        s = 2 * td * td;
    else
        s = 1 - 2 * (1 - td) * (1 - td);
    const float sf = static_cast<float>(s);
    if (filter == rfCosine)
        return sf;
    return static_cast<float>((td + sf) * 0.5);
}

// lower and upper are the two source indices an output coordinate falls between; weight is the
// share of upper in 256ths, from 0 to 256.
struct RefEntry {
    std::int32_t lower, upper, weight;
};

// Maps output i to source position p = i·(size−1)/(count−1), so the first and last outputs land
// exactly on the first and last source cells. refLarger only calls this with count of at least 2,
// which keeps the division finite. Example: size 3, count 5 gives ratio 0.5, and i = 1 gives p
// 0.5, lower 0, upper 1 and linear weight 128. The min clamps upper onto the last cell.
std::vector<RefEntry> refTable(std::int32_t size, std::int32_t count, ResampleFilter filter)
{
    const double ratio = double(size - 1) / double(count - 1);
    std::vector<RefEntry> t;
    for (std::int32_t i = 0; i < count; ++i) {
        const double p = i * ratio;
        const float frac = static_cast<float>(p - std::floor(p));
        t.push_back({static_cast<std::int32_t>(std::floor(p)),
                     std::min(size - 1, static_cast<std::int32_t>(std::ceil(p))),
                     static_cast<std::int32_t>(std::nearbyint(refWeight(filter, frac) * 256))});
    }
    return t;
}

// Bilinear blend with 8-bit weights on alpha-premultiplied colour; the caller must have at least
// two source cells along each axis, since refTable is called with counts nw and nh.
Picture refLargerGeneral(const Picture& s, std::int32_t nw, std::int32_t nh, ResampleFilter filter)
{
    Picture r = blank(nw, nh);
    const auto rows = refTable(s.h, nh, filter);
    const auto cols = refTable(s.w, nw, filter);
    for (std::int32_t y = 0; y < nh; ++y)
        for (std::int32_t x = 0; x < nw; ++x) {
            const int wx = cols[x].weight, wy = rows[y].weight;
            // w11 is the rounded product wx·wy/256, and the other three weights are derived so
            // that all four sum to exactly 256. Example: wx 128 and wy 64 give w11 32, w10 32, w01
            // 96 and w00 96.
            const int w11 = (wx * wy + 128) >> 8;
            const int w10 = wy - w11;
            const int w01 = wx - w11;
            const int w00 = 256 - wx - w10;
            // The order is lower row (left, right), then upper row (left, right), matching w00,
            // w01, w10, w11.
            const Pixel c[4] = {s.at(cols[x].lower, rows[y].lower), s.at(cols[x].upper, rows[y].lower),
                                s.at(cols[x].lower, rows[y].upper), s.at(cols[x].upper, rows[y].upper)};
            const int wt[4] = {w00, w01, w10, w11};
            // long long holds the premultiplied sums, whose largest term is 255·255·256.
            long long a = 0, b = 0, g = 0, rr = 0;
            for (int k = 0; k < 4; ++k) {
                a += c[k].alpha * wt[k];
                b += c[k].blue * c[k].alpha * wt[k];
                g += c[k].green * c[k].alpha * wt[k];
                rr += c[k].red * c[k].alpha * wt[k];
            }
            // Where all four weighted alphas are zero, the output keeps its default pixel.
            if (a == 0)
                continue;
            // Colour is the weighted premultiplied sum over the alpha sum, rounded half up by
            // adding a/2. Alpha is the alpha sum over 256, rounded, so one opaque corner at full
            // weight gives (65280+128)>>8 = 255.
            r.at(x, y) =
                Pixel{static_cast<std::uint8_t>(((a >> 1) + b) / a), static_cast<std::uint8_t>(((a >> 1) + g) / a),
                      static_cast<std::uint8_t>(((a >> 1) + rr) / a), static_cast<std::uint8_t>((a + 128) >> 8)};
        }
    return r;
}

// Empty targets give an empty picture, and a 1×1 source is copied into every output pixel
// untouched. A single column is doubled into a two-wide picture, interpolated only along y, and
// its column 0 is copied across every output column; a single row is handled the same way along x.
Picture refLarger(const Picture& s, std::int32_t nw, std::int32_t nh, ResampleFilter filter)
{
    if (nw == 0 || nh == 0)
        return blank(nw, nh);
    Picture r = blank(nw, nh);
    if (s.w == 1 && s.h == 1) {
        for (Pixel& p : r.px)
            p = s.px[0];
        return r;
    }
    if (s.w == 1) {
        Picture pair = blank(2, s.h);
        for (std::int32_t y = 0; y < s.h; ++y)
            pair.at(0, y) = pair.at(1, y) = s.at(0, y);
        const Picture e = refLargerGeneral(pair, 2, nh, filter);
        for (std::int32_t y = 0; y < nh; ++y)
            for (std::int32_t x = 0; x < nw; ++x)
                r.at(x, y) = e.at(0, y);
        return r;
    }
    if (s.h == 1) {
        Picture pair = blank(s.w, 2);
        for (std::int32_t x = 0; x < s.w; ++x)
            pair.at(x, 0) = pair.at(x, 1) = s.at(x, 0);
        const Picture e = refLargerGeneral(pair, nw, 2, filter);
        for (std::int32_t y = 0; y < nh; ++y)
            for (std::int32_t x = 0; x < nw; ++x)
                r.at(x, y) = e.at(x, 0);
        return r;
    }
    return refLargerGeneral(s, nw, nh, filter);
}

// i0 and i1 are the first and last source cells an output interval touches; f0 and f1 are the
// covered fractions of those end cells, and interior cells count fully.
struct RefSpan {
    std::int32_t i0, i1;
    float f0, f1;
};

RefSpan refSpan(double a, double b)
{
    const std::int32_t i0 = static_cast<std::int32_t>(std::trunc(a));
    if (std::trunc(b) == std::trunc(a) || b == i0 + 1)
        return {i0, i0, 1.0f, 0.0f};
    return {i0, static_cast<std::int32_t>(std::trunc(b)), static_cast<float>(1 - (a - std::trunc(a))),
            static_cast<float>(b - std::trunc(b))};
}

// Box average: each output pixel takes the area-weighted mean of the source cells under it, summed
// in double in a fixed order. The corners come first, then the partial top and bottom rows, the
// partial left and right columns, and finally the interior row by row. The fast code is compared
// bit for bit against this order.
Picture refSmaller(const Picture& s, std::int32_t nw, std::int32_t nh)
{
    Picture r = blank(nw, nh);
    if (nw == 0 || nh == 0 || s.w == 0 || s.h == 0)
        return r;
    // Callers pass targets no larger than the source, so each ratio is at least 1.
    const double ry = double(s.h) / nh, rx = double(s.w) / nw;
    for (std::int32_t y = 0; y < nh; ++y)
        for (std::int32_t x = 0; x < nw; ++x) {
            const RefSpan sy = refSpan(y * ry, (y + 1) * ry);
            const RefSpan sx = refSpan(x * rx, (x + 1) * rx);
            double sb = 0, sg = 0, sr = 0, sa = 0;
            // The weight total is kept in float and each weight product f0·f1 is formed in float,
            // while the pixel terms are summed in double.
            float total = 0;
            auto add = [&](Pixel p, float w) {
                sb += double(p.blue * p.alpha) * w;
                sg += double(p.green * p.alpha) * w;
                sr += double(p.red * p.alpha) * w;
                sa += double(p.alpha) * w;
                total += w;
            };
            // When a span is a single cell, its f1 of 0 zeroes the three extra corner terms.
            add(s.at(sx.i0, sy.i0), sy.f0 * sx.f0);
            add(s.at(sx.i1, sy.i0), sy.f0 * sx.f1);
            add(s.at(sx.i0, sy.i1), sy.f1 * sx.f0);
            add(s.at(sx.i1, sy.i1), sy.f1 * sx.f1);
            for (std::int32_t i = sx.i0 + 1; i < sx.i1; ++i)
                add(s.at(i, sy.i0), sy.f0);
            // Edge rows of zero weight, or rows at or past the height, are skipped here; the
            // corners above still add their terms, reading TransparentPixel beyond the edge.
            if (sy.f1 != 0 && sy.i1 < s.h)
                for (std::int32_t i = sx.i0 + 1; i < sx.i1; ++i)
                    add(s.at(i, sy.i1), sy.f1);
            for (std::int32_t j = sy.i0 + 1; j < sy.i1; ++j)
                add(s.at(sx.i0, j), sx.f0);
            if (sx.f1 != 0 && sx.i1 < s.w)
                for (std::int32_t j = sy.i0 + 1; j < sy.i1; ++j)
                    add(s.at(sx.i1, j), sx.f1);
            for (std::int32_t j = sy.i0 + 1; j < sy.i1; ++j)
                for (std::int32_t i = sx.i0 + 1; i < sx.i1; ++i)
                    add(s.at(i, j), 1.0f);
            // A fully transparent area leaves the default pixel.
            if (sa == 0)
                continue;
            // nearbyint rounds halves to even under the default mode. Example: alphas 255 and 0 at
            // weights 0.5 each give sa 127.5 over total 1, which rounds to 128.
            auto round8 = [](double v) { return static_cast<std::uint8_t>(static_cast<long long>(std::nearbyint(v))); };
            r.at(x, y) = Pixel{round8(sb / sa), round8(sg / sa), round8(sr / sa), round8(sa / total)};
        }
    return r;
}

// Equal sizes return a copy. When both sides grow the picture is enlarged, and when neither grows
// it is shrunk. In mixed cases the shrinking side goes first, then the growing one: width shrink,
// height shrink, width grow, height grow. Example: 10×4 to 5×8 shrinks to 5×4, then enlarges to
// 5×8.
Picture refResample(const Picture& s, std::int32_t nw, std::int32_t nh, ResampleFilter filter)
{
    if (nw == s.w && nh == s.h)
        return s;
    if (nw >= s.w && nh >= s.h)
        return refLarger(s, nw, nh, filter);
    if (nw <= s.w && nh <= s.h)
        return refSmaller(s, nw, nh);
    Picture c = s;
    if (c.w > nw)
        c = refSmaller(c, nw, c.h);
    if (c.h > nh)
        c = refSmaller(c, c.w, nh);
    if (c.w < nw)
        c = refLarger(c, nw, c.h, filter);
    if (c.h < nh)
        c = refLarger(c, c.w, nh, filter);
    return c;
}

// ---- randomized pictures ----

// Smooth colour, noise, and patches of alpha 0, alpha 128 and random alpha.
Picture randomPicture(std::int32_t w, std::int32_t h, std::mt19937& rng)
{
    Picture p = blank(w, h);
    // Coordinates up to max(w, h), taken modulo w+1 or h+1, give patches that may be empty or may
    // run past the right or bottom edge.
    std::uniform_int_distribution<int> coord(0, std::max(w, h));
    struct Patch {
        int x0, y0, x1, y1, kind;
    };
    std::vector<Patch> patches;
    for (int i = 0; i < 4; ++i) {
        const int x0 = coord(rng) % (w + 1), y0 = coord(rng) % (h + 1);
        // The kinds cycle 0, 1, 2, 0, so patches 0 and 3 set alpha 0, patch 1 sets 128 and patch 2
        // takes the top noise byte.
        patches.push_back({x0, y0, x0 + coord(rng) % (w + 1), y0 + coord(rng) % (h + 1), i % 3});
    }
    const bool opaque = rng() % 5 == 0; // all-opaque pictures reach the largest sums
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const auto noise = static_cast<std::uint32_t>(rng());
            // The base is an opaque gradient in x, y and x+y with a few low noise bits added.
            Pixel q{static_cast<std::uint8_t>((x * 7 + (noise & 15)) & 255),
                    static_cast<std::uint8_t>((y * 5 + ((noise >> 4) & 31)) & 255),
                    static_cast<std::uint8_t>(((x + y) * 3 + ((noise >> 9) & 7)) & 255), 255};
            // One pixel in eight becomes the raw noise word, with its top byte forced to FF in
            // all-opaque pictures.
            if (rng() % 8 == 0)
                q = pixelFromWord(noise | (opaque ? 0xFF000000u : 0)); // pure noise, also bright
            // Patches are checked in order, so a later patch overrides an earlier one where they
            // overlap.
            if (!opaque)
                for (const Patch& pa : patches)
                    if (x >= pa.x0 && x < pa.x1 && y >= pa.y0 && y < pa.y1)
                        q.alpha = pa.kind == 0 ? 0 : pa.kind == 1 ? 128 : static_cast<std::uint8_t>(noise >> 24);
            p.at(x, y) = q;
        }
    return p;
}

std::unique_ptr<ScreenBitmap> toBitmap(const Picture& p)
{
    auto b = std::make_unique<ScreenBitmap>(p.w, p.h);
    for (std::int32_t y = 0; y < p.h; ++y)
        for (std::int32_t x = 0; x < p.w; ++x)
            b->setPixel(x, y, p.at(x, y));
    return b;
}

::testing::AssertionResult samePixels(const CustomBitmap& b, const Picture& p)
{
    // Sizes are compared first; otherwise the first differing pixel is reported with both values
    // in blue, green, red, alpha order.
    if (b.width() != p.w || b.height() != p.h)
        return ::testing::AssertionFailure()
               << "size " << b.width() << "x" << b.height() << " instead of " << p.w << "x" << p.h;
    for (std::int32_t y = 0; y < p.h; ++y)
        for (std::int32_t x = 0; x < p.w; ++x)
            if (b.getPixel(x, y) != p.at(x, y)) {
                const Pixel g = b.getPixel(x, y), e = p.at(x, y);
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << int(g.blue) << "," << int(g.green) << "," << int(g.red)
                       << "," << int(g.alpha) << " instead of " << int(e.blue) << "," << int(e.green) << ","
                       << int(e.red) << "," << int(e.alpha);
            }
    return ::testing::AssertionSuccess();
}

// Runs every case with each level of vector code the processor has: AVX-512, AVX2 and
// the plain code.
class ResampleRandom : public ::testing::TestWithParam<int> {
  protected:
    // Skips when the processor lacks the requested level; otherwise it limits the vector code to
    // that level until TearDown drops the scope.
    void SetUp() override
    {
        if (!test::processorHasForms(GetParam()))
            GTEST_SKIP() << "the processor lacks this vector code";
        m_forms.emplace(test::vectorFormsUpTo(GetParam()));
    }
    void TearDown() override { m_forms.reset(); }

  private:
    // Kept in an optional so the scope exists only for tests that were not skipped, and its end is
    // tied to TearDown.
    std::optional<simd::ScopedCpuFeatures> m_forms;
};

std::string levelName(const ::testing::TestParamInfo<int>& info)
{
    return info.param == 2 ? "Avx512" : info.param == 1 ? "Avx2" : "Plain";
}

// Parameters 2, 1 and 0 run the AVX-512, AVX2 and plain code in that order, named by levelName.
INSTANTIATE_TEST_SUITE_P(RowCode, ResampleRandom, ::testing::Values(2, 1, 0), levelName);

TEST_P(ResampleRandom, ShrinkMatchesReference)
{
    // A fixed seed per level makes every failure reproducible.
    std::mt19937 rng(1000 + GetParam());
    for (int round = 0; round < 120; ++round) {
        // The first 60 rounds use sides up to 40, the later ones up to 160.
        const std::int32_t w = 1 + static_cast<std::int32_t>(rng() % (round < 60 ? 40 : 160));
        const std::int32_t h = 1 + static_cast<std::int32_t>(rng() % (round < 60 ? 40 : 160));
        const Picture src = randomPicture(w, h, rng);
        const auto bitmap = toBitmap(src);
        // Targets run from 1 to the source side, so each case shrinks or keeps the size.
        const std::int32_t nw = 1 + static_cast<std::int32_t>(rng() % w);
        const std::int32_t nh = 1 + static_cast<std::int32_t>(rng() % h);
        ASSERT_TRUE(samePixels(*fineResampleSmaller(*bitmap, nw, nh), refSmaller(src, nw, nh)))
            << w << "x" << h << " -> " << nw << "x" << nh;
    }
}

TEST_P(ResampleRandom, ShrinkAwkwardRatiosMatchReference)
{
    // Ratios just off whole numbers give fractions of every size, down to the tiny ones
    // whose low bits make the regrouped sums inexact; a factor near 200 passes the
    // limit of the 32-bit sums.
    struct Case {
        std::int32_t w, h, nw, nh;
    };
    // Each entry is source width, height, then target width and height.
    const Case cases[] = {{301, 7, 100, 2}, {1000, 3, 999, 3}, {3, 1000, 3, 997}, {97, 89, 3, 2},
                          {251, 250, 5, 7}, {256, 3, 255, 1},  {1, 999, 1, 10},   {999, 1, 13, 1},
                          {401, 402, 2, 2}, {210, 210, 1, 1},  {187, 64, 2, 3},   {640, 480, 97, 71},
                          {1201, 9, 12, 9}, {9, 1201, 9, 11},  {77, 77, 76, 1},   {500, 2, 7, 1}};
    std::mt19937 rng(77 + GetParam());
    for (const Case& c : cases) {
        const Picture src = randomPicture(c.w, c.h, rng);
        const auto bitmap = toBitmap(src);
        ASSERT_TRUE(samePixels(*fineResampleSmaller(*bitmap, c.nw, c.nh), refSmaller(src, c.nw, c.nh)))
            << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh;
    }
}

TEST_P(ResampleRandom, EnlargeMatchesReference)
{
    std::mt19937 rng(2000 + GetParam());
    for (int round = 0; round < 80; ++round) {
        const std::int32_t w = 1 + static_cast<std::int32_t>(rng() % 30);
        const std::int32_t h = 1 + static_cast<std::int32_t>(rng() % 30);
        const Picture src = randomPicture(w, h, rng);
        const auto bitmap = toBitmap(src);
        // Targets run from the source side up to 69 more, so each case enlarges or keeps the size.
        const std::int32_t nw = w + static_cast<std::int32_t>(rng() % 70);
        const std::int32_t nh = h + static_cast<std::int32_t>(rng() % 70);
        // round % 3 cycles through ResampleFilter values 0, 1 and 2.
        const ResampleFilter filter = static_cast<ResampleFilter>(round % 3);
        ASSERT_TRUE(samePixels(*fineResampleLarger(*bitmap, nw, nh, filter), refLarger(src, nw, nh, filter)))
            << w << "x" << h << " -> " << nw << "x" << nh << " filter " << filter;
    }
}

TEST_P(ResampleRandom, DispatchMatchesReferenceInEveryDirection)
{
    std::mt19937 rng(3000 + GetParam());
    for (int round = 0; round < 120; ++round) {
        const std::int32_t w = 1 + static_cast<std::int32_t>(rng() % 50);
        const std::int32_t h = 1 + static_cast<std::int32_t>(rng() % 50);
        const Picture src = randomPicture(w, h, rng);
        const auto bitmap = toBitmap(src);
        // The reference reads the filter from this same field.
        bitmap->resampleFilter = static_cast<ResampleFilter>(round % 3);
        // Sides of 1 and the unchanged size turn up often.
        auto pick = [&](std::int32_t size) -> std::int32_t {
            // In one draw of five the side becomes 1, in one it stays unchanged, and otherwise it
            // lands anywhere from 1 to 2·size+10, giving shrink, grow and mixed cases.
            switch (rng() % 5) {
            case 0:
                return 1;
            case 1:
                return size;
            default:
                return 1 + static_cast<std::int32_t>(rng() % (2 * size + 10));
            }
        };
        const std::int32_t nw = pick(w), nh = pick(h);
        ASSERT_TRUE(
            samePixels(*bitmap->resample(nw, nh, rmFineResample), refResample(src, nw, nh, bitmap->resampleFilter)))
            << w << "x" << h << " -> " << nw << "x" << nh;
    }
}

TEST_P(ResampleRandom, ColumnSumsOfPremultipliedRows)
{
    std::mt19937 rng(4000 + GetParam());
    // Widths 15/16/17 and 31/32/33 place the row end just before, on and after multiples of 16.
    for (const std::int32_t width : {1, 3, 8, 15, 16, 17, 31, 32, 33, 40, 67, 100}) {
        for (const int count : {1, 2, 5, 12}) {
            std::vector<std::vector<Pixel>> rows(count, std::vector<Pixel>(width));
            std::vector<const Pixel*> pointers;
            for (auto& row : rows) {
                for (Pixel& p : row)
                    p = pixelFromWord(static_cast<std::uint32_t>(
                        rng() | (rng() % 3 == 0 ? 0xFF000000u : 0))); // opaque ones reach the maxima
                pointers.push_back(row.data());
            }
            std::vector<detail::Sums> got(width);
            // The expected sums are built in uint32, matching the sums' type; 12 rows of at most
            // 255·255 stay far below its limit.
            detail::columnSums(pointers.data(), count, got.data(), width, simd::cpuFeatures());
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t e[4] = {0, 0, 0, 0};
                for (const auto& row : rows) {
                    const Pixel p = row[x];
                    e[0] += p.blue * p.alpha;
                    e[1] += p.green * p.alpha;
                    e[2] += p.red * p.alpha;
                    e[3] += p.alpha;
                }
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(got[x].v[c], e[c])
                        << "width " << width << " rows " << count << " x " << x << " channel " << c;
            }
        }
    }
}

TEST_P(ResampleRandom, AddOnesRowMatchesEachColumn)
{
    std::mt19937 rng(6000 + GetParam());
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t n = 1 + rng() % 37;
        // Totals below 1 and above, counts of 0, and sums past the fast range.
        const std::int32_t rows = trial % 9 == 0 ? 0 : static_cast<std::int32_t>(rng() % (trial % 7 == 0 ? 3000 : 40));
        std::vector<float> totals(n), expected(n);
        std::vector<std::int32_t> inner(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Totals are 24-bit fractions scaled by 2^−3 to 2^4, so they fall both below and above
            // 1.
            totals[i] = std::ldexp(static_cast<float>(rng() >> 8) / 16777216.0f, static_cast<int>(rng() % 8) - 3);
            inner[i] = rng() % 5 == 0 ? 0 : static_cast<std::int32_t>(rng() % 3000);
            // Taken before addOnesRow runs, since that call overwrites totals in place; the count
            // is widened to 64 bits before multiplying.
            expected[i] = detail::addOnes(totals[i], std::int64_t{inner[i]} * rows);
        }
        detail::addOnesRow(totals.data(), inner.data(), rows, n, simd::cpuFeatures());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(totals[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << "column " << i << " of " << n << ", " << inner[i] << " x " << rows;
    }
}

// The four-channel replay against the replay of each channel on its own: the same sums,
// and refused exactly when one of the channels is.
TEST_P(ResampleRandom, ReplaySum4MatchesEachChannel)
{
    std::mt19937 rng(7000 + GetParam());
    // 65025 is 255·255, the largest product of a channel and its alpha.
    std::uniform_int_distribution<std::uint32_t> product(0, 65025);
    // Uniform on the 2^32 grid in (0, 1], then rounded to float.
    auto weight = [&] { return static_cast<float>((static_cast<double>(rng()) + 1.0) / 4294967296.0); };
    int refused = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        double start[4];
        for (double& s : start)
            s = rng() % 9 == 0 ? 0.0 : static_cast<double>(product(rng)) * static_cast<double>(weight() * weight());
        detail::TermRun4 runs[5];
        for (int r = 0; r < 5; ++r) {
            // Weight 1 for the interior; tiny and whole-ish weights now and then.
            const float w = r == 4 ? 1.0f : trial % 13 == 0 ? std::ldexp(weight(), -20) : weight();
            // One grain serves all four channels of a run; the single-channel replay gets lowBitOf
            // of it.
            runs[r].grain = detail::finestBit(w);
            for (int c = 0; c < 4; ++c) {
                const std::uint64_t count = rng() % (r == 4 ? 400 : 20);
                // Every sum is count times one product, so it is a multiple of count.
                const std::uint64_t sum = rng() % 5 == 0 ? 0 : count * (product(rng) / 2);
                runs[r].total[c] = static_cast<double>(sum) * static_cast<double>(w);
            }
        }
        double expected[4];
        bool told = true;
        // The loop stops at the first refusing channel, so expected is complete only when told
        // stays true, and it is compared only then.
        for (int c = 0; c < 4 && told; ++c) {
            detail::TermRun single[5];
            for (int r = 0; r < 5; ++r)
                single[r] = {runs[r].total[c], detail::lowBitOf(runs[r].grain)};
            told = detail::replaySum(start[c], single, 5, expected[c]);
        }
        double got[4];
        // The four-channel call must refuse exactly when one of the single replays did.
        ASSERT_EQ(detail::replaySum4(start, runs, 5, got, simd::cpuFeatures()), told) << "trial " << trial;
        if (!told) {
            ++refused;
            continue;
        }
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[c]), std::bit_cast<std::uint64_t>(expected[c]))
                << "trial " << trial << " channel " << c;
    }
    // Refusals must stay under a tenth of the trials, so the exact path is not vacuous.
    EXPECT_LT(refused, 20000 / 10);
}

TEST(AddOnes, MatchesAddingOneAtATime)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 20000; ++trial) {
        // Starts of every size below 2^12 with full single bits, and the tiny ones.
        const float start = trial % 10 == 0 ? static_cast<float>(rng()) / 4294967296.0f
                                            : std::ldexp(static_cast<float>(rng() >> 8) / 16777216.0f + 0.5f,
                                                         static_cast<int>(rng() % 13));
        const std::int64_t count = trial % 50 == 0 ? 40000 : rng() % 700;
        float expected = start;
        // The expected value comes from literal one-by-one float additions.
        for (std::int64_t k = 0; k < count; ++k)
            expected += 1.0f;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(detail::addOnes(start, count)), std::bit_cast<std::uint32_t>(expected))
            << start << " + " << count;
    }
    // Past 2^24 a single 1 no longer changes the sum.
    EXPECT_EQ(detail::addOnes(16777216.0f, 5), 16777216.0f);
    // 216 ones reach 2^24 exactly, and the remaining 784 leave it there.
    EXPECT_EQ(detail::addOnes(16777000.0f, 1000), 16777216.0f);
}

TEST(ReplaySum, LowBitTable)
{
    // lowBitOf counts the binary places down to the lowest set bit: 0.75 is 0.11 in binary and
    // gives 2, and 6 is 110 in binary, whose lowest set bit is 2^1, giving −1. Zero, which has no
    // set bit, gives INT_MIN.
    EXPECT_EQ(detail::lowBitOf(1.0), 0);
    EXPECT_EQ(detail::lowBitOf(0.5), 1);
    EXPECT_EQ(detail::lowBitOf(0.75), 2);
    EXPECT_EQ(detail::lowBitOf(6.0), -1);
    EXPECT_EQ(detail::lowBitOf(1.0 + std::ldexp(1.0, -52)), 52);
    EXPECT_EQ(detail::lowBitOf(std::ldexp(1.0, -1074)), 1074);
    EXPECT_EQ(detail::lowBitOf(0.0), std::numeric_limits<int>::min());
}

// The replay against adding the terms one by one, on sums big enough and weights fine
// enough that the order of the additions changes the double.
TEST(ReplaySum, MatchesAddingTermByTerm)
{
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::uint32_t> product(0, 65025);
    auto weight = [&] {
        // A fraction of a pixel, as a span's end gives it: uniform, full single bits.
        return static_cast<float>((static_cast<double>(rng()) + 1.0) / 4294967296.0);
    };
    int replayed = 0, orderMatters = 0;
    const int trials = 50000;
    for (int trial = 0; trial < trials; ++trial) {
        // sequential is the defined order: the four corner terms, then each run's terms one by
        // one.
        double sequential = 0;
        double corners = 0;
        for (int k = 0; k < 4; ++k) {
            const float w = weight() * weight();
            const double term = static_cast<double>(product(rng)) * static_cast<double>(w);
            sequential += term;
            corners += term;
        }
        detail::TermRun runs[5];
        double regrouped = corners;
        for (int r = 0; r < 5; ++r) {
            const bool interior = r == 4;
            const float w = interior ? 1.0f : weight();
            const int count = static_cast<int>(rng() % (interior ? 400 : 20));
            std::uint64_t sum = 0;
            for (int k = 0; k < count; ++k) {
                const std::uint32_t value = rng() % 7 == 0 ? 0 : product(rng);
                sum += value;
                sequential += static_cast<double>(value) * static_cast<double>(w);
            }
            // Each run total is a single product: a sum below 2^25 times a float weight of 24 bits
            // fits in 53 bits, so the total is exact.
            runs[r] = {static_cast<double>(sum) * static_cast<double>(w), detail::lowBitOf(w)};
            regrouped += runs[r].total;
        }
        double result = -1;
        // The result counts only when replaySum accepts the case.
        if (detail::replaySum(corners, runs, 5, result)) {
            ++replayed;
            // These are the cases a plain regrouped sum gets wrong.
            if (regrouped != sequential)
                ++orderMatters;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(sequential))
                << "trial " << trial << ": " << result << " instead of " << sequential;
        }
    }
    EXPECT_GT(orderMatters, 100) << "the cases must include ones where the order counts";
    // Over nine tenths of the trials must be replayed rather than refused.
    EXPECT_GT(replayed, trials * 9 / 10);
}

} // namespace
} // namespace ramkor
