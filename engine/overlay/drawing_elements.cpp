/*
 * Works out the extent of point lists, moves them and closes rings, changing the caller's list in
 * place.
 */
#include "engine/overlay/drawing_elements.h"

int PointListBounds(const ZuArray<_FPOINT>& points, FRect& rect)
{
    const int n = points.GetSize();
    if (n < 1) return 0;
    // Starting from the first point, not from zeros, keeps the origin out of the extent.
    FRect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 1; i < n; ++i) {
        r.x0 = std::min(r.x0, points[i].x);
        r.y0 = std::min(r.y0, points[i].y);
        r.x1 = std::max(r.x1, points[i].x);
        r.y1 = std::max(r.y1, points[i].y);
    }
    rect = r;
    return n;
}

void OffsetPoints(ZuArray<_FPOINT>& points, double dx, double dy)
{
    for (int i = 0; i < points.GetSize(); ++i) OffsetPoint(points[i], dx, dy);
}

void CloseRing(ZuArray<_FPOINT>& ring)
{
    // A single point equals itself, so such a ring stays one point.
    if (ring.GetSize() > 0 && !ring[0].FPointEqual(ring[ring.GetSize() - 1])) ring.Add(ring[0]);
}
