// Planar primitives: safe math, rounding, tolerance tests, out codes,
// segments and angles.

#include "util/gfx/zu_geom.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ZuGeom {

// Stateless plane helpers for points, segments, rectangles and angles. The math wrappers send
// their result through SafeResult, as do Atan2 and CosAngle, so NaN and infinity do not spread
// from them to callers. The rejection tests for segments and rectangles build two side masks and
// AND them, where a shared bit means that both points lie beyond the same side. Segment functions
// work in x and y with a parameter that is 0 at the first point and 1 at the second; z is carried
// along or set to 0.
double SafeResult(double v) { return std::isfinite(v) ? v : 0.0; }
double Sqrt(double v) { return SafeResult(std::sqrt(v)); }
double Atan(double v) { return SafeResult(std::atan(v)); }
double Acos(double v) { return SafeResult(std::acos(v)); }
// Overflow counts as failure too: Pow(10, 400) gives 0, which a caller cannot tell from a true
// zero.
double Pow(double a, double b) { return SafeResult(std::pow(a, b)); }
double Fmod(double a, double b) { return SafeResult(std::fmod(a, b)); }

int64_t RoundToInt(double x)
{
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    // The cast is undefined outside the 64-bit range, so the test must come first. Its negated
    // form also catches NaN, for which both comparisons are false.
    if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(r);
}

_FPOINT ToPoint3(const _LPOINT& p) { return _FPOINT(p.x, p.y, p.z); }

bool NearlyEqual(double a, double b) { return std::fabs(a - b) < 1e-10; }
bool WithinTolStrict(double a, double b, double t) { return std::fabs(a - b) < t; }
bool WithinTol(double a, double b, double t) { return std::fabs(a - b) <= t; }

// A point on the border gets 0. Against a rectangle from 0 to 10 on both axes, (-1, 12) gives 1 |
// 8 = 9.
int OutCode(double x, double y, const FRect& r)
{
    int c = 0;
    if (x < r.x0) c |= 1;
    if (x > r.x1) c |= 2;
    if (y < r.y0) c |= 4;
    if (y > r.y1) c |= 8;
    return c;
}

int PointOutCode(const _FPOINT& p, const FRect& r) { return OutCode(p.x, p.y, r); }
int OutCodeLD(int32_t x, int32_t y, const FRect& r) { return OutCode(x, y, r); }

// Takes top as the smaller y, and counts points on right and bottom as inside.
int OutCodeLL(int32_t x, int32_t y, const RECT& r)
{
    int c = 0;
    if (x < r.left) c |= 1;
    if (x > r.right) c |= 2;
    if (y < r.top) c |= 4;
    if (y > r.bottom) c |= 8;
    return c;
}

// Nonzero proves the segment misses r, but 0 does not prove that it meets r. With r from 0 to 10,
// (-5,8)-(5,18) has codes 1 and 8, whose AND is 0, yet it passes the corner.
int SegmentOutside(const _FPOINT& p, const _FPOINT& q, const FRect& r)
{
    return PointOutCode(p, r) & PointOutCode(q, r);
}

// Needs r ordered (x0 <= x1, y0 <= y1). Then two opposite corners are enough, and 0 means that the
// rectangles overlap or touch.
int RectOutside(const FRect& r, const FRect& s) { return OutCode(r.x0, r.y0, s) & OutCode(r.x1, r.y1, s); }

int RectOutsideExpanded(const FRect& r, const FRect& s, double margin)
{
    FRect g;
    g.SetBounds(s.x0 - margin, s.y0 - margin, s.x1 + margin, s.y1 + margin);
    return RectOutside(r, g);
}

