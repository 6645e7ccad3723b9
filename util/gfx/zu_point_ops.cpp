/*
 * Finds the bounding corners of a point array, rotates it by one place, copies a vector into it
 * and passes area requests on to the shared geometry code; nothing is kept between calls.
 */
#include "util/gfx/zu_point_ops.h"

#include <algorithm>

#include "util/gfx/zu_geom.h"

int GetPointArrayBounds(const ZuArray<_FPOINT>& pts, _FPOINT& mn, _FPOINT& mx)
{
    const int n = pts.GetSize();
    if (n == 0) return 0;
    mn = mx = pts[0];
    for (int i = 1; i < n; ++i) {
        const _FPOINT& p = pts[i];
        mn.x = mn.x < p.x ? mn.x : p.x;
        mn.y = mn.y < p.y ? mn.y : p.y;
        mn.z = mn.z < p.z ? mn.z : p.z;
        mx.x = mx.x > p.x ? mx.x : p.x;
        mx.y = mx.y > p.y ? mx.y : p.y;
        mx.z = mx.z > p.z ? mx.z : p.z;
    }
    return n;
}

_FPOINT RotatePointsLeft(ZuArray<_FPOINT>& pts)
{
    if (pts.IsEmpty()) return _FPOINT();
    // Forming begin() + 1 needs at least one point, which the test above ensures.
    std::rotate(pts.begin(), pts.begin() + 1, pts.end());
    return pts[pts.GetUpperBound()];
}

double PolygonAreaSigned(const _FPOINT* pts, int count) { return PointBufferArea(pts, count); }

int CopyPointVector(const std::vector<_FPOINT>& v, ZuArray<_FPOINT>& out)
{
    // std::copy does not grow its target, so the array must have its full size first.
    out.SetSize(int(v.size()));
    std::copy(v.begin(), v.end(), out.begin());
    return out.GetSize();
}
