/*
 * Turns circle and ellipse arcs into lists of points. The three-point forms convert their points
 * to angles, pick the counter-clockwise sweep that passes the middle one, sample it, and then turn
 * the list round if the direction asks for it. Sampling always runs from the lower angle to the
 * higher in that path, so the reversal has to come last. Each sampling call replaces the contents
 * of `out`.
 */
#include "engine/geo/arc_points.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/gfx/zu_geom.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// The limits bind only automatic counts; a caller's count of 8 or more is used as given.
constexpr int32_t kMinAutoSteps = 16;
constexpr int32_t kMaxAutoSteps = 1440;

// One step per degree of sweep, within 16..1440; `atLeast` raises the
// per-degree count before the clamp.
int32_t AutoSteps(double sweep, int32_t atLeast)
{
    const double perDegree = std::fabs(sweep) * 360 / kTwoPi + 0.5;
    // Compared before the cast, as a double beyond the int32 range must not be converted.
    int32_t steps = perDegree >= kMaxAutoSteps ? kMaxAutoSteps : static_cast<int32_t>(perDegree);
    steps = std::max(steps, atLeast);
    return std::clamp(steps, kMinAutoSteps, kMaxAutoSteps);
}

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// `from` is below `to` and may be negative.
struct Sweep {
    double from;
    double to;
    bool reverse;
};

// The sweep from direction g (start) to t (end) that passes v (middle),
// running counter-clockwise; reverse when the result must be turned round
// to run from the start.
Sweep ChooseSweep(double g, double t, double v)
{
    // Equal directions mean a full turn, whatever the middle is.
    if (g == t) return {g, g + kTwoPi, false};
    // For g = 1, t = 2 a middle of 1.5 gives 1 to 2. A middle of 4 lies on the other side, so the
    // sweep runs from 2 - 2 pi up to 1, end to start, and is marked for reversal.
    if (g < t) return (g <= v && v <= t) ? Sweep{g, t, false} : Sweep{t - kTwoPi, g, true};
    return (t <= v && v <= g) ? Sweep{t, g, true} : Sweep{g - kTwoPi, t, false};
}

void ApplyDirection(bool needReverse, ZuArray<_FPOINT>& out, int32_t& direction)
{
    // -1 keeps the counter-clockwise order and 1 reverses it. Any other value lets the sweep
    // decide, and the choice is written back for the caller.
    if (direction == -1) return;
    if (direction == 1) {
        out.Reverse();
        return;
    }
    if (needReverse) {
        direction = 1;
        out.Reverse();
    } else {
        direction = -1;
    }
}

}  // namespace

int32_t CircleFrom3Points(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, _FPOINT& centre,
                          double& radius)
{
    const double a = p1.x, b = p1.y, c = p2.x, d = p2.y, e = p3.x, f = p3.y;
    const double g = (c - a) * (f - b);
    // g - h is twice the signed area of the triangle, so points on one line or falling together
    // give nearly 0.
    const double h = (e - a) * (d - b);
    // The negated test also refuses NaN input.
    if (!(std::fabs(g - h) >= 1e-10)) return 0;
    const double l = c * c + d * d - a * a - b * b;
    const double m = e * e + f * f - a * a - b * b;
    // For (0,0), (2,0), (0,2): l = m = 4 and g - h = 4, so the centre is (1,1). Its z is not set.
    centre.x = (l * (f - b) - m * (d - b)) / (g - h) / 2;
    centre.y = (l * (e - a) - m * (c - a)) / (h - g) / 2;
    radius = std::hypot(a - centre.x, b - centre.y);
    return 1;
}

int32_t ArcPoints(const _FPOINT& centre, double radius, int32_t steps, double start, double end,
                  ZuArray<_FPOINT>& out)
{
    out.RemoveAll();
    if (!Finite(centre) || !std::isfinite(radius) || !std::isfinite(start) || !std::isfinite(end)) return 0;
    // Below 8 the magnitude is a minimum for the automatic count: -200 on a quarter circle gives
    // 200 steps, 5 gives 90. INT32_MIN is handled apart because std::abs would overflow.
    if (steps < 8) steps = AutoSteps(end - start, steps == INT32_MIN ? INT32_MAX : std::abs(steps));
    const double step = (end - start) / steps;
    // The 64-bit counter can pass a `steps` of INT32_MAX without overflow.
    for (int64_t i = 0; i <= steps; ++i) {
        const double a = start + i * step;
        const _FPOINT p(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0);
        // Drops a point equal to its predecessor, so the list may be shorter than steps + 1. The
        // closing point of a full circle stays.
        if (i > 0 && FPointEqual2D(p, out[out.GetSize() - 1])) continue;
        out.Add(p);
    }
    return out.GetSize();
}

