// Point in polygon, polygon relations, areas, convexity and hulls.

#include <algorithm>
#include <cmath>

#include "util/gfx/zu_geom.h"

namespace {

bool Eq2D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// A copy of the ring with its first point appended when it is not closed.
FPointVector ClosedCopy(const _FPOINT* pts, int n)
{
    // A negative count gives an empty copy. A lone point equals itself, so it is not repeated and
    // the ring has no edges.
    FPointVector v(pts, pts + std::max(n, 0));
    if (n > 0 && !Eq2D(v.front(), v.back())) v.push_back(v.front());
    return v;
}

// Parity of the edges crossed by the ray from p along (a, b). Where the ray
// passes exactly through an edge end, p counts as moved an infinitesimal
// step across the ray, towards (b, -a), for that edge and every later one.
// The step decides the vertex consistently whatever the units of the data
// (a fixed jog of 0.1 would be kilometres in a degree frame).
int RayParity(const _FPOINT& p, double a, double b, const _FPOINT* pts, int n)
{
    // An edge counts when the ray hits it ahead of p (t > 0) at a fraction s along it. The points
    // are used as given, so a closing edge must already be among them.
    int count = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const _FPOINT& e1 = pts[i];
        const double ex = pts[i + 1].x - e1.x;
        const double ey = pts[i + 1].y - e1.y;
        const double g = ey * a - ex * b;
        // g is zero for an edge parallel to the ray or of zero length; dividing by it would be
        // meaningless.
        if (g == 0) continue;
        const double s = ((p.y - e1.y) * a - (p.x - e1.x) * b) / g;
        const double t = (ex * (p.y - e1.y) - ey * (p.x - e1.x)) / g;
        if (!(t > 0)) continue;
        if (s > 0 && s < 1) {
            ++count;
        } else if (s == 0) {
            // The step moves s by -eps * (a^2 + b^2) / g.
            if (g < 0) ++count;
        } else if (s == 1) {
            // With the ray (1, 0) from (0, 0), the edge (0, -1)-(1, 0) has g = 1 and s = 1 and is
            // counted. The next edge, (1, 0)-(0, 1), has g = 1 and s = 0 and is not, so the shared
            // vertex counts once.
            if (g > 0) ++count;
        }
    }
    return count & 1;
}

// The point-in-polygon rule on a ring that is already closed as wanted.
int PipOnRing(const _FPOINT& p, const _FPOINT* pts, int n)
{
    using ZuGeom::NearlyEqual;
    // The result is 1 inside, 0 on the boundary and -1 outside, from the parity of the edges above
    // p.
    auto at = [&](const _FPOINT& v) { return NearlyEqual(p.x, v.x) && NearlyEqual(p.y, v.y); };
    int count = 0;
    for (int i = 0; i + 1 < n; ++i) {
        double x1 = pts[i].x, y1 = pts[i].y;
        double x2 = pts[i + 1].x, y2 = pts[i + 1].y;
        // An edge whose x range misses p.x by 1e-10 or more can neither
        // hold p as a vertex nor be counted: skip it cheaply.
        const double d1 = p.x - x1, d2 = p.x - x2;
        if (((d1 < 0 && d2 < 0) || (d1 > 0 && d2 > 0)) && std::fabs(d1) >= 1e-10 && std::fabs(d2) >= 1e-10)
            continue;
        if (at(pts[i]) || at(pts[i + 1])) return 0;
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // A vertical edge has no slope, and the interpolation below would divide by x2 - x1 = 0,
        // so it is settled here by other means.
        if (x1 == x2) {
            if (y1 == y2 || !NearlyEqual(p.x, x1)) continue;
            const _FPOINT shifted(p.x + p.x * 1e-15, p.y);
            if (RayParity(shifted, 0, 1, pts, n)) return 1;
            if (p.y >= std::min(y1, y2) && p.y <= std::max(y1, y2)) return 0;
            // Returning from here ends the walk over the edges, so the vertices not yet compared
            // with p are compared first.
            for (int k = i + 2; k < n; ++k)
                if (at(pts[k])) return 0;
            return -1;
        }
        // The x range is half open so that a vertex shared by two edges counts for one of them.
        // For (0, 2), (1, 3), (2, 2) and p.x = 1, the second edge holds p and the first does not.
        if (!(x1 <= p.x && p.x < x2)) continue;
        if (p.y > y1 && p.y > y2) continue;
        if (p.y < y1 && p.y < y2) {
            ++count;
            continue;
        }
        // p lies between the heights of the two ends, so the height of the edge at p.x decides:
        // equal is on the boundary, higher is one more edge above p.
        const double y = (y2 - y1) * (p.x - x1) / (x2 - x1) + y1;
        if (NearlyEqual(y, p.y)) return 0;
        if (y > p.y) ++count;
    }
    return (count & 1) ? 1 : -1;
}

