// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/draw/polygon.h"

#include <algorithm>
#include <cmath>

namespace ramkor::detail {

namespace {

// Places both probes of row() strictly inside the row. An edge that ends exactly on the row's top
// or bottom boundary therefore does not count as crossing it.
constexpr double sampleInset = 1.0 / 256;

// A double already limited to the int32 range, as an integer.
std::int32_t toInt(double v)
{
    // Truncates toward zero; callers pass values already floored or ceiled, so nothing is lost.
    return static_cast<std::int32_t>(v);
}

double clampTo(double v, double low, double high)
{
    return std::min(std::max(v, low), high);
}

// Integral of clamp(t, 0, 1) from 0 to t: 0, t^2 / 2, t - 1/2.
double clampedRamp(double t)
{
    // Example: t = 0.5 gives 0.125, and t = 2 gives 1.5.
    if (t <= 0)
        return 0;
    if (t <= 1)
        return t * t / 2;
    return t - 0.5;
}

// The area of column [X, X + 1) left of a straight edge, between the heights where it
// runs from x = a to x = b, per unit of height: the mean of clamp(x(y) - X, 0, 1).
double meanShareLeftOf(double a, double b, double column)
{
    // Example: a = X + 0.25 and b = X + 0.75 give (0.28125 - 0.03125) / 0.5 = 0.5. The branch for
    // equal ends covers vertical edges and avoids dividing by zero.
    const double t0 = a - column;
    const double t1 = b - column;
    if (t0 == t1)
        return clampTo(t0, 0, 1);
    return (clampedRamp(t1) - clampedRamp(t0)) / (t1 - t0);
}

std::uint32_t toUnits(double share)
{
    // The clamp absorbs small negative or overshooting areas left by rounding. Example: a share of
    // 0.5 becomes 128.
    return static_cast<std::uint32_t>(std::nearbyint(clampTo(share, 0, 1) * 256));
}

} // namespace

FillPolyInfo::FillPolyInfo(std::span<const PointF> points)
{
    // Without points the polygon is marked non-finite, so bounds() comes out empty.
    if (points.empty()) {
        m_finite = false;
        return;
    }
    m_left = m_right = points[0].x + 0.5;
    m_top = m_bottom = points[0].y + 0.5;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointF a = points[i];
        // The modulo wraps the last corner back to the first and so closes the polygon.
        const PointF b = points[(i + 1) % points.size()];
        // Each point is checked when it is a. An edge built from a non-finite b is stored first,
        // but the next turn then clears m_finite.
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) {
            m_finite = false;
            return;
        }
        const double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
        m_left = std::min(m_left, ax);
        m_right = std::max(m_right, ax);
        m_top = std::min(m_top, ay);
        m_bottom = std::max(m_bottom, ay);
        if (ay == by)
            continue; // a horizontal edge crosses no sample line
        // Each edge is stored top to bottom; its direction does not matter under even-odd.
        Edge e = ay < by ? Edge{ax, ay, bx, by, 0} : Edge{bx, by, ax, ay, 0};
        e.slope = (e.x1 - e.x0) / (e.y1 - e.y0);
        m_edges.push_back(e);
    }
}

Rect FillPolyInfo::bounds(const Rect& clip) const
{
    // With fewer than two non-horizontal edges no sample line can find a covered span.
    if (!m_finite || m_edges.size() < 2 || clip.isEmpty())
        return Rect{};
    // Example: corners from x = 2 to x = 5 shift to 2.5 .. 5.5, which gives columns 2 .. 5 (right
    // = 6) before clipping.
    const Rect r{toInt(clampTo(std::floor(m_left), clip.left, clip.right)),
                 toInt(clampTo(std::floor(m_top), clip.top, clip.bottom)),
                 toInt(clampTo(std::ceil(m_right), clip.left, clip.right)),
                 toInt(clampTo(std::ceil(m_bottom), clip.top, clip.bottom))};
    return r.isEmpty() ? Rect{} : r;
}

double FillPolyInfo::xAt(std::uint32_t i, double y) const
{
    const Edge& e = m_edges[i];
    return e.x0 + (y - e.y0) * e.slope;
}

