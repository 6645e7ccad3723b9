#include "engine/style/polygon_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// An edge as the rasteriser that fills regions walks it: x in 16.16 fixed
// point at the first row's pixel centres, plus half a pixel, stepping by a
// slope truncated to 16.16. Reproducing that arithmetic, not the exact
// line, is what keeps a centre that lies on a slanted edge on the side the
// region puts it.
struct Edge {
    int top = 0, bottom = 0;  // rows, inclusive
    int64_t x = 0, slope = 0;
    int winding = 0;
};

struct Crossing {
    int64_t x;
    int winding;
};

}  // namespace

void PolygonPixels(const POINT* points, int count, int fillMode, int left, int top, int width, int height,
                   uint8_t* plane, size_t stride)
{
    if (!points || count < 3 || width <= 0 || height <= 0) return;
    thread_local std::vector<Edge> edges;
    thread_local std::vector<Crossing> crossings;
    edges.clear();
    int first = height, last = -1;
    for (int i = 0; i < count; ++i) {
        POINT a{points[i].x - left, points[i].y - top};
        POINT b{points[(i + 1) % count].x - left, points[(i + 1) % count].y - top};
        int winding = 1;
        if (a.y > b.y) {
            std::swap(a, b);
            winding = -1;
        }
        // Rows whose centres the edge spans: a.y .. b.y - 1.
        if (a.y == b.y) continue;
        Edge e;
        e.top = a.y;
        e.bottom = b.y - 1;
        e.winding = winding;
        e.x = (int64_t(a.x) << 16) + 32768;
        if (a.x != b.x) {
            e.slope = int64_t(double(b.x - a.x) / double(b.y - a.y) * 65536.0);
            e.x += (e.slope * 32768) >> 16;
        }
        edges.push_back(e);
        first = std::min(first, e.top);
        last = std::max(last, e.bottom);
    }
    first = std::max(first, 0);
    last = std::min(last, height - 1);
    const int mask = fillMode == WINDING ? ~0 : 1;
    for (int y = first; y <= last; ++y) {
        crossings.clear();
        for (const Edge& e : edges)
            if (y >= e.top && y <= e.bottom)
                crossings.push_back({(e.x + e.slope * (y - e.top)) >> 16, e.winding});
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        uint8_t* row = plane + size_t(y) * stride;
        int winding = 0;
        int64_t from = 0;
        for (const Crossing& c : crossings) {
            if (winding & mask) {
                const int64_t x0 = std::max<int64_t>(from, 0), x1 = std::min<int64_t>(c.x, width);
                if (x1 > x0) std::memset(row + x0, 0xFF, size_t(x1 - x0));
            }
            from = c.x;
            winding += c.winding;
        }
    }
}
