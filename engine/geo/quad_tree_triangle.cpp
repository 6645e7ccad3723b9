// The triangle tree of the triangulated networks, and their point-in-
// triangle test.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/geo/quad_tree.h"

namespace {

// Slack added around each stored box in FindTriangle. It equals the default tolerance of
// TinPointInTriangle, so a point on an edge is not rejected by the box check before the exact test
// sees it.
constexpr double kBoxTolerance = 1e-10;

bool InRect(const _FPOINT& p, double x0, double y0, double x1, double y1)
{
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

}  // namespace

// Returns 1 when p is inside or on the boundary, 0 otherwise, whichever way a, b, c wind. A
// negative tolerance selects 1e-10.
int TinPointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                       double tolerance)
{
    const double t = tolerance < 0 ? 1e-10 : tolerance;
    const _FPOINT* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};

    // Edges parallel to an axis, within the tolerance.
    for (const auto& e : edges) {
        const _FPOINT& s = *e[0];
        const _FPOINT& f = *e[1];
        if (std::fabs(s.x - f.x) < t && std::fabs(s.x - p.x) < t && p.y >= std::min(s.y, f.y) &&
            p.y <= std::max(s.y, f.y))
            return 1;
        if (std::fabs(s.y - f.y) < t && std::fabs(s.y - p.y) < t && p.x >= std::min(s.x, f.x) &&
            p.x <= std::max(s.x, f.x))
            return 1;
    }

    double d[6] = {a.x - p.x, a.y - p.y, b.x - p.x, b.y - p.y, c.x - p.x, c.y - p.y};
    for (int k = 0; k < 6; k += 2)
        if (std::fabs(d[k]) < t && std::fabs(d[k + 1]) < t) return 1;  // on a corner
    double lo = std::fabs(d[0]), hi = lo;
    for (double v : d) {
        lo = std::min(lo, std::fabs(v));
        hi = std::max(hi, std::fabs(v));
    }
    // Small triangles are scaled up so the cross products do not vanish.
    const double s = std::fabs(hi - lo);
    // Dividing all six offsets by one positive number leaves the signs of the cross products
    // alone. Offsets from 0.001 to 0.003 have a spread of 0.002 and become 0.5 to 1.5. A spread of
    // 0 is left out, as it cannot divide.
    if (s > 0 && s < 1)
        for (double& v : d) v /= s;
    // Three equal signs mean p lies on the same side of every edge. For (0,0), (4,0), (0,4) and p
    // = (1,1) the products are 4, 8 and 4, so p is inside.
    const double cab = d[0] * d[3] - d[1] * d[2];
    const double cbc = d[2] * d[5] - d[3] * d[4];
    const double cca = d[4] * d[1] - d[5] * d[0];
    if ((cab > 0 && cbc > 0 && cca > 0) || (cab < 0 && cbc < 0 && cca < 0)) return 1;

    // On an edge: equal parameters along both axes.
    for (const auto& e : edges) {
        const _FPOINT& st = *e[0];
        const _FPOINT& f = *e[1];
        if (!InRect(p, std::min(st.x, f.x), std::min(st.y, f.y), std::max(st.x, f.x), std::max(st.y, f.y)))
            continue;
        if (f.y == st.y || f.x == st.x) continue;  // the quotients are not finite
        // On a slanted edge both quotients agree: from (0,0) to (4,2), p = (2,1) gives 0.5 and
        // 0.5. Here the tolerance applies to this fraction of the edge, not to a distance.
        const double ty = (p.y - st.y) / (f.y - st.y);
        const double tx = (p.x - st.x) / (f.x - st.x);
        if (std::fabs(ty - tx) < t) return 1;
    }
    return 0;
}

// --- TRIANGLEQuadTree -----------------------------------------------------------

bool TRIANGLEQuadTree::Vertices(int32_t number, const _FPOINT** v) const
{
    // Triangle and point numbers start at 1, so number 1 is one stride past base and points_ must
    // reach index pointCount_. On false, v may be partly filled.
    if (!table_.base || !points_ || number < 1 || number > triangleCount_) return false;
    const auto* record =
        static_cast<const uint8_t*>(table_.base) + static_cast<ptrdiff_t>(number) * table_.stride;
    int32_t index[3];
    std::memcpy(index, record + table_.vertexOffset, sizeof index);
    for (int k = 0; k < 3; ++k) {
        if (index[k] < 1 || index[k] > pointCount_) return false;
        v[k] = &points_[index[k]];
    }
    return true;
}

FRect TRIANGLEQuadTree::StoredBox(int32_t number) const
{
    FRect box;
    // There is no range check here: number must be from 1 to triangleCount_, as it is for the
    // items Build inserts.
    const auto* record =
        static_cast<const uint8_t*>(table_.base) + static_cast<ptrdiff_t>(number) * table_.stride;
    std::memcpy(&box, record + table_.boxOffset, sizeof box);
    return box;
}

