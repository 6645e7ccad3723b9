/*
 * Decides whether strokes, circles and fills meet, answering 1 or 0 for a pair of shapes. Where a
 * stroke or fill is set against a fill, vertices are tried first; SegmentPairs then drops the
 * segment pairs whose boxes are apart and asks SegmentsCross or SegmentsCrossExtended about the
 * rest. Tests with circles measure from the centres, or try the centres alone against a fill.
 * Nothing is kept between calls, and the shapes are only read.
 */
#include "common/sym/symbol_overlap.h"

#include <algorithm>
#include <cmath>

#include "util/gfx/zu_geom.h"

namespace {

const _FPOINT* Pts(const ShapeLine& l) { return ShapeLinePoints(const_cast<ShapeLine&>(l), 0); }
const _FPOINT* Pts(const ShapeCircle& c) { return ShapeCirclePoints(const_cast<ShapeCircle&>(c), 0); }
const _FPOINT* Pts(const ShapePolygon& f) { return ShapePolygonPoints(const_cast<ShapePolygon&>(f), 0); }

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Some pair of a segment of p and one of q, their boxes not disjoint, for
// which meet says 1.
template <class Meet>
int SegmentPairs(const _FPOINT* p, int32_t np, const _FPOINT* q, int32_t nq, Meet meet)
{
    // A list with fewer than two points has no segment and gives 0. No edge is added from the last
    // point to the first, so a fill has to repeat its first vertex to be closed.
    for (int32_t i = 0; i + 1 < np; ++i) {
        const FRect a = SegmentBounds(p[i], p[i + 1]);
        // The boxes are those of the segments as stored. Lengthening happens later, inside meet,
        // so it cannot bring together two segments whose boxes are apart.
        for (int32_t j = 0; j + 1 < nq; ++j)
            if (!RectsDisjoint(a, SegmentBounds(q[j], q[j + 1])) && meet(p[i], p[i + 1], q[j], q[j + 1]))
                return 1;
    }
    return 0;
}

}  // namespace

FRect SegmentBounds(const _FPOINT& p, const _FPOINT& q)
{
    return FRect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
}

FRect CircleCentresBounds(const ShapeCircle& circle, double m)
{
    const _FPOINT* c = Pts(circle);
    if (circle.CenterCount < 1) return FRect();
    // The whole width acts as the radius: width 3 at m 0.5 reaches 1.5 from the centre.
    const double g = m * circle.Width;
    FRect r(c[0].x - g, c[0].y - g, c[0].x + g, c[0].y + g);
    for (int32_t i = 1; i < circle.CenterCount; ++i) {
        r.x0 = std::min(r.x0, c[i].x - g), r.y0 = std::min(r.y0, c[i].y - g);
        r.x1 = std::max(r.x1, c[i].x + g), r.y1 = std::max(r.y1, c[i].y + g);
    }
    return r;
}

bool RectsDisjoint(const FRect& a, const FRect& b)
{
    // Both corners lie beyond the same side of b exactly when the boxes are separated, so one
    // shared bit is enough; boxes that merely touch are not disjoint.
    return (ZuGeom::PointOutCode(_FPOINT(a.x0, a.y0, 0), b) &
            ZuGeom::PointOutCode(_FPOINT(a.x1, a.y1, 0), b)) != 0;
}

int PointOutCodeRounded(const _FPOINT& x, const FRect& box, double grain)
{
    // A zero, negative, infinite or NaN grain falls back to 1.
    const double g = grain > 0 && std::isfinite(grain) ? grain : 1;
    const auto round = [g](double v) { return ZuGeom::RoundToInt(v / g); };
    const int64_t px = round(x.x), py = round(x.y);
    const int64_t x0 = round(box.x0), y0 = round(box.y0);
    const int64_t x1 = round(box.x1), y1 = round(box.y1);
    if (x0 == x1 && px == x0 && py >= y0 && py <= y1) return 0;
    if (y0 == y1 && py == y0 && px >= x0 && px <= x1) return 0;
    // The comparisons are strict, so a point on the border gets 0, and one off a corner gets two
    // bits. At grain 1, x = 2.6 against a box ending at 2 becomes 3 and sets bit 2; 2.4 becomes 2
    // and sets nothing.
    int code = 0;
    if (py > y1) code |= 8;
    if (py < y0) code |= 4;
    if (px > x1) code |= 2;
    if (px < x0) code |= 1;
    return code;
}

bool LineIntersection(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                      _FPOINT& out)
{
    const double d = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
    // d is also 0 when either segment has no length; out is then left as it was.
    if (d == 0 || !std::isfinite(d)) return false;
    // t is the place along p1-p2 and is not limited to 0..1, so callers must check the range. For
    // (0,0)-(10,0) and (5,-3)-(5,3), d is 60 and t is 30 / 60, which gives (5,0).
    const double t = ((p4.y - p3.y) * (p4.x - p1.x) - (p4.x - p3.x) * (p4.y - p1.y)) / d;
    out = _FPOINT((1 - t) * p1.x + t * p2.x, (1 - t) * p1.y + t * p2.y, 0);
    return true;
}