int32_t ArcThrough3Points(const _FPOINT& start, const _FPOINT& middle, const _FPOINT& end, int32_t steps,
                          ZuArray<_FPOINT>& out, int32_t& direction)
{
    out.RemoveAll();
    _FPOINT centre;
    double radius = 0;
    if (!CircleFrom3Points(start, middle, end, centre, radius)) {
        // No circle exists: the three points are returned as they are and `direction` is left
        // alone.
        out.Add(start);
        out.Add(middle);
        out.Add(end);
        return 3;
    }
    const double g = ZuGeom::AnglePositive(start.x - centre.x, start.y - centre.y);
    const double t = ZuGeom::AnglePositive(end.x - centre.x, end.y - centre.y);
    const double v = ZuGeom::AnglePositive(middle.x - centre.x, middle.y - centre.y);
    const Sweep sweep = ChooseSweep(g, t, v);
    ArcPoints(centre, radius, steps, sweep.from, sweep.to, out);
    ApplyDirection(sweep.reverse, out, direction);
    return out.GetSize();
}

// The angles are ellipse parameters, not directions from the centre. `minor` supplies only a
// length; the tilt comes from `major`.
int32_t EllipseArcPoints(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor, int32_t steps,
                         double start, double end, ZuArray<_FPOINT>& out)
{
    out.RemoveAll();
    if (!Finite(centre) || !Finite(major) || !Finite(minor) || !std::isfinite(start) || !std::isfinite(end))
        return 0;
    const double r1 = std::hypot(major.x - centre.x, major.y - centre.y);
    const double r2 = std::hypot(minor.x - centre.x, minor.y - centre.y);
    const double rho = ZuGeom::AnglePositive(major.x - centre.x, major.y - centre.y);
    if (steps < 8) steps = AutoSteps(end - start, 0);
    const double step = (end - start) / steps;
    const double cr = std::cos(rho);
    const double sr = std::sin(rho);
    for (int64_t i = 0; i <= steps; ++i) {
        const double a = start + i * step;
        const double u = r1 * std::cos(a);
        const double v = r2 * std::sin(a);
        // Rotates by the tilt and takes z from the centre. Equal neighbours are kept, unlike in
        // ArcPoints.
        out.Add(_FPOINT(centre.x + u * cr - v * sr, centre.y + u * sr + v * cr, centre.z));
    }
    return out.GetSize();
}

double EllipseParamAngle(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor,
                         const _FPOINT& point)
{
    const double r1 = std::hypot(major.x - centre.x, major.y - centre.y);
    const double r2 = std::hypot(minor.x - centre.x, minor.y - centre.y);
    const double rho = ZuGeom::AnglePositive(major.x - centre.x, major.y - centre.y);
    const double x = point.x - centre.x;
    const double y = point.y - centre.y;
    const double xr = x * std::cos(rho) + y * std::sin(rho);
    const double yr = -x * std::sin(rho) + y * std::cos(rho);
    // Scaling by the opposite radius undoes the flattening without a division. With radii 2 and 1,
    // the point (1.414, 0.707) gives pi / 4.
    return ZuGeom::AnglePositive(xr * r2, yr * r1);
}

int32_t EllipsePoints(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor,
                      const _FPOINT& startPoint, bool reverse, int32_t steps, ZuArray<_FPOINT>& out)
{
    const double s = EllipseParamAngle(centre, major, minor, startPoint);
    EllipseArcPoints(centre, major, minor, steps, s, s + kTwoPi, out);
    // The first and last points coincide up to rounding, so the reversed list still begins at the
    // start.
    if (reverse) out.Reverse();
    return out.GetSize();
}

int32_t EllipseArcThrough3Points(const _FPOINT& centre, const _FPOINT& major, const _FPOINT& minor,
                                 const _FPOINT& start, const _FPOINT& end, const _FPOINT& middle,
                                 int32_t steps, ZuArray<_FPOINT>& out, int32_t& direction)
{
    const double g = EllipseParamAngle(centre, major, minor, start);
    const double t = EllipseParamAngle(centre, major, minor, end);
    const double v = EllipseParamAngle(centre, major, minor, middle);
    // Parameters grow in the same sense as directions, so the circle's choice of sweep works here
    // too.
    const Sweep sweep = ChooseSweep(g, t, v);
    EllipseArcPoints(centre, major, minor, steps, sweep.from, sweep.to, out);
    ApplyDirection(sweep.reverse, out, direction);
    return out.GetSize();
}
