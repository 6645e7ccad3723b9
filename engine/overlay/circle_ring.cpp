#include "engine/overlay/circle_ring.h"

#include <cmath>
#include <numbers>

#include "engine/base/geodesic.h"

void MakeCircleRing(const _FPOINT& centre, double radius, ZuArray<_FPOINT>& points, int32_t n, int32_t flags)
{
    if (n < 1) {
        points.RemoveAll();
        return;
    }
    const int old = points.GetSize();
    points.SetSize(n + 1);
    for (int i = old; i <= n; ++i) points[i] = _FPOINT();
    for (int i = 0; i < n; ++i) {
        _FPOINT& p = points[i];
        if (flags & 1) {
            const double a = i * 2 * std::numbers::pi / n;
            p.x = centre.x + radius * std::cos(a);
            p.y = centre.y + radius * std::sin(a);
        } else {
            double lat = 0, lon = 0;
            EllipsoidDestination(centre.y, centre.x, radius, i * 360.0 / n, lat, lon,
                                 GeodesicSelector::kGrs80);
            p.x = lon;
            p.y = lat;
        }
    }
    points[n] = points[0];
}