// Twice the area is summed as x2 * y1 - x1 * y2, which makes clockwise rings positive with y up.
// The square (0, 0), (1, 0), (1, 1), (0, 1) sums to -2 and gives -1. The closing term is zero when
// the ring repeats its first point, so open and closed rings agree.
double BufferArea(const _FPOINT* pts, int n)
{
    if (n < 3) return 0;
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i) sum += pts[i + 1].x * pts[i].y - pts[i].x * pts[i + 1].y;
    sum += pts[0].x * pts[n - 1].y - pts[n - 1].x * pts[0].y;
    return sum / 2;
}

// Carries the centre from ConvexHull to CompareAngleAroundCentre, which has no parameter for it.
// Being per thread, hulls built at the same time do not disturb each other.
thread_local _FPOINT t_hullCentre;

}  // namespace

double PointBufferArea(const _FPOINT* pts, int count) { return BufferArea(pts, count); }
double PolygonSignedArea(const FPointArray& pts) { return BufferArea(pts.GetData(), pts.GetSize()); }
double PolygonSignedArea(const FPointVector& pts) { return BufferArea(pts.data(), int(pts.size())); }

// Returns the parity, 0 or 1, and not the number of crossings. The ring is not closed here.
int RayCrossingsV(const _FPOINT& p, double dx, double dy, const FPointVector& pts)
{
    return RayParity(p, dx, dy, pts.data(), int(pts.size()));
}

namespace ZuGeom {

int RayCrossings(const _FPOINT& p, double dx, double dy, const FPointArray& pts)
{
    return RayParity(p, dx, dy, pts.GetData(), pts.GetSize());
}

int RayCrossingsBuf(const _FPOINT& p, double dx, double dy, const _FPOINT* pts, int count)
{
    return RayParity(p, dx, dy, pts, count);
}

int PointInPolygon(const _FPOINT& p, const FPointArray& pts)
{
    const FPointVector ring = ClosedCopy(pts.GetData(), pts.GetSize());
    return PipOnRing(p, ring.data(), int(ring.size()));
}

int PointInPolygonV(const _FPOINT& p, const FPointVector& pts)
{
    const FPointVector ring = ClosedCopy(pts.data(), int(pts.size()));
    return PipOnRing(p, ring.data(), int(ring.size()));
}

// Unlike the two forms above, this neither copies nor closes the ring, so a missing closing edge
// is not counted.
int PointInPolygonBuf(const _FPOINT& p, const _FPOINT* pts, int count) { return PipOnRing(p, pts, count); }

// Returns -1 when the segment crosses the ring, 1 when it merely touches it at a vertex, and 0
// otherwise. A crossing returns at once, while a touch has to wait until every edge has been seen.
// kTol applies to fractions of a segment's length, not to coordinates.
int SegmentMeetsRing(const _FPOINT& a, const _FPOINT& b, const FPointArray& ringIn)
{
    constexpr double kTol = 1e-13;
    const FPointVector ring = ClosedCopy(ringIn.GetData(), ringIn.GetSize());
    if (Eq2D(a, b)) return 0;
    const double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    auto nearEnd = [](double v) { return WithinTolStrict(v, 0, kTol) || WithinTolStrict(v, 1, kTol); };
    bool touch = false;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const _FPOINT& e1 = ring[i];
        const _FPOINT& e2 = ring[i + 1];
        if (Eq2D(e1, e2)) continue;
        if ((e1.x < minX && e2.x < minX) || (e1.x > maxX && e2.x > maxX) || (e1.y < minY && e2.y < minY) ||
            (e1.y > maxY && e2.y > maxY))
            continue;
        const double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
        const double x3 = e1.x, y3 = e1.y, x4 = e2.x, y4 = e2.y;
        const double den = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
        const double na = (y4 - y3) * (x4 - x1) - (x4 - x3) * (y4 - y1);
        const double nb = -(y2 - y1) * (x4 - x1) + (x2 - x1) * (y4 - y1);
        if (den != 0) {
            const double s = na / den;
            // s runs from a to b, but e runs backwards, from 0 at e2 to 1 at e1, because both
            // numerators are measured from e2.
            const double e = nb / den;
            if (s < 0 || s > 1 || e < 0 || e > 1) continue;
            // A meeting point inside a-b is a crossing even at a ring vertex. When an end of a-b
            // meets the ring, a vertex gives a touch and the inside of an edge gives -1.
            if (!nearEnd(s)) return -1;
            if (nearEnd(e)) {
                touch = true;
                continue;
            }
            return -1;
        }
        // The lines are parallel; a nonzero numerator means they are also apart. Otherwise t1 and
        // t2 place the edge's ends along a-b.
        if (na != 0 || nb != 0) continue;
        double t1, t2;
        if (x2 != x1) {
            t1 = (x3 - x1) / (x2 - x1);
            t2 = (x4 - x1) / (x2 - x1);
        } else {
            t1 = (y3 - y1) / (y2 - y1);
            t2 = (y4 - y1) / (y2 - y1);
        }
        const double lo = std::min(t1, t2), hi = std::max(t1, t2);
        // From (-1, 0) to (2, 0) over the edge (0, 0)-(1, 0), the ends fall at 1/3 and 2/3, so the
        // edge lies inside the segment.
        if (lo > 0 && hi < 1) return -1;
        if (WithinTolStrict(hi, 1, kTol) && WithinTolStrict(lo, 0, kTol)) touch = true;
    }
    return touch ? 1 : 0;
}

