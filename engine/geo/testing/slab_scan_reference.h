#pragma once
// The slab label-point finder and the grid conversion in their first,
// plain form: every vertex sorted, a linearly searched edge table, every
// row of a slab walked with crossings by repeated addition. Kept as the
// reference that the tuned PolyMask code must match to the last bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/geo/poly_mask.h"

namespace slabref {

struct Edge {
    int32_t from = 0;
    int32_t to = 0;
    double x = 0;
    double dxdy = 0;
};

struct Span {
    double x0 = 0;
    double x1 = 0;
    int32_t row = 0;
};

// The polygon on an r x r grid over its bounding box. False for a box
// without inside (flat, NaN, infinite); sx, sy, xmin and ymin map back.
inline bool Grid(const _FPOINT* points, int32_t count, int64_t r, std::vector<POINT>& grid, double& sx,
                 double& sy, double& xmin, double& ymin)
{
    xmin = points[0].x;
    ymin = points[0].y;
    double xmax = xmin, ymax = ymin;
    bool finite = true;
    for (int32_t i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        finite &= (x == x) & (y == y);
        xmin = x < xmin ? x : xmin;
        xmax = x > xmax ? x : xmax;
        ymin = y < ymin ? y : ymin;
        ymax = y > ymax ? y : ymax;
    }
    if (!finite) return false;
    const double width = xmax - xmin;
    const double height = ymax - ymin;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return false;
    sx = static_cast<double>(r) / width;
    sy = static_cast<double>(r) / height;
    const auto cell = [](double v) {
        return v > -2147483648.0 && v < 2147483647.0 ? static_cast<int32_t>(v) : INT32_MIN;
    };
    grid.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        grid[static_cast<size_t>(i)] =
            POINT{cell((points[i].x - xmin) * sx + 0.5), cell((points[i].y - ymin) * sy + 0.5)};
    return true;
}

inline void Toggle(std::vector<Edge>& edges, const POINT* pts, int32_t v, int32_t w)
{
    for (size_t k = 0; k < edges.size(); ++k) {
        if ((edges[k].from == v && edges[k].to == w) || (edges[k].from == w && edges[k].to == v)) {
            edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    }
    Edge e;
    e.from = v;
    e.to = w;
    e.x = pts[v].x;
    e.dxdy = pts[v].y == pts[w].y
                 ? 0.0
                 : (static_cast<double>(pts[w].x) - pts[v].x) / (static_cast<double>(pts[w].y) - pts[v].y);
    edges.push_back(e);
}

// One ring of grid points (no flags): the middle of a wide run of one of
// the first 16 slabs that hold a run, or the mean of a small convex ring.
inline int32_t SlabScan(const POINT* points, int32_t count, _FPOINT& out)
{
    if (count <= 2) return 0;
    if (ConvexMeanPoint(points, count, out)) return 1;
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return points[a].y != points[b].y ? points[a].y < points[b].y : a < b;
    });
    std::vector<Edge> edges;
    std::vector<Span> found;
    for (int32_t k = 0; k + 1 < count && found.size() < 16; ++k) {
        const int32_t v = order[static_cast<size_t>(k)];
        Toggle(edges, points, v, v == 0 ? count - 1 : v - 1);
        Toggle(edges, points, v, v == count - 1 ? 0 : v + 1);
        const int64_t y0 = points[v].y;
        const int64_t y1 = points[order[static_cast<size_t>(k + 1)]].y;
        if (y0 >= y1) continue;
        const int64_t ymid = (y0 + y1) / 2;
        bool filled = false;
        Span slot;
        std::vector<double> crossings;
        for (int64_t row = y0; row < y1; ++row) {
            crossings.clear();
            for (Edge& e : edges) {
                crossings.push_back(e.x);
                e.x += e.dxdy;
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t pair = 0; 2 * pair + 1 < crossings.size(); ++pair) {
                const double x0 = crossings[2 * pair];
                const double x1 = crossings[2 * pair + 1];
                const double w = x1 - x0;
                if (w < 1) continue;
                const double slotW = slot.x1 - slot.x0;
                if (!filled || w > slotW ||
                    (w == slotW && std::llabs(row - ymid) < std::llabs(slot.row - ymid))) {
                    slot = {x0, x1, static_cast<int32_t>(row)};
                    filled = true;
                }
            }
        }
        if (filled) found.push_back(slot);
    }
    const int32_t n = static_cast<int32_t>(found.size());
    if (n == 0) return 0;
    auto search = [&](int32_t from, int32_t to) {
        int32_t best = from;
        double bestW = std::trunc(found[static_cast<size_t>(from)].x1 - found[static_cast<size_t>(from)].x0);
        for (int32_t i = from + 1; i < to; ++i) {
            const double w = found[static_cast<size_t>(i)].x1 - found[static_cast<size_t>(i)].x0;
            if (w > bestW) {
                best = i;
                bestW = std::trunc(w);
            }
        }
        return std::make_pair(best, bestW);
    };
    auto [best, bestW] = search(3 * n / 8, 5 * n / 8);
    if (bestW < 3) best = search(0, n).first;
    out.x = (found[static_cast<size_t>(best)].x0 + found[static_cast<size_t>(best)].x1) / 2;
    out.y = found[static_cast<size_t>(best)].row;
    return 1;
}

// The grid loop: the given resolution (or gridResolution at 256 and
// below), four times finer on failure while at most 65536.
template <typename Scan>
int32_t OnGrids(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution,
                int32_t gridResolution, Scan&& scan)
{
    if (!points || count <= 2) return 0;
    int64_t r = resolution > 256 ? resolution : gridResolution;
    r = std::min<int64_t>(r, int64_t{1} << 28);
    std::vector<POINT> grid;
    for (;;) {
        double sx, sy, xmin, ymin;
        if (!Grid(points, count, r, grid, sx, sy, xmin, ymin)) return 0;
        _FPOINT g = out;
        if (scan(grid.data(), count, r, g)) {
            out.x = g.x / sx + xmin;
            out.y = g.y / sy + ymin;
            return 1;
        }
        r *= 4;
        if (r > 65536) return 0;
    }
}

inline int32_t FindSlabLabelPoint(const _FPOINT* points, int32_t count, _FPOINT& out, int32_t resolution = 0,
                                  int32_t gridResolution = PolyMask::kDefaultGridResolution)
{
    if (!points || count <= 2) return 0;
    if (ConvexMeanPoint(points, count, out)) return 1;
    return OnGrids(points, count, out, resolution, gridResolution,
                   [](const POINT* g, int32_t n, int64_t, _FPOINT& o) { return SlabScan(g, n, o); });
}

// PolyMask::FindLabelPoint through the reference grid and the mask's own
// grid-point finder (the grid's box is exactly 0..r).
inline int32_t FindLabelPoint(PolyMask& mask, const _FPOINT* points, int32_t count, _FPOINT& out,
                              int32_t resolution = 0)
{
    return OnGrids(points, count, out, resolution, mask.GridResolution(),
                   [&](const POINT* g, int32_t n, int64_t, _FPOINT& o) {
                       return mask.LabelPointOnGrid(g, nullptr, n, o);
                   });
}

}  // namespace slabref