bool NotExcludedPoint(const _FPOINT& p, const _FPOINT* excluded)
{
    return !excluded || std::fabs(p.x - excluded->x) > 0.01 || std::fabs(p.y - excluded->y) > 0.01;
}

int SegmentsCross(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                  const _FPOINT* excluded, double grain)
{
    _FPOINT x;
    if (!LineIntersection(p1, p2, p3, p4, x)) return 0;
    // The exclusion is judged on the crossing before any rounding. x lies on both lines, so
    // finding it in both boxes puts it on both segments, give or take the rounding.
    if (!NotExcludedPoint(x, excluded)) return 0;
    return PointOutCodeRounded(x, SegmentBounds(p1, p2), grain) == 0 &&
                   PointOutCodeRounded(x, SegmentBounds(p3, p4), grain) == 0
               ? 1
               : 0;
}

int SegmentsCrossExtended(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                          const _FPOINT* excluded, double a, double b, double grain)
{
    const auto lengthen = [excluded](const _FPOINT& s, const _FPOINT& e, double by, _FPOINT& s2,
                                     _FPOINT& e2) {
        const double t = std::atan2(e.y - s.y, e.x - s.x);
        const double dx = by * std::cos(t), dy = by * std::sin(t);
        // Each end is judged by itself. One at the excluded point stays put, so lengthening cannot
        // carry the stroke beyond that point.
        s2 = NotExcludedPoint(s, excluded) ? _FPOINT(s.x - dx, s.y - dy, 0) : s;
        e2 = NotExcludedPoint(e, excluded) ? _FPOINT(e.x + dx, e.y + dy, 0) : e;
    };
    _FPOINT q1, q2, q3, q4;
    lengthen(p1, p2, a, q1, q2);
    lengthen(p3, p4, b, q3, q4);
    return SegmentsCross(q1, q2, q3, q4, excluded, grain);
}

double PointSegmentDistance(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, bool clamp, _FPOINT* foot)
{
    _FPOINT f;
    double d = 0;
    // Upright lines go first because the slope below would divide by 0. Two equal ends land here
    // too, and clamp then gives the distance to that point.
    if (a.x == b.x) {
        f = _FPOINT(a.x, p.y, 0);
        d = std::fabs(a.x - p.x);
    } else if (a.y == b.y) {
        f = _FPOINT(p.x, a.y, 0);
        d = std::fabs(a.y - p.y);
    } else {
        const double m = (b.y - a.y) / (b.x - a.x);
        // For p (0,5) and the ends (-1,1) and (1,-1), m is -1 and o is 2.5, so the foot is
        // (-2.5,2.5).
        const double o = -(m * p.x - p.y - m * a.x + a.y) / (m * m + 1);
        f = _FPOINT(p.x + m * o, p.y - o, 0);
        // Always a distance: a squared one near the line would make a close
        // point look farther than it is.
        d = std::hypot(f.x - p.x, f.y - p.y);
    }
    if (clamp) {
        const FRect box = SegmentBounds(a, b);
        if (f.x < box.x0 || f.x > box.x1 || f.y < box.y0 || f.y > box.y1) {
            const double da = std::hypot(a.x - p.x, a.y - p.y), db = std::hypot(b.x - p.x, b.y - p.y);
            if (da < db) {
                d = da, f = _FPOINT(a.x, a.y, 0);
            } else {
                d = db, f = _FPOINT(b.x, b.y, 0);
            }
        }
    }
    if (foot) *foot = f;
    return d;
}

int RayCrossingCount(const _FPOINT& origin, const _FPOINT& direction, const _FPOINT* v, int32_t count)
{
    _FPOINT o = origin;
    const double dx = direction.x, dy = direction.y;
    int n = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const double ex = v[i + 1].x - v[i].x, ey = v[i + 1].y - v[i].y;
        const double ed = Cross(ex, ey, dx, dy);
        if (ed == 0) continue;
        const auto solve = [&](double& h, double& l) {
            // h is the place along the edge, 0 to 1 between its ends; l is the place along the
            // ray, positive ahead of the origin.
            h = Cross(o.x - v[i].x, o.y - v[i].y, dx, dy) / ed;
            l = Cross(v[i].x - o.x, v[i].y - o.y, ex, ey) / -ed;
        };
        double h = 0, l = 0;
        solve(h, l);
        if (l > 0 && (h == 0 || h == 1)) {
            // The moved origin is kept for the edges that follow, so the neighbour sharing this
            // vertex is met on the same side of it. With direction (0,1) the move is 0.1 in x.
            o.x += 0.1 * dy, o.y -= 0.1 * dx;
            solve(h, l);
        }
        if (h > 0 && h < 1 && l > 0) ++n;
    }
    return n;
}

