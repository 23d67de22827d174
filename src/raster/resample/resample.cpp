// SPDX-License-Identifier: GPL-3.0-or-later
// The fine dispatch, the interpolation weights and enlarging. Shrinking lives in
// resample_smaller.cpp.
#include "raster/resample/resample.h"

#include "raster/core/errors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ramkor {

namespace {

std::string sizeChange(std::int32_t w, std::int32_t h, std::int32_t newW, std::int32_t newH)
{
    return std::to_string(w) + "x" + std::to_string(h) + "->" + std::to_string(newW) + "x" + std::to_string(newH) + ")";
}

// One entry per new row or column: the two source indices around it and the weight of
// the upper one, 0 .. 256.
struct LerpEntry {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    std::int32_t weight = 0;
};

// `count` new positions spread over `size` source positions so that the first and the
// last fall exactly on the first and the last source pixel. Needs size >= 2, count >= 2.
std::vector<LerpEntry> lerpTable(std::int32_t size, std::int32_t count, ResampleFilter filter)
{
    const double ratio = static_cast<double>(size - 1) / static_cast<double>(count - 1);
    std::vector<LerpEntry> table(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const double p = i * ratio;
        const double lower = std::floor(p);
        const float t = static_cast<float>(p - lower);
        LerpEntry& e = table[static_cast<std::size_t>(i)];
        e.lower = static_cast<std::int32_t>(lower);
        e.upper = std::min(size - 1, static_cast<std::int32_t>(std::ceil(p)));
        // Halves go to the even neighbour (the default rounding mode).
        e.weight = static_cast<std::int32_t>(std::nearbyint(interpolationWeight(filter, t) * 256.0f));
    }
    return table;
}

// The general case, both sides at least 2. Each new pixel mixes its four neighbours by
// integer weights summing to 256, colours weighted by alpha, in exact integers.
void enlargeInto(const CustomBitmap& source, CustomBitmap& result, ResampleFilter filter)
{
    const std::int32_t newW = result.width();
    const std::int32_t newH = result.height();
    const std::vector<LerpEntry> rows = lerpTable(source.height(), newH, filter);
    const std::vector<LerpEntry> columns = lerpTable(source.width(), newW, filter);
    for (std::int32_t y = 0; y < newH; ++y) {
        const LerpEntry& ry = rows[static_cast<std::size_t>(y)];
        const Pixel* top = source.scanline(ry.lower);
        const Pixel* bottom = source.scanline(ry.upper);
        Pixel* out = result.scanline(y);
        const std::uint32_t wy = static_cast<std::uint32_t>(ry.weight);
        for (std::int32_t x = 0; x < newW; ++x) {
            const LerpEntry& rx = columns[static_cast<std::size_t>(x)];
            const std::uint32_t wx = static_cast<std::uint32_t>(rx.weight);
            const std::uint32_t w11 = (wx * wy + 128) >> 8;
            const std::uint32_t w10 = wy - w11;
            const std::uint32_t w01 = wx - w11;
            const std::uint32_t w00 = 256 - wx - w10;
            const Pixel c00 = top[rx.lower];
            const Pixel c01 = top[rx.upper];
            const Pixel c10 = bottom[rx.lower];
            const Pixel c11 = bottom[rx.upper];
            // Alpha times weight, per neighbour: the weight each one's colour gets.
            const std::uint32_t a00 = c00.alpha * w00;
            const std::uint32_t a01 = c01.alpha * w01;
            const std::uint32_t a10 = c10.alpha * w10;
            const std::uint32_t a11 = c11.alpha * w11;
            const std::uint32_t a = a00 + a01 + a10 + a11;
            if (a == 0) {
                out[x] = TransparentPixel;
                continue;
            }
            const std::uint32_t half = a >> 1;
            auto mix = [&](std::uint8_t v00, std::uint8_t v01, std::uint8_t v10, std::uint8_t v11) {
                return static_cast<std::uint8_t>((half + v00 * a00 + v01 * a01 + v10 * a10 + v11 * a11) / a);
            };
            out[x] = Pixel{mix(c00.blue, c01.blue, c10.blue, c11.blue), mix(c00.green, c01.green, c10.green, c11.green),
                           mix(c00.red, c01.red, c10.red, c11.red), static_cast<std::uint8_t>((a + 128) >> 8)};
        }
    }
    result.markPixelsChanged();
}

bool isFineFilter(ResampleFilter filter)
{
    return filter == rfLinear || filter == rfHalfCosine || filter == rfCosine;
}

} // namespace

