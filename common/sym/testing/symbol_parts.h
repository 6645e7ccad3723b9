#pragma once
// For the tests of line symbols: parts made in code, and the points and
// extents of the shapes a run appended.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/sym/symbol_records.h"
#include "common/sym/symbol_shapes.h"

namespace symbol_testing {

inline PART Part(int32_t code, std::array<double, 6> values, int32_t flag = 0)
{
    PART p;
    p.Code = code;
    p.FLAG = flag;
    p.Values = values;
    return p;
}

inline std::vector<_FPOINT> PointsOf(ShapeLine& l)
{
    const _FPOINT* p = ShapeLinePoints(l, 0);
    return {p, p + l.PointCount};
}

inline std::vector<_FPOINT> PointsOf(ShapePolygon& f)
{
    const _FPOINT* p = ShapePolygonPoints(f, 0);
    return {p, p + f.VertexCount};
}

// The box of the points (of at least one).
inline FRect Extent(const std::vector<_FPOINT>& pts)
{
    FRect r(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const _FPOINT& p : pts)
        r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y), r.x1 = std::max(r.x1, p.x),
        r.y1 = std::max(r.y1, p.y);
    return r;
}

}  // namespace symbol_testing