int PointInFill(const _FPOINT& p, const _FPOINT* v, int32_t count)
{
    int n = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const _FPOINT& a = v[i];
        const _FPOINT& b = v[i + 1];
        if ((p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y)) return 0;
        if (a.x == b.x) {
            if (a.x != p.x) continue;
            // The first upright edge on the point's own x settles the answer by ray, and the count
            // so far is dropped.
            return RayCrossingCount(p, _FPOINT(0, 1, 0), v, count) & 1;
        }
        const _FPOINT& l = a.x < b.x ? a : b;
        const _FPOINT& r = a.x < b.x ? b : a;
        // The range is half-open: two edges that meet at a vertex from left and right are counted
        // once there, by the right one.
        if (!(l.x <= p.x && p.x < r.x)) continue;
        if (p.y > l.y && p.y > r.y) continue;
        if ((p.y < l.y && p.y < r.y) || p.y < l.y + (r.y - l.y) * (p.x - l.x) / (r.x - l.x)) ++n;
    }
    return n & 1;
}

int PolylinesOverlap(const ShapeLine& a, const ShapeLine& b, const _FPOINT* excluded, double m, double grain)
{
    return SegmentPairs(
        Pts(a), a.PointCount, Pts(b), b.PointCount, [&](auto& p1, auto& p2, auto& p3, auto& p4) {
            // Width only lengthens the strokes along their own direction; it is not spread
            // sideways.
            return SegmentsCrossExtended(p1, p2, p3, p4, excluded, a.Width * m, b.Width * m, grain) != 0;
        });
}

int PolylineTouchesCircles(const ShapeLine& line, const ShapeCircle& circles, double m)
{
    const FRect box = CircleCentresBounds(circles, m);
    const _FPOINT* p = Pts(line);
    const _FPOINT* c = Pts(circles);
    for (int32_t k = 0; k < circles.CenterCount; ++k)
        for (int32_t i = 0; i + 1 < line.PointCount; ++i) {
            if (RectsDisjoint(SegmentBounds(p[i], p[i + 1]), box)) continue;
            // Strictly less, so a width of 0 does not touch even at distance 0.
            if (PointSegmentDistance(c[k], p[i], p[i + 1], true) < m * circles.Width) return 1;
        }
    return 0;
}

int CirclesTouchPolyline(const ShapeCircle& circles, const ShapeLine& line, double m)
{
    return PolylineTouchesCircles(line, circles, m);
}

int PolylineOverlapsFill(const ShapeLine& line, const ShapePolygon& fill, const _FPOINT* excluded, double m,
                         double grain)
{
    const _FPOINT* p = Pts(line);
    const _FPOINT* f = Pts(fill);
    // A stroke wholly inside the fill crosses no edge, so its points are tried first.
    for (int32_t i = 0; i < line.PointCount; ++i)
        if (PointInFill(p[i], f, fill.VertexCount)) return 1;
    return SegmentPairs(p, line.PointCount, f, fill.VertexCount, [&](auto& p1, auto& p2, auto& p3, auto& p4) {
        return SegmentsCrossExtended(p1, p2, p3, p4, excluded, line.Width * m, 0, grain) != 0;
    });
}

int FillOverlapsPolyline(const ShapePolygon& fill, const ShapeLine& line, const _FPOINT* excluded, double m,
                         double grain)
{
    return PolylineOverlapsFill(line, fill, excluded, m, grain);
}

int CirclesOverlap(const ShapeCircle& a, const ShapeCircle& b, double m)
{
    const _FPOINT* p = Pts(a);
    const _FPOINT* q = Pts(b);
    const double reach = (a.Width + b.Width) * m;
    for (int32_t i = 0; i < a.CenterCount; ++i)
        for (int32_t j = 0; j < b.CenterCount; ++j)
            if (std::hypot(p[i].x - q[j].x, p[i].y - q[j].y) < reach) return 1;
    return 0;
}

int CirclesInFill(const ShapeCircle& circles, const ShapePolygon& fill)
{
    const _FPOINT* c = Pts(circles);
    // Only the centres are tried. A circle centred outside the fill gives 0 however wide it is.
    for (int32_t i = 0; i < circles.CenterCount; ++i)
        if (PointInFill(c[i], Pts(fill), fill.VertexCount)) return 1;
    return 0;
}

int FillContainsCircles(const ShapePolygon& fill, const ShapeCircle& circles)
{
    return CirclesInFill(circles, fill);
}

int FillsOverlap(const ShapePolygon& a, const ShapePolygon& b, const _FPOINT* excluded, double grain)
{
    const _FPOINT* p = Pts(a);
    const _FPOINT* q = Pts(b);
    // Only a's vertices are tried, so the order of the arguments matters: a inside b is found
    // here, while b inside a needs edges that cross.
    for (int32_t i = 0; i < a.VertexCount; ++i)
        if (PointInFill(p[i], q, b.VertexCount)) return 1;
    return SegmentPairs(p, a.VertexCount, q, b.VertexCount, [&](auto& p1, auto& p2, auto& p3, auto& p4) {
        return SegmentsCross(p1, p2, p3, p4, excluded, grain) != 0;
    });
}