int TRIANGLEQuadTree::GetTriangle(int32_t number, _FPOINT* a, _FPOINT* b, _FPOINT* c, ItemKey* key) const
{
    const _FPOINT* v[3];
    if (!Vertices(number, v)) return 0;
    if (a) *a = *v[0];
    if (b) *b = *v[1];
    if (c) *c = *v[2];
    if (key) {
        const double x0 = std::min({v[0]->x, v[1]->x, v[2]->x});
        const double y0 = std::min({v[0]->y, v[1]->y, v[2]->y});
        const double x1 = std::max({v[0]->x, v[1]->x, v[2]->x});
        const double y1 = std::max({v[0]->y, v[1]->y, v[2]->y});
        // The key is the centre of the bounding box with half its diagonal as extent: a box from
        // (0,0) to (6,8) gives (3,4) and 5.
        key->x = (x0 + x1) / 2;
        key->y = (y0 + y1) / 2;
        key->z = 0;
        key->extent = std::hypot(key->x - x0, key->y - y0);
    }
    return 1;
}

int32_t TRIANGLEQuadTree::ItemKeyOf(const QuadItem* item, ItemKey& key) const
{
    return item ? GetTriangle(item->index, nullptr, nullptr, nullptr, &key) : 0;
}

// The box is the square of half-side extent around the key, so it can exceed the triangle's own
// bounds: a 6 by 8 box yields a 10 by 10 square. A null item returns 1 and leaves box unwritten.
int TRIANGLEQuadTree::GetItemBox(const QuadItem* item, FRect* box)
{
    if (!item) return 1;
    ItemKey key;
    if (!box || !ItemKeyOf(item, key)) return 0;
    *box = FRect(key.x - key.extent, key.y - key.extent, key.x + key.extent, key.y + key.extent);
    return 1;
}

QuadNode* TRIANGLEQuadTree::FindNodeForItem(QuadItem* item, QuadNode* start)
{
    ItemKey key;
    return ItemKeyOf(item, key) ? FindNodeAtPoint(_FPOINT(key.x, key.y), start) : nullptr;
}

QuadNode* TRIANGLEQuadTree::FindNodeAtPoint(const _FPOINT& point, QuadNode* start)
{
    return NodeAtPoint(point, start);
}

QuadNode* TRIANGLEQuadTree::FindNodeForItemByBox(QuadItem* item, QuadNode* start)
{
    ItemKey key;
    return ItemKeyOf(item, key) ? FindNodeByBox(key, start) : nullptr;
}

QuadNode* TRIANGLEQuadTree::FindNodeByBox(const ItemKey& key, QuadNode* start)
{
    // Only the centre takes part; z and extent are not passed on.
    return NodeByBox(_FPOINT(key.x, key.y), start);
}

int TRIANGLEQuadTree::Build(int32_t pointCount, const _FPOINT* points, int32_t triangleCount,
                            const QuadTriangleTable& table, int32_t itemLimit)
{
    // A tree is built once: an existing root makes this return 0.
    if (pointCount <= 0 || !points || triangleCount <= 0 || !table.base || root_) return 0;
    FRect bounds;
    FiniteBounds(points, 1, pointCount, bounds);  // points are 1-based
    if (!CreateRoot(bounds.x0, bounds.y0, bounds.x1, bounds.y1, triangleCount + 10, itemLimit)) return 0;
    // These must be set before the loop, because Vertices reads them. Only the pointers to the
    // points are kept, so the array must outlive the tree.
    pointCount_ = pointCount;
    points_ = points;
    triangleCount_ = triangleCount;
    table_ = table;
    for (int32_t n = 1; n <= triangleCount; ++n) {
        // A negative idOffset means the records carry no id and every number is tried. Otherwise
        // records with an id of 0 or less are skipped, as are those with bad vertex numbers.
        if (table.idOffset >= 0) {
            int32_t id = 0;
            std::memcpy(&id,
                        static_cast<const uint8_t*>(table.base) + static_cast<ptrdiff_t>(n) * table.stride +
                            table.idOffset,
                        sizeof id);
            if (id <= 0) continue;
        }
        const _FPOINT* v[3];
        if (!Vertices(n, v)) continue;
        if (Insert(n) < 0) return 0;
    }
    return 1;
}

// Returns the triangle number, or -1 when nothing contains the point, -2 when no start node is
// found and -3 when the point lies outside the start cell.
int32_t TRIANGLEQuadTree::FindTriangle(const _FPOINT& point, QuadNode* start)
{
    if (!start) start = FindNodeByBox(ItemKey{point.x, point.y, 0, 0}, nullptr);
    if (!start) return -2;
    if (PointInCell(point, start->box) < 0) return -3;
    if (start->child[0]) {
        for (QuadNode* child : start->child) {
            if (!child) continue;
            // Negative results from a child, including -3 for a cell that misses the point, just
            // move the search on to the next child.
            const int32_t found = FindTriangle(point, child);
            if (found > 0) return found;
        }
        return -1;
    }
    for (const QuadItem* i = start->first; i; i = i->next) {
        const FRect box = StoredBox(i->index);
        if (!InRect(point, box.x0 - kBoxTolerance, box.y0 - kBoxTolerance, box.x1 + kBoxTolerance,
                    box.y1 + kBoxTolerance))
            continue;
        const _FPOINT* v[3];
        if (Vertices(i->index, v) && TinPointInTriangle(point, *v[0], *v[1], *v[2], -1) == 1) return i->index;
    }
    return -1;
}