float interpolationWeight(ResampleFilter filter, float t)
{
    if (filter == rfLinear)
        return t;
    // Both branches are exact in double; the S-curve is rounded to single once.
    const double td = t;
    const float s = static_cast<float>(td <= 0.5 ? 2.0 * td * td : 1.0 - 2.0 * (1.0 - td) * (1.0 - td));
    if (filter == rfCosine)
        return s;
    return static_cast<float>((td + static_cast<double>(s)) * 0.5);
}

std::unique_ptr<CustomBitmap> fineResampleLarger(const CustomBitmap& source, std::int32_t width, std::int32_t height,
                                                 ResampleFilter filter)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    if (width < w || height < h)
        throw RangeError("FineResampleLarger: New dimensions must be greater or equal (" +
                         sizeChange(w, h, width, height));
    // A source without pixels has nothing to lend: any size it grows to stays transparent.
    if (width == 0 || height == 0 || w == 0 || h == 0)
        return source.newBlank(width, height);
    if (w == 1 && h == 1) {
        auto result = source.newBlank(width, height);
        result->fill(source.scanline(0)[0]);
        return result;
    }
    if (w == 1 || h == 1) {
        // A single column (or row) is doubled, enlarged along its length, and its one
        // enlarged line repeated across the other axis.
        const bool column = w == 1;
        auto pair = source.newBlank(column ? 2 : w, column ? h : 2);
        for (std::int32_t y = 0; y < pair->height(); ++y) {
            Pixel* out = pair->scanline(y);
            if (column) {
                out[0] = out[1] = source.scanline(y)[0];
            } else {
                std::copy_n(source.scanline(0), w, out);
            }
        }
        auto stretched = source.newBlank(column ? 2 : width, column ? height : 2);
        enlargeInto(*pair, *stretched, filter);
        auto result = source.newBlank(width, height);
        for (std::int32_t y = 0; y < height; ++y) {
            Pixel* out = result->scanline(y);
            if (column)
                std::fill_n(out, width, stretched->scanline(y)[0]);
            else
                std::copy_n(stretched->scanline(0), width, out);
        }
        result->markPixelsChanged();
        return result;
    }
    auto result = source.newBlank(width, height);
    enlargeInto(source, *result, filter);
    return result;
}

std::unique_ptr<CustomBitmap> fineResample(const CustomBitmap& source, std::int32_t width, std::int32_t height,
                                           ResampleFilter filter)
{
    if (!isFineFilter(filter))
        throw InvalidArgument("Resample: filter " + std::to_string(static_cast<int>(filter)) +
                              " is not available for fine resampling");
    // A negative size means no pixels, as it does for a bitmap's own size.
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    if (width == w && height == h)
        return source.clone();
    if (width >= w && height >= h)
        return fineResampleLarger(source, width, height, filter);
    if (width <= w && height <= h)
        return fineResampleSmaller(source, width, height);

    std::unique_ptr<CustomBitmap> current; // null while it is still the source
    auto step = [&](auto&& next) { current = next(current ? *current : source); };
    if (w > width)
        step([&](const CustomBitmap& b) { return fineResampleSmaller(b, width, b.height()); });
    if (h > height)
        step([&](const CustomBitmap& b) { return fineResampleSmaller(b, b.width(), height); });
    if (w < width)
        step([&](const CustomBitmap& b) { return fineResampleLarger(b, width, b.height(), filter); });
    if (h < height)
        step([&](const CustomBitmap& b) { return fineResampleLarger(b, b.width(), height, filter); });
    return current;
}

std::unique_ptr<CustomBitmap> DefaultBitmap::resample(std::int32_t width, std::int32_t height, ResampleMode mode) const
{
    if (mode == rmFineResample) {
        // A smaller or larger copy of a photo is still that photo: its metadata goes along,
        // but its pixels are no longer the JPEG's blocks.
        auto result = fineResample(*this, width, height, resampleFilter);
        result->setMetadata(withoutJpegSource(metadata()));
        return result;
    }
    if (mode == rmSimpleStretch)
        throw InvalidArgument("Resample: simple stretching is not available");
    return nullptr;
}

} // namespace ramkor
