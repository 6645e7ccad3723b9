#pragma once
// Shared pieces of the grid scans of PolyMask and PolyMaskExBase: rings from
// separator flags, and the edge table that an edge enters at its upper
// vertex and leaves at its lower one.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/geo/poly_mask.h"

namespace polyscan {

// For every entry that is a vertex (flag != 1), the indices of the first
// and last vertex of its ring; the vertices in input order go to `vertices`.
// A ring is a run of vertices between separators; it closes implicitly.
inline void BuildRings(const uint8_t* flags, int32_t count, std::vector<std::pair<int32_t, int32_t>>& ringOf,
                       std::vector<int32_t>& vertices)
{
    ringOf.assign(static_cast<size_t>(count), {-1, -1});
    vertices.clear();
    int32_t i = 0;
    while (i < count) {
        if (flags && flags[i] == 1) {
            ++i;
            continue;
        }
        int32_t first = i;
        while (i < count && !(flags && flags[i] == 1)) ++i;
        const int32_t last = i - 1;
        for (int32_t k = first; k <= last; ++k) {
            ringOf[static_cast<size_t>(k)] = {first, last};
            vertices.push_back(k);
        }
    }
}

inline double EdgeSlope(const POINT& from, const POINT& to)
{
    if (from.y == to.y) return 0.0;
    return (static_cast<double>(to.x) - from.x) / (static_cast<double>(to.y) - from.y);
}

// Removes the edge v-w (either direction) when present, else appends it as
// entering at v. `edges` must hold room for one more entry.
inline void ToggleEdge(std::vector<ScanEdge>& edges, int32_t& n, const POINT* pts, int32_t v, int32_t w)
{
    for (int32_t k = 0; k < n; ++k) {
        ScanEdge& e = edges[static_cast<size_t>(k)];
        if ((e.from == v && e.to == w) || (e.from == w && e.to == v)) {
            for (int32_t m = k + 1; m < n; ++m)
                edges[static_cast<size_t>(m - 1)] = edges[static_cast<size_t>(m)];
            --n;
            return;
        }
    }
    ScanEdge e;
    e.from = v;
    e.to = w;
    e.x = pts[v].x;
    e.dxdy = EdgeSlope(pts[v], pts[w]);
    edges[static_cast<size_t>(n++)] = e;
}

// Toggles both edges of vertex v: to its predecessor and its successor in
// its ring.
inline void ToggleVertexEdges(std::vector<ScanEdge>& edges, int32_t& n, const POINT* pts,
                              const std::vector<std::pair<int32_t, int32_t>>& ringOf, int32_t v)
{
    const auto [first, last] = ringOf[static_cast<size_t>(v)];
    const int32_t pred = v == first ? last : v - 1;
    const int32_t succ = v == last ? first : v + 1;
    ToggleEdge(edges, n, pts, v, pred);
    ToggleEdge(edges, n, pts, v, succ);
}

}  // namespace polyscan