void FillPolyInfo::crossings(double y, std::vector<double>& xs) const
{
    xs.clear();
    // Because the range is half-open, a corner shared by a finishing and a starting edge counts
    // once. A peak or valley corner counts twice or not at all, so the count stays even.
    for (std::uint32_t i = 0; i < m_edges.size(); ++i)
        if (m_edges[i].y0 <= y && y < m_edges[i].y1)
            xs.push_back(xAt(i, y));
    std::sort(xs.begin(), xs.end());
}

void FillPolyInfo::crossingEdges(double y, std::vector<std::uint32_t>& edges) const
{
    edges.clear();
    for (std::uint32_t i = 0; i < m_edges.size(); ++i)
        if (m_edges[i].y0 <= y && y < m_edges[i].y1)
            edges.push_back(i);
}

void addLineShares(std::span<const double> xs, std::int32_t left, std::int32_t right, std::uint32_t* cover)
{
    // Sorted crossings are taken as inside pairs; an unpaired last crossing is ignored.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double a = clampTo(xs[i], left, right);
        const double b = clampTo(xs[i + 1], left, right);
        if (!(a < b))
            continue;
        // Example: a = 2.25 and b = 4.5 give first = 2 and last = 4. That adds 192 to pixel 2, 256
        // to pixel 3 and 128 to pixel 4.
        const std::int32_t first = toInt(std::floor(a));
        const std::int32_t last = toInt(std::ceil(b)) - 1;
        if (first == last) {
            cover[first - left] += toUnits(b - a);
            continue;
        }
        cover[first - left] += toUnits(first + 1 - a);
        for (std::int32_t x = first + 1; x < last; ++x)
            cover[x - left] += 256;
        cover[last - left] += toUnits(b - last);
    }
}

// The scanner holds a reference, so the polygon must outlive it; the bounds are computed once
// here.
CoverageScanner::CoverageScanner(const FillPolyInfo& polygon, const Rect& clip)
    : m_polygon(polygon), m_bounds(polygon.bounds(clip))
{
}

void CoverageScanner::row(std::int32_t y, std::vector<CoverageSpan>& spans, bool& onePass)
{
    spans.clear();
    m_polygon.crossingEdges(y + sampleInset, m_edgesTop);
    m_polygon.crossingEdges(y + 1 - sampleInset, m_edgesBottom);
    // The index lists are compared in edge order. They are equal only when no edge starts or ends
    // between the two probes.
    onePass = m_edgesTop.size() >= 2 && m_edgesTop == m_edgesBottom;
    if (onePass) {
        onePassRow(y, spans);
        return;
    }
    const std::int32_t width = m_bounds.width();
    m_cover.assign(static_cast<std::size_t>(width), 0);
    addSampledRow(y, m_cover.data());
    // Runs of equal sums become spans, and zero runs are skipped.
    for (std::int32_t i = 0; i < width;) {
        const std::uint32_t value = m_cover[i];
        std::int32_t j = i + 1;
        while (j < width && m_cover[j] == value)
            ++j;
        if (value != 0)
            spans.push_back({m_bounds.left + i, m_bounds.left + j, value});
        i = j;
    }
}

void CoverageScanner::addSampledRow(std::int32_t y, std::uint32_t* cover)
{
    // The sample lines lie at y + 1/32, 3/32 .. 31/32. Each adds at most 256 per pixel, so a pixel
    // reaches at most 4096.
    for (int k = 0; k < 16; ++k) {
        m_polygon.crossings(y + (2 * k + 1) / 32.0, m_xs);
        addLineShares(m_xs, m_bounds.left, m_bounds.right, cover);
    }
}

void CoverageScanner::addCentreRow(std::int32_t y, std::uint32_t* cover)
{
    m_polygon.crossings(y + 0.5, m_xs);
    for (std::size_t i = 0; i + 1 < m_xs.size(); i += 2) {
        // Pixel X is in when its centre X + 1/2 lies in [a, b).
        const double first = clampTo(std::ceil(m_xs[i] - 0.5), m_bounds.left, m_bounds.right);
        const double end = clampTo(std::ceil(m_xs[i + 1] - 0.5), m_bounds.left, m_bounds.right);
        for (std::int32_t x = toInt(first); x < toInt(end); ++x)
            cover[x - m_bounds.left] += 4096;
    }
}