// Measures from the centre of r. The result holds the absolute x and y distances to the nearest
// point, not the point itself, which goes to the optional nearest with z interpolated.
_FPOINT NearestOnSegment(const _FPOINT& a, const _FPOINT& b, const FRect& r, _FPOINT* nearest)
{
    const double cx = (r.x0 + r.x1) / 2;
    const double cy = (r.y0 + r.y1) / 2;
    _FPOINT n;
    if (a.x == b.x && a.y == b.y) {
        n = a;
    } else {
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        double t = ((cx - a.x) * ex + (cy - a.y) * ey) / (ex * ex + ey * ey);
        t = std::clamp(t, 0.0, 1.0);
        n = _FPOINT(a.x + t * ex, a.y + t * ey, (1 - t) * a.z + t * b.z);
    }
    if (nearest) *nearest = n;
    return _FPOINT(std::fabs(n.x - cx), std::fabs(n.y - cy), 0);
}

// The foot is not clamped to the segment: for a=(0,0), b=(2,0), p=(5,3), e is 2.5 and the foot is
// (5,0). When a and b coincide in x and y there is no direction, so b is returned.
_FPOINT& ProjectOnLine(_FPOINT& out, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p)
{
    if (a.x == b.x && a.y == b.y) {
        out = b;
        return out;
    }
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    const double e = (ex * (p.x - a.x) + ey * (p.y - a.y)) / (ex * ex + ey * ey);
    out = _FPOINT(a.x + e * ex, a.y + e * ey, b.z);
    return out;
}

// Moves p parallel to the line so that its foot lands on q. With the line along y=0, p=(3,2) and
// q=(7,0), the foot is (3,0) and out is (7,2).
_FPOINT& ShiftByFoot(_FPOINT& out, const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, const _FPOINT& q)
{
    _FPOINT f;
    ProjectOnLine(f, a, b, p);
    out = _FPOINT(p.x + (q.x - f.x), p.y + (q.y - f.y), 0);
    return out;
}