bool GetPart(const FPointArray& pts, const ZuArray<int, int>& ends, int k, FPointArray& out)
{
    out.RemoveAll();
    if (k < 0 || k >= ends.GetSize()) return false;
    // ends[k] is one past part k, and the point at that index is skipped as a separator. With ends
    // 4 and 9, part 0 is points 0 to 3 and part 1 is points 5 to 8.
    const int first = k > 0 ? ends[k - 1] + 1 : 0;
    const int last = std::min(ends[k], pts.GetSize());  // one past the part
    if (first < 0 || first >= last) return false;
    out.SetSize(last - first);
    std::copy(pts.begin() + first, pts.begin() + last, out.begin());
    return true;
}

// A nonzero mode asks whether f meets g, and mode 0 whether f lies inside it. In mode 0 a nonzero
// edge lets f touch the boundary. Point tests take g as one ring, edge tests go part by part, and
// parts after the first are holes. The edges of f are its consecutive points, so f must repeat its
// first point for its last side to be tested.
bool PolygonRelation(const FPointArray& f, const FPointArray& g, const ZuArray<int, int>& ends, int mode,
                     int edge)
{
    const int nf = f.GetSize();
    std::vector<FPointArray> parts;
    for (int k = 0; k < ends.GetSize(); ++k) {
        FPointArray part;
        // A failed GetPart leaves the part empty. It is still stored, so that positions in parts
        // match those in ends.
        GetPart(g, ends, k, part);
        parts.push_back(std::move(part));
    }
    if (mode != 0) {
        for (int i = 0; i < nf; ++i)
            if (PointInPolygon(f[i], g) >= 0) return true;
        for (int i = 0; i + 1 < nf; ++i)
            for (const auto& part : parts)
                if (SegmentMeetsRing(f[i], f[i + 1], part) != 0) return true;
        return false;
    }
    for (int i = 0; i < nf; ++i) {
        const int r = PointInPolygon(f[i], g);
        if (edge ? r < 0 : r <= 0) return false;
    }
    for (const auto& part : parts) {
        for (int i = 0; i + 1 < nf; ++i) {
            const int r = SegmentMeetsRing(f[i], f[i + 1], part);
            if (edge ? r < 0 : r != 0) return false;
        }
    }
    if (parts.size() > 1) {
        for (size_t h = 1; h < parts.size(); ++h) {
            // An f drawn around a hole may cross none of its edges; a hole vertex strictly inside
            // f reveals it.
            for (const auto& hp : parts[h])
                if (PointInPolygon(hp, f) > 0) return false;
            for (int i = 0; i < nf; ++i)
                if (PointInPolygon(f[i], parts[h]) > 0) return false;
        }
    }
    if (edge) {
        // When touching is allowed, a side of f can join two vertices of g across a notch and pass
        // the tests above. Its midpoint then lies outside g.
        for (int i = 0; i + 1 < nf; ++i) {
            const _FPOINT mid((f[i].x + f[i + 1].x) / 2, (f[i].y + f[i + 1].y) / 2);
            if (PointInPolygon(mid, g) < 0) return false;
        }
    }
    return true;
}

bool PolygonRelationSimple(const FPointArray& f, const FPointArray& g, int mode, int edge)
{
    ZuArray<int, int> ends;
    ends.Add(g.GetSize());
    return PolygonRelation(f, g, ends, mode, edge);
}

double PolygonArea(const FPointArray& pts) { return PolygonSignedArea(pts); }
double PolygonAreaV(const FPointVector& pts) { return PolygonSignedArea(pts); }
double PolygonAreaOf(const FPointVector& pts) { return PolygonAreaV(pts); }

double TriangleArea(const _FPOINT& p, const _FPOINT& q, const _FPOINT& r)
{
    const _FPOINT t[3] = {p, q, r};
    return PointBufferArea(t, 3);
}