// Both sample lines cross the same edges, so between them the polygon is a set of
// trapezoids, each bounded by two of these edges. Pixels that lie between the two edges
// over the whole row are covered fully; the others get the exact area, which is the area
// left of the right edge less the area left of the left edge.
void CoverageScanner::onePassRow(std::int32_t y, std::vector<CoverageSpan>& spans)
{
    const double probe = y + sampleInset;
    // After sorting by x at the top probe, consecutive edges pair up into the even-odd inside
    // trapezoids.
    std::sort(m_edgesTop.begin(), m_edgesTop.end(),
              [&](std::uint32_t a, std::uint32_t b) { return m_polygon.xAt(a, probe) < m_polygon.xAt(b, probe); });
    const double left = m_bounds.left;
    const double right = m_bounds.right;
    m_pieces.clear();
    for (std::size_t i = 0; i + 1 < m_edgesTop.size(); i += 2) {
        const std::uint32_t l = m_edgesTop[i];
        const std::uint32_t r = m_edgesTop[i + 1];
        // Clamping to the edges' own ends handles an edge that stops within the 1/256 margin of
        // the row.
        const double y0 = std::max({double(y), m_polygon.edgeTop(l), m_polygon.edgeTop(r)});
        const double y1 = std::min({double(y) + 1, m_polygon.edgeBottom(l), m_polygon.edgeBottom(r)});
        const double height = y1 - y0;
        const double l0 = m_polygon.xAt(l, y0), l1 = m_polygon.xAt(l, y1);
        const double r0 = m_polygon.xAt(r, y0), r1 = m_polygon.xAt(r, y1);
        const auto area = [&](std::int32_t x) {
            // Example: vertical edges at 2.25 and 4.5 with height 1 give pixel 2 the share 1 -
            // 0.25 = 0.75, which is 192.
            const double share = height * (meanShareLeftOf(r0, r1, x) - meanShareLeftOf(l0, l1, x));
            return toUnits(share);
        };
        const auto partial = [&](double from, double to) {
            const std::int32_t a = toInt(clampTo(std::floor(from), left, right));
            const std::int32_t b = toInt(clampTo(std::ceil(to), left, right));
            for (std::int32_t x = a; x < b; ++x)
                if (const std::uint32_t v = area(x))
                    m_pieces.push_back({x, x + 1, v});
        };
        // Example: a left edge from 2.25 to 2.75 gives fullFrom = 3, and a right edge from 4.5 to
        // 4.0 gives fullTo = 4, so only pixel 3 is covered fully.
        const double fullFrom = std::ceil(std::max(l0, l1));
        const double fullTo = std::floor(std::min(r0, r1));
        // A trapezoid shorter than the row covers no pixel fully, so every pixel it touches is
        // computed on its own.
        if (height < 1 || fullFrom >= fullTo) {
            partial(std::min(l0, l1), std::max(r0, r1));
            continue;
        }
        partial(std::min(l0, l1), fullFrom);
        const std::int32_t a = toInt(clampTo(fullFrom, left, right));
        const std::int32_t b = toInt(clampTo(fullTo, left, right));
        if (a < b)
            m_pieces.push_back({a, b, 256});
        partial(fullTo, std::max(r0, r1));
    }
    // Neighbouring trapezoids can share a pixel: such pieces (single pixels) add up.
    std::sort(m_pieces.begin(), m_pieces.end(),
              [](const CoverageSpan& a, const CoverageSpan& b) { return a.left < b.left; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        if (kept > 0 && m_pieces[kept - 1].left == m_pieces[i].left)
            m_pieces[kept - 1].value += m_pieces[i].value;
        else
            m_pieces[kept++] = m_pieces[i];
    }
    for (std::size_t i = 0; i < kept; ++i) {
        const CoverageSpan& piece = m_pieces[i];
        // Touching pieces of equal value join into one span. Zero pieces were never stored, so
        // every span is non-zero.
        if (!spans.empty() && spans.back().right == piece.left && spans.back().value == piece.value)
            spans.back().right = piece.right;
        else
            spans.push_back(piece);
    }
}

} // namespace ramkor::detail
