// SPDX-License-Identifier: GPL-3.0-or-later
// Smoothed polygon coverage: how much of each pixel a polygon covers, in 1/256 units.
//
// The corners are shifted by half a pixel first, so that corner values name pixel
// centres and pixel (X, Y) afterwards covers [X, X + 1) x [Y, Y + 1). A row is looked at
// on two sample lines, 1/256 inside its top and its bottom. When both cross the same
// edges (at least two), nothing starts or ends inside the row and the row is done in one
// pass: each pixel gets the exact area the polygon covers of it (0 .. 256). Otherwise the
// row is sampled on 16 lines at Y + (2k + 1) / 32, each pixel summing its covered
// horizontal share on every line (0 .. 4096). The fill rule is even-odd.
#pragma once

#include "raster/core/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ramkor::detail {

// Pixels left .. right - 1 of a row, each with the same coverage.
struct CoverageSpan {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::uint32_t value = 0;

    friend bool operator==(const CoverageSpan&, const CoverageSpan&) = default;
};

// A polygon prepared for filling (the engine's fill-poly info): its edges, shifted.
class FillPolyInfo {
  public:
    explicit FillPolyInfo(std::span<const PointF> points);

    // The rows and columns the polygon touches, within the clip rectangle; empty when
    // the polygon has no area or a coordinate is not finite.
    Rect bounds(const Rect& clip) const;

    // Crossings with the line at height y, sorted; an edge holds its top end, not its bottom.
    void crossings(double y, std::vector<double>& xs) const;
    // The indices of the edges that cross the line at height y, in edge order.
    void crossingEdges(double y, std::vector<std::uint32_t>& edges) const;

    // x of edge i's line at height y.
    double xAt(std::uint32_t i, double y) const;
    double edgeTop(std::uint32_t i) const { return m_edges[i].y0; }
    double edgeBottom(std::uint32_t i) const { return m_edges[i].y1; }

  private:
    struct Edge {
        double x0, y0, x1, y1; // y0 < y1
        double slope;          // dx / dy
    };
    std::vector<Edge> m_edges;
    bool m_finite = true;
    double m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// Adds each pixel's covered share of the spans [xs[0], xs[1]), [xs[2], xs[3]), ... in
// 1/256 units, rounded to nearest, to cover[X - left] for the pixels left <= X < right.
void addLineShares(std::span<const double> xs, std::int32_t left, std::int32_t right, std::uint32_t* cover);

// Walks the rows of one polygon within a clip rectangle.
class CoverageScanner {
  public:
    CoverageScanner(const FillPolyInfo& polygon, const Rect& clip);

    // Rows top .. bottom - 1 and columns left .. right - 1 that can be covered.
    const Rect& bounds() const { return m_bounds; }

    // The coverage of row y: one pass (0 .. 256 per pixel) where the row allows it,
    // otherwise the sum of 16 sample lines (0 .. 4096). Spans are sorted, disjoint and
    // non-zero.
    void row(std::int32_t y, std::vector<CoverageSpan>& spans, bool& onePass);
    // The sum of 16 sample lines of row y added to cover[X - bounds().left].
    void addSampledRow(std::int32_t y, std::uint32_t* cover);
    // Full coverage (4096) added for every pixel of row y whose centre lies inside.
    void addCentreRow(std::int32_t y, std::uint32_t* cover);

  private:
    void onePassRow(std::int32_t y, std::vector<CoverageSpan>& spans);

    const FillPolyInfo& m_polygon;
    Rect m_bounds;
    std::vector<double> m_xs;
    std::vector<std::uint32_t> m_edgesTop;
    std::vector<std::uint32_t> m_edgesBottom;
    std::vector<std::uint32_t> m_cover;
    std::vector<CoverageSpan> m_pieces;
};

} // namespace ramkor::detail