bool PolygonCentroid(const FPointVector& pts, _FPOINT* out)
{
    const size_t n = pts.size();
    double s = 0, sx = 0, sy = 0;
    // Starting from the last point includes the closing edge without needing a closed ring.
    size_t prev = n ? n - 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        const double c = pts[prev].x * pts[i].y - pts[i].x * pts[prev].y;
        s += c;
        sx += (pts[prev].x + pts[i].x) * c;
        sy += (pts[prev].y + pts[i].y) * c;
        prev = i;
    }
    if (s == 0) {
        if (out) *out = _FPOINT(0, 0, 0);
        return false;
    }
    // s is twice the area, so z receives the signed area. It is positive counter-clockwise, the
    // opposite of PolygonArea.
    if (out) *out = _FPOINT(sx / (3 * s), sy / (3 * s), s / 2);
    return true;
}

bool IsConvexPoints(const _FPOINT* pts, int n)
{
    if (n <= 0) return true;
    // A repeated closing point would take part in the turns through the modulo below, so it is
    // dropped first.
    if (PointsNear(pts[n - 1], pts[0], 1e-30)) --n;
    if (n <= 3) return true;
    int b = 0;
    for (int i = 1; i < n; ++i)
        if (pts[i].x < pts[b].x) b = i;
    double first = 0;
    // The corner at b is not tested as a middle point. It is the leftmost, so it cannot be a dent
    // in a ring that does not cross itself.
    for (int i = 2; i <= n; ++i) {
        const double turn = TriangleArea(pts[(b + i - 2) % n], pts[(b + i - 1) % n], pts[(b + i) % n]);
        if (turn == 0) continue;
        if (first == 0)
            first = turn;
        else if (turn * first < 0)
            return false;
    }
    return true;
}

bool IsConvex(const FPointArray& pts) { return IsConvexPoints(pts.GetData(), pts.GetSize()); }

int CompareAngleAroundCentre(const _FPOINT& a, const _FPOINT& b)
{
    const double aa = AnglePositive(a.x - t_hullCentre.x, a.y - t_hullCentre.y);
    const double ab = AnglePositive(b.x - t_hullCentre.x, b.y - t_hullCentre.y);
    return aa < ab ? -1 : (aa > ab ? 1 : 0);
}

// Walks round the points from the leftmost and keeps the counter-clockwise turns (negative area).
// With sort zero the points must already run counter-clockwise around the shape.
int ConvexHull(const FPointArray& in, FPointArray& out, int sort)
{
    const int n = in.GetSize();
    if (n <= 3) {
        out.Copy(in);
        return n;
    }
    FPointVector pts(in.begin(), in.end());
    if (sort) {
        _FPOINT c;
        for (const auto& p : pts) {
            c.x += p.x;
            c.y += p.y;
        }
        c.x /= n;
        c.y /= n;
        t_hullCentre = c;
        std::sort(pts.begin(), pts.end(),
                  [](const _FPOINT& a, const _FPOINT& b) { return CompareAngleAroundCentre(a, b) < 0; });
    }
    int s = 0;
    for (int i = 1; i < n; ++i)
        if (pts[i].x < pts[s].x) s = i;
    std::vector<int> st{s, (s + 1) % n};
    // The last step comes back to s, so dents just before the start are removed too.
    for (int k = 2; k <= n; ++k) {
        const int idx = (s + k) % n;
        const int a = st[st.size() - 2];
        const int b = st.back();
        if (TriangleArea(pts[a], pts[b], pts[idx]) < 0) {
            st.push_back(idx);
            continue;
        }
        st.back() = idx;
        // Replacing the top can spoil earlier corners, so they are rechecked until one turns the
        // right way. Straight corners go as well.
        while (st.size() >= 3) {
            const size_t m = st.size();
            if (TriangleArea(pts[st[m - 3]], pts[st[m - 2]], pts[st[m - 1]]) < 0) break;
            st.erase(st.begin() + long(m - 2));
        }
    }
    out.SetSize(int(st.size()));
    for (size_t i = 0; i < st.size(); ++i) out[int(i)] = pts[st[i]];
    if (out.GetSize() > 1 && Eq2D(out[0], out[out.GetUpperBound()])) out.SetSize(out.GetSize() - 1);
    return out.GetSize();
}

// Each run of points equal in x and y keeps its first point.
int DropRepeatedPoints(FPointArray& pts)
{
    // std::unique compares neighbours, so a closing point equal to the first one stays.
    const auto end = std::unique(pts.begin(), pts.end(), Eq2D);
    pts.SetSize(int(end - pts.begin()));
    return pts.GetSize();
}

int DropRepeatedPointsL(LPointArray& pts)
{
    const auto end = std::unique(pts.begin(), pts.end(),
                                 [](const _LPOINT& a, const _LPOINT& b) { return a.x == b.x && a.y == b.y; });
    pts.SetSize(int(end - pts.begin()));
    return pts.GetSize();
}

void ArrayToVector(const FPointArray& pts, FPointVector& out) { out.assign(pts.begin(), pts.end()); }

}  // namespace ZuGeom
