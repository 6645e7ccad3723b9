// Cohen-Sutherland against the rectangle; against a rotated view ring the
// crossings with its four edges decide the visible part.
#include "engine/paint/arc_clip.h"

#include <algorithm>
#include <cmath>

#include "util/gfx/zu_geom.h"

namespace {

bool Same(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// With z = 1 a piece point that lies exactly at (0, 0) is not taken for a break marker.
_FPOINT PiecePoint(double x, double y) { return _FPOINT(x, y, 1); }

}  // namespace

void ClipRun::Break(std::vector<_FPOINT>& list)
{
    // No marker goes in ahead of the first piece, so a list does not open with an empty one.
    if (!list.empty()) list.push_back(_FPOINT(0, 0, 0));
}

void ClipRun::Add(const _FPOINT& p, std::vector<_FPOINT>& list)
{
    list.push_back(PiecePoint(p.x, p.y));
    x = p.x;
    y = p.y;
}

void ClipRun::Append(const _FPOINT& s, const _FPOINT& e, std::vector<_FPOINT>& list)
{
    // The test is exact: a segment starting at the very point appended last continues its piece,
    // any other start opens a new one. The initial cursor of -1e30 sends the first segment this
    // way too.
    if (s.x != x || s.y != y) {
        Break(list);
        Add(s, list);
    }
    Add(e, list);
}

int ClipRun::AddSegmentInRect(const _FPOINT& a, const _FPOINT& c, const FRect& r, std::vector<_FPOINT>& list)
{
    if (Same(a, c)) return 0;
    _FPOINT p = a, q = c;
    int cp = ZuGeom::OutCode(p.x, p.y, r), cq = ZuGeom::OutCode(q.x, q.y, r);
    for (int round = 0;; ++round) {
        if (!(cp | cq)) {
            // The clipped part has shrunk to one point, such as a touch at a corner of the
            // rectangle.
            if (Same(p, q)) return 0;
            Append(p, q, list);
            return 1;
        }
        if (cp & cq) return 0;
        // Four moves are the limit; the result of the fourth is still tested above before the loop
        // gives up.
        if (round == 4) return 0;
        // The outside end moves to the boundary its code names, x bounds first.
        const bool moveP = cp != 0;
        _FPOINT& e = moveP ? p : q;
        const _FPOINT& o = moveP ? q : p;
        int& code = moveP ? cp : cq;
        // o.x differs from e.x here, since two ends beyond the same bound have already returned.
        // Moving e = (-10, 0) with o = (10, 20) to x0 = 0 gives y = 0 + 20 * 10 / 20 = 10. y is
        // worked out first because it needs the old e.x.
        if (code & 3) {
            const double bx = (code & 1) ? r.x0 : r.x1;
            e.y = e.y + (o.y - e.y) * (bx - e.x) / (o.x - e.x);
            e.x = bx;
        } else {
            const double by = (code & 4) ? r.y0 : r.y1;
            e.x = e.x + (o.x - e.x) * (by - e.y) / (o.y - e.y);
            e.y = by;
        }
        code = ZuGeom::OutCode(e.x, e.y, r);
    }
}

int ClipRun::AddSegmentInRing(const _FPOINT& a, const _FPOINT& c, const _FPOINT* ring,
                              std::vector<_FPOINT>& list)
{
    if (Same(a, c)) return 0;
    _FPOINT crossings[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        _FPOINT x;
        // Only -1 counts. A contact at A or C itself gives 1 and is no crossing; the inside test
        // on A then decides.
        if (SegmentIntersect(a, c, ring[k], ring[k + 1], &x, nullptr, nullptr) != -1) continue;
        // A segment through a corner meets both of its edges at one point:
        // that is one crossing, so it keeps its visible part.
        bool seen = false;
        for (int i = 0; i < n && !seen; ++i)
            seen = std::abs(crossings[i].x - x.x) < 1e-9 && std::abs(crossings[i].y - x.y) < 1e-9;
        if (!seen) crossings[n++] = x;
    }
    const bool aInside = ZuGeom::PointInRing(a, ring, 5) == 1;
    switch (n) {
        case 0:
            if (!aInside) return 0;
            Append(a, c, list);
            return 1;
        case 1: {
            const _FPOINT& x = crossings[0];
            // The current piece already ends at A, so the crossing alone extends it.
            if (a.x == this->x && a.y == this->y) {
                Add(x, list);
                return 1;
            }
            if (!aInside) {
                // Touching the view at one point shows nothing.
                if (ZuGeom::PointInRing(c, ring, 5) != 1 || Same(x, c)) return 0;
                Break(list);
                Add(x, list);
                Add(c, list);
            } else {
                Break(list);
                Add(a, list);
                Add(x, list);
            }
            return 1;
        }
        case 2:
            Break(list);
            Add(crossings[0], list);
            Add(crossings[1], list);
            return 1;
        default:
            return 0;
    }
}

void SnapUnitParam(double& v, double tolerance)
{
    if (std::abs(v) < tolerance)
        v = 0;
    else if (std::abs(v - 1) < tolerance)
        v = 1;
}

int SegmentIntersect(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, const _FPOINT& q, _FPOINT* point,
                     double* sOut, double* tOut)
{
    if (Same(a, b) || Same(p, q)) return 0;
    if (std::max(a.x, b.x) < std::min(p.x, q.x) || std::max(p.x, q.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(p.y, q.y) || std::max(p.y, q.y) < std::min(a.y, b.y))
        return 0;
    // u is the cross product of the two directions, 0 when they are parallel. s counts from A
    // towards B, but t from Q towards P: A (0, 0), B (10, 0), P (4, -2), Q (4, 6) give u = 80, v =
    // 32, w = 60, so s = 0.4, t = 0.75 and the point (4, 0).
    const double u = (b.x - a.x) * (q.y - p.y) - (b.y - a.y) * (q.x - p.x);
    const double v = (q.y - p.y) * (q.x - a.x) - (q.x - p.x) * (q.y - a.y);
    const double w = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    auto at = [&](double s) { return _FPOINT(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), 0); };
    if (u != 0) {
        double s = v / u, t = w / u;
        if (s < 0 || s > 1 || t < 0 || t > 1) return 0;
        SnapUnitParam(s, 1e-10);
        SnapUnitParam(t, 1e-10);
        if (sOut) *sOut = s;
        if (tOut) *tOut = t;
        if (point) *point = at(s);
        // Only the ends of AB make a touch. A crossing at an end of PQ but inside AB still gives
        // -1, which is why a line through a ring corner is reported by both edges.
        return s == 0 || s == 1 ? 1 : -1;
    }
    if (v != 0 || w != 0) return 0;
    // Collinear: the parameters of P and Q along AB.
    const bool vertical = a.x == b.x;
    // The x difference of a vertical AB is 0, so y measures the position there.
    auto param = [&](const _FPOINT& r) {
        return vertical ? (r.y - a.y) / (b.y - a.y) : (r.x - a.x) / (b.x - a.x);
    };
    double s = param(p), t = param(q);
    if (s > t) std::swap(s, t);
    if (sOut) *sOut = s;
    if (tOut) *tOut = t;
    if (s == 0 || t == 1) return 1;
    if (t <= 1 && s >= 0 && s < 1 && t > 0) {
        if (point) *point = at(s);
        return -1;
    }
    return 0;
}
