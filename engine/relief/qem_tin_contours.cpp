// The two optional stages of a build from contour lines: points added in
// flat triangles (all corners on one contour) at heights estimated from the
// contours around them, and the contours' segments made edges by flipping
// the triangle pairs whose common edge crosses them.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/layer/qem_layer.h"
#include "engine/relief/qem_tin.h"
#include "util/gfx/zu_geom.h"

namespace {

// Plane geometry on segments and polylines supports two passes over a triangulated surface.
// FillFlatTriangles picks flat triangles, has ContourHeight estimate a height at each centroid
// from the layer's arcs, and then appends the points and sorts them; it needs triangles to exist
// already and makes no new ones. EnforceArcs walks the same arcs segment by segment and swaps the
// diagonal of triangle pairs that FlipPair accepts. Distances and crossings are measured in x and
// y only, with z interpolated along a segment. Layer arcs, points, triangles and edges are all
// numbered from 1.
FRect SegmentBox(const _FPOINT& a, const _FPOINT& b)
{
    return FRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

// Zero means the point lies inside the box and nonzero that it lies outside, the reverse of what
// the name suggests, so callers compare with 0.
int InSegmentBox(const _FPOINT& point, const _FPOINT& s1, const _FPOINT& s2)
{
    return ZuGeom::PointOutCode(point, SegmentBox(s1, s2));
}

// Returns the plane distance from p to the segment and puts the nearest point in out, with z
// interpolated between the ends.
double SegmentFoot(const _FPOINT& p, const _FPOINT& s1, const _FPOINT& s2, _FPOINT& out)
{
    _FPOINT foot;
    double distance = 0;
    // Vertical and horizontal segments are handled apart: the slope below would divide by zero for
    // the first. A segment of zero length also lands here.
    if (s1.x == s2.x) {
        foot = _FPOINT(s1.x, p.y);
        distance = std::fabs(s1.x - p.x);
    } else if (s1.y == s2.y) {
        foot = _FPOINT(p.x, s1.y);
        distance = std::fabs(s1.y - p.y);
    } else {
        const double l = (s2.y - s1.y) / (s2.x - s1.x);
        // Solves for the foot of the perpendicular. With s1 (0,0), s2 (4,4) and p (4,0), l is 1
        // and m is -2, giving foot (2,2).
        const double m = -(l * p.x - p.y - l * s1.x + s1.y) / (l * l + 1);
        foot = _FPOINT(p.x + l * m, p.y - m);
        distance = std::hypot(foot.x - p.x, foot.y - p.y);
    }
    // The foot is on the line through both ends, so being within their box puts it on the segment
    // itself.
    if (InSegmentBox(foot, s1, s2) == 0) {
        const double length = std::hypot(s2.x - s1.x, s2.y - s1.y);
        const double t = length > 0 ? std::hypot(foot.x - s1.x, foot.y - s1.y) / length : 0;
        out = _FPOINT(foot.x, foot.y, s1.z + (s2.z - s1.z) * t);
        return distance;
    }
    // The foot fell past an end, so the nearer end is the answer, with its own z; s2 wins a tie.
    const double d1 = (p.x - s1.x) * (p.x - s1.x) + (p.y - s1.y) * (p.y - s1.y);
    const double d2 = (p.x - s2.x) * (p.x - s2.x) + (p.y - s2.y) * (p.y - s2.y);
    out = d2 <= d1 ? s2 : s1;
    return std::sqrt(d2 <= d1 ? d2 : d1);
}

// With fewer than two vertices it returns infinity, sets segment to -1 and leaves out untouched.
// On equal distances the earlier segment is kept.
double NearestOnPolyline(const _FPOINT* vertices, int32_t count, const _FPOINT& position, _FPOINT& out,
                         int32_t& segment)
{
    double best = INFINITY;
    segment = -1;
    for (int32_t k = 0; k + 1 < count; ++k) {
        _FPOINT at;
        const double d = SegmentFoot(position, vertices[k], vertices[k + 1], at);
        if (segment < 0 || d < best) {
            best = d;
            out = at;
            segment = k;
        }
    }
    return best;
}

// Intersects two unbounded lines, so the point may lie off either segment and callers must test
// that themselves. Its z comes from s1 and s2 alone. For s1 (0,0,10), s2 (4,0,20) and a vertical
// line at x = 1, t is 0.25 and z is 12.5. Parallel lines return 0.
int LineIntersection3D(const _FPOINT& s1, const _FPOINT& s2, const _FPOINT& g, const _FPOINT& l, _FPOINT& out)
{
    const double q = (s2.x - s1.x) * (l.y - g.y) - (s2.y - s1.y) * (l.x - g.x);
    if (q == 0) return 0;
    const double t = ((l.y - g.y) * (l.x - s1.x) - (l.x - g.x) * (l.y - s1.y)) / q;
    out = _FPOINT((1 - t) * s1.x + t * s2.x, (1 - t) * s1.y + t * s2.y, (1 - t) * s1.z + t * s2.z);
    return 1;
}

// Draws a line from the centroid to the nearest contour of another height, finds where it meets
// the nearest contour of the triangle's own height, and carries the slope between those two points
// to the centroid. Returns 0 without setting out when either contour or a usable meeting point is
// missing.
int QemTin::ContourHeight(const TinTriangle& triangle, _FPOINT& out) const
{
    if (!SourceLayer) return 0;
    const _FPOINT c(triangle.Centroid.x, triangle.Centroid.y);
    const double h = triangle.Centroid.z;
    const auto same = [this](double a, double b) { return CompareTol(a, b, 0) == 0; };
    const LayerArc* other = nullptr;
    const LayerArc* flat = nullptr;
    double otherDistance = 0, flatDistance = 0;
    _FPOINT np;
    const int32_t arcs = SourceLayer->GetUsedCount(kElmArc);
    for (int32_t i = 1; i <= arcs; ++i) {
        const LayerArc* arc = SourceLayer->GetArc(i);
        // At least two vertices are required, which guarantees that k is a valid segment index
        // below.
        if (!arc || arc->Status != 1 || arc->Count < 2 || !arc->AP) continue;
        _FPOINT nearest;
        int32_t k = 0;
        const double d = NearestOnPolyline(arc->AP, arc->Count, c, nearest, k);
        // An arc is sorted by the ends of its nearest segment only; one with just one end at
        // height h is ignored.
        const bool first = same(arc->AP[k].z, h), second = same(arc->AP[k + 1].z, h);
        if (!first && !second) {
            if (!other || d < otherDistance) other = arc, otherDistance = d, np = nearest;
        } else if (first && second) {
            if (!flat || d < flatDistance) flat = arc, flatDistance = d;
        }
    }
    if (!other || !flat) return 0;
    const double dcn = Distance2D(c, np);
    int crossings = 0;
    bool haveCrossing = false, haveBeyond = false;
    _FPOINT xc, xb;
    double o = 0, beyond = 0;
    for (int32_t t = 0; t + 1 < flat->Count; ++t) {
        _FPOINT x;
        if (!LineIntersection3D(flat->AP[t], flat->AP[t + 1], c, np, x)) continue;
        // A meeting at np itself would leave no run to take a slope from.
        if (same(x.x, np.x) && same(x.y, np.y)) continue;
        if (InSegmentBox(x, flat->AP[t], flat->AP[t + 1]) != 0) continue;
        const double dxn = Distance2D(x, np), dxc = Distance2D(x, c);
        // Meetings between centroid and np are counted, and the one closest to the centroid is
        // kept. Otherwise a meeting nearer to the centroid than to np serves as the fallback.
        if (CompareTol(dxn, dcn, 0) < 0 && InSegmentBox(x, c, np) == 0) {
            ++crossings;
            if (!haveCrossing || dxc < o) xc = x, o = dxc, haveCrossing = true;
        } else if (CompareTol(dxn, dxc, 0) > 0) {
            if (!haveBeyond || dxc < beyond) xb = x, beyond = dxc, haveBeyond = true;
        }
    }
    double z = 0;
    if (haveCrossing) {
        const double run = Distance2D(xc, np);
        const double s = run > 0 ? (np.z - xc.z) / run : 0;
        // An odd count puts the centroid on the far side of the flat contour from np, so the slope
        // continues past xc. With xc.z 10, np.z 14, run 4 and o 2, one crossing gives 8 and two
        // give 12.
        z = crossings % 2 == 0 ? xc.z + s * o : xc.z - s * o;
    } else if (haveBeyond) {
        const double run = Distance2D(xb, np);
        // Here the centroid is between the contours: np.z 20, xb.z 10, dcn 3 and run 4 give 12.5.
        z = run > 0 ? np.z + (xb.z - np.z) * dcn / run : np.z;
    } else {
        return 0;
    }
    // Keeps the height strictly within the 32-bit integer range.
    if (z > 2147483647.0) z = 2147483646.0;
    if (z <= -2147483648.0) z = -2147483647.0;
    out = _FPOINT(c.x, c.y, z);
    return 1;
}

// A negative FlatLimit takes the estimates as they are, zero adds nothing, and a positive one caps
// the height change within each group of touching triangles. Returns 0 when there are no
// triangles, progress is stopped, memory runs out or a point can't be added.
int QemTin::FillFlatTriangles()
{
    if (TriangleCount < 1) return 0;
    if (FlatLimit == 0) return 1;
    const auto qualifies = [this](const TinTriangle& t) {
        if (t.Id < 0 || !IsFlat(t)) return false;
        for (int32_t i = 1; i <= PointCount; ++i)
            if (SamePoint2D(Points[static_cast<size_t>(i)], t.Centroid, 2)) return false;
        return true;
    };
    std::vector<_FPOINT> added;
    try {
        if (FlatLimit < 0) {
            for (int32_t i = 1; i <= TriangleCount; ++i) {
                if (!ProgressTick(i)) return 0;
                const TinTriangle& t = Triangles[static_cast<size_t>(i)];
                _FPOINT at;
                if (qualifies(t) && ContourHeight(t, at)) added.push_back(at);
            }
        } else {
            struct Item {
                int32_t position;
                double difference;
                int32_t group;
            };
            std::vector<Item> items;
            for (int32_t i = 1; i <= TriangleCount; ++i)
                if (qualifies(Triangles[static_cast<size_t>(i)])) items.push_back({i, 0, -1});
            int32_t groups = 0;
            // Grows each group from its first ungrouped item. The scan restarts after every
            // addition because the new member may touch an item already passed over.
            for (size_t first = 0; first < items.size(); ++first) {
                if (items[first].group >= 0) continue;
                items[first].group = groups;
                std::vector<int32_t> members{items[first].position};
                for (bool grew = true; grew;) {
                    grew = false;
                    for (size_t k = first + 1; k < items.size(); ++k) {
                        if (items[k].group >= 0) continue;
                        const bool touches = std::any_of(members.begin(), members.end(), [&](int32_t m) {
                            const TinTriangle& t = Triangles[static_cast<size_t>(m)];
                            return std::find(t.N, t.N + 3, items[k].position) != t.N + 3;
                        });
                        if (!touches) continue;
                        items[k].group = groups;
                        members.push_back(items[k].position);
                        grew = true;
                        break;
                    }
                }
                ++groups;
            }
            for (int32_t g = 0; g < groups; ++g) {
                double largest = 0;
                for (Item& item : items) {
                    if (item.group != g) continue;
                    const TinTriangle& t = Triangles[static_cast<size_t>(item.position)];
                    _FPOINT at;
                    // Without an estimate the difference is 0, so this branch still adds a point
                    // at the centroid's own height, while the unlimited branch adds none.
                    item.difference = ContourHeight(t, at) ? at.z - t.Centroid.z : 0;
                    largest = std::max(largest, std::fabs(item.difference));
                }
                // One factor for the whole group keeps its shape: with a limit of 5 and a largest
                // difference of 20, a difference of -8 becomes -2.
                const double scale = largest <= FlatLimit ? 1 : FlatLimit / largest;
                for (const Item& item : items) {
                    if (item.group != g) continue;
                    const _FPOINT& c = Triangles[static_cast<size_t>(item.position)].Centroid;
                    added.push_back(_FPOINT(c.x, c.y, c.z + item.difference * scale));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Points go in only after all triangles are examined, since qualifies searches Points and
    // would otherwise see the new ones.
    for (const _FPOINT& p : added)
        if (!AddPoint(p.x, p.y, p.z)) return 0;
    SortPoints();
    return 1;
}

// Only computes the two replacement triangles. For corners 1,2,3 and 2,4,3 the shared ones are 2
// and 3, giving 1,4,2 and 1,4,3, which wind in opposite directions.
int QemTin::FlipPair(const TinTriangle& a, const TinTriangle& b, int32_t first[3], int32_t second[3]) const
{
    int32_t shared[2] = {0, 0};
    int n = 0;
    int32_t apexA = 0, apexB = 0;
    for (int32_t v : a.V) {
        if (std::find(b.V, b.V + 3, v) != b.V + 3) {
            if (n < 2) shared[n] = v;
            ++n;
        } else {
            apexA = v;
        }
    }
    for (int32_t v : b.V)
        if (std::find(a.V, a.V + 3, v) == a.V + 3) apexB = v;
    if (n != 2 || !apexA || !apexB) return 0;
    // The apex line must cross the shared edge; otherwise the four corners form no convex
    // quadrilateral and the new triangles would not cover the same area.
    if (SegmentRelation(Points[static_cast<size_t>(apexA)], Points[static_cast<size_t>(apexB)],
                        Points[static_cast<size_t>(shared[0])], Points[static_cast<size_t>(shared[1])],
                        nullptr) != -1)
        return 0;
    first[0] = apexA, first[1] = apexB, first[2] = shared[0];
    second[0] = apexA, second[1] = apexB, second[2] = shared[1];
    return 1;
}

// Returns 1 if at least one pair was flipped, and 0 if none was, there is no source layer or
// progress is stopped.
int QemTin::EnforceArcs()
{
    if (!SourceLayer) return 0;
    int changed = 0;
    int64_t counter = 0;
    const int32_t arcs = SourceLayer->GetUsedCount(kElmArc);
    for (int32_t i = 1; i <= arcs; ++i) {
        const LayerArc* arc = SourceLayer->GetArc(i);
        if (!arc || arc->Status != 1 || !arc->AP) continue;
        for (int32_t k = 0; k + 1 < arc->Count; ++k) {
            if (!ProgressTick(counter)) return 0;
            ++counter;
            const _FPOINT& s1 = arc->AP[k];
            const _FPOINT& s2 = arc->AP[k + 1];
            // A record whose triangles were all flipped away is no edge.
            TinEdge existing;
            if (GetEdgeAt(s1, s2, &existing) > 0 && existing.Count > 0) continue;
            const FRect own = SegmentBox(s1, s2);
            // EdgeCount is read again on each step because flips add triangles, and so possibly
            // edges, during the loop.
            for (int32_t e = 1; e <= EdgeCount; ++e) {
                // Copied, so that changes to Edges during the flip can't alter the values in use.
                const TinEdge edge = Edges[static_cast<size_t>(e)];
                // Only an edge with a triangle on both sides can be flipped.
                if (edge.Count != 2) continue;
                const _FPOINT& lo = Points[static_cast<size_t>(edge.Lo)];
                const _FPOINT& hi = Points[static_cast<size_t>(edge.Hi)];
                if ((SamePoint2D(lo, s1, 0) || SamePoint2D(lo, s2, 0)) &&
                    (SamePoint2D(hi, s1, 0) || SamePoint2D(hi, s2, 0)))
                    continue;
                // Cheap box tests spare most edges the exact crossing test.
                if (ZuGeom::RectOutside(arc->Extent, edge.Box) || ZuGeom::RectOutside(own, edge.Box))
                    continue;
                if (SegmentRelation(lo, hi, s1, s2, nullptr) != -1) continue;
                TinTriangle a, b;
                if (!GetTriangleById(edge.Tri[0], &a) || !GetTriangleById(edge.Tri[1], &b)) continue;
                int32_t first[3], second[3];
                if (!FlipPair(a, b, first, second)) continue;
                // The old pair goes first, as each outer side of the quadrilateral passes from an
                // old triangle to a new one.
                DeleteTriangle(a.Id);
                DeleteTriangle(b.Id);
                AddTriangle(first[0], first[1], first[2], true);
                AddTriangle(second[0], second[1], second[2], true);
                changed = 1;
            }
        }
    }
    return changed;
}