// meet may be null, and is written only when the result is nonzero.
int SegmentIntersection(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                        _FPOINT* meet)
{
    auto eq = [](const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; };
    auto put = [meet](double x, double y) {
        if (meet) *meet = _FPOINT(x, y, 0);
    };
    if (eq(p1, p2) || eq(p3, p4)) return 0;
    const double minX = std::min(p1.x, p2.x), maxX = std::max(p1.x, p2.x);
    const double minY = std::min(p1.y, p2.y), maxY = std::max(p1.y, p2.y);
    if ((p3.x < minX && p4.x < minX) || (p3.x > maxX && p4.x > maxX) || (p3.y < minY && p4.y < minY) ||
        (p3.y > maxY && p4.y > maxY))
        return 0;
    if (eq(p1, p3)) {
        if (eq(p2, p4)) {
            put((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
            return -1;
        }
        return 0;
    }
    if (eq(p2, p3)) {
        if (eq(p1, p4)) {
            put((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
            return -1;
        }
        return 0;
    }
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const double x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    // Solves p1 + A*(p2-p1) = p4 + B*(p3-p4), so B runs from p4 to p3. For (0,0)-(4,4) and
    // (0,4)-(4,0), den is -32 and a and b are -16: A = B = 0.5, meeting at (2,2).
    const double den = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
    const double a = (y4 - y3) * (x4 - x1) - (x4 - x3) * (y4 - y1);
    const double b = -(y2 - y1) * (x4 - x1) + (x2 - x1) * (y4 - y1);
    if (den != 0) {
        const double A = a / den;
        const double B = b / den;
        if (A < 0 || A > 1 || B < 0 || B > 1) return 0;
        if (A == 0) {
            put(x1, y1);
            return 1;
        }
        if (A == 1) {
            put(x2, y2);
            return 1;
        }
        put(x1 + A * (x2 - x1), y1 + A * (y2 - y1));
        return (B == 0 || B == 1) ? 1 : -1;
    }
    // The segments are parallel here; a nonzero a or b means they lie on different lines.
    if (a != 0 || b != 0) return 0;
    double t3, t4;
    // Places p3 and p4 as parameters along p1-p2, using y when the line is vertical so that the
    // divisor is not zero.
    if (x2 != x1) {
        t3 = (x3 - x1) / (x2 - x1);
        t4 = (x4 - x1) / (x2 - x1);
    } else {
        t3 = (y3 - y1) / (y2 - y1);
        t4 = (y4 - y1) / (y2 - y1);
    }
    const double C = std::min(t3, t4);
    const double D = std::max(t3, t4);
    if (C == 1) {
        put(x2, y2);
        return 1;
    }
    if (D == 0) {
        put(x1, y1);
        return 1;
    }
    if (D > 1 || C < 0) return 0;
    if (C < 1 && D > 0) {
        put(x1 + C * (x2 - x1), y1 + C * (y2 - y1));
        return -1;
    }
    return 0;
}

// Compares the directions p2 to p1 and p4 to p3. A zero-length vector gives 0, the same answer as
// a right angle.
double CosAngle(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4)
{
    const double ux = p1.x - p2.x, uy = p1.y - p2.y;
    const double vx = p3.x - p4.x, vy = p3.y - p4.y;
    const double lu = std::sqrt(ux * ux + uy * uy);
    const double lv = std::sqrt(vx * vx + vy * vy);
    if (!(lu > 0) || !(lv > 0)) return 0;
    return SafeResult((ux * vx + uy * vy) / (lu * lv));
}

namespace {

// Returns true only for bounds with positive width and height. For a single point or an
// axis-parallel line the result is false, but out still holds the bounds.
template <typename It>
bool BoundsOf(It first, It last, FRect& out)
{
    out = FRect();
    if (first == last) return false;
    out.SetBounds(first->x, first->y, first->x, first->y);
    for (++first; first != last; ++first) {
        if (first->x < out.x0)
            out.x0 = first->x;
        else if (first->x > out.x1)
            out.x1 = first->x;
        if (first->y < out.y0)
            out.y0 = first->y;
        else if (first->y > out.y1)
            out.y1 = first->y;
    }
    return out.x0 < out.x1 && out.y0 < out.y1;
}

}  // namespace

bool PointsBounds(const FPointArray& pts, FRect& out) { return BoundsOf(pts.begin(), pts.end(), out); }
bool PointsBounds(const FPointVector& pts, FRect& out) { return BoundsOf(pts.begin(), pts.end(), out); }

// Takes dx before dy, the reverse of std::atan2. A zero vector gives pi/2.
double Atan2(double dx, double dy)
{
    if (dx == 0) return dy >= 0 ? M_PI / 2 : -M_PI / 2;
    return SafeResult(std::atan2(dy, dx));
}

// Adding pi for negative dx restores the half-plane that the quotient loses: (-1,-1) gives pi/4 +
// pi = 5*pi/4. A zero vector gives 3*pi/2, unlike AnglePositive.
double Angle2Pi(double dx, double dy)
{
    if (dx == 0) return dy > 0 ? M_PI / 2 : 3 * M_PI / 2;
    const double a = Atan(dy / dx);
    if (dx > 0) return dy >= 0 ? a : a + 2 * M_PI;
    return a + M_PI;
}

double AnglePositive(double dx, double dy)
{
    const double a = Atan2(dx, dy);
    return a < 0 ? a + 2 * M_PI : a;
}

// Opposite directions fold to one angle: (-1,-1) has -3*pi/4, which becomes pi/4, as for (1,1).
// Vertical directions keep their sign.
double LineAngleHalfPi(double dx, double dy)
{
    double a = Atan2(dx, dy);
    if (a > M_PI / 2) a -= M_PI;
    if (a < -M_PI / 2) a += M_PI;
    return a;
}

double LineAnglePi(double dx, double dy) { return Atan2(dx, dy); }

// Works in degrees and takes the shorter way round: a difference of 340 or -340 gives 20.
double AngleDistance(double a, double b)
{
    const double d = FMod(a, 360) - FMod(b, 360);
    if (d > 0) return std::min(d, std::fabs(d - 360));
    return std::min(std::fabs(d), std::fabs(d + 360));
}

}  // namespace ZuGeom
