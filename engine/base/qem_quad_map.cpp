/*
 * Maps points between quadrilaterals through two bilinear parameters, and builds control points
 * where digitised grid lines cross. SetCorners must run before Inverse or MapPoint, since they
 * read the coefficients it stores; FitInscribedRect calls it itself, with the source corners and,
 * on success, again with the rectangle it found. The failure count grows across calls until
 * corners are set again. The grid functions share no state with the map: they sort points by key,
 * pair them into lines and intersect those.
 */
#include "engine/base/qem_quad_map.h"

#include <cmath>
#include <map>
#include <numbers>

#include "engine/base/qem_routines.h"

// --- the bilinear map ---------------------------------------------------------

void QuadBilinearMap::SetCorners(const _FPOINT corners[4])
{
    for (int i = 0; i < 4; ++i) P[i] = corners[i];
    const double x0 = P[0].x, y0 = P[0].y, x1 = P[1].x, y1 = P[1].y;
    const double x2 = P[2].x, y2 = P[2].y, x3 = P[3].x, y3 = P[3].y;
    // The squared terms are cross products of opposite edges. au is 0 when P0-P3 is parallel to
    // P1-P2, av when P0-P1 is parallel to P3-P2; that equation is then linear.
    au = (x3 - x0) * (y2 - y1) - (x2 - x1) * (y3 - y0);
    av = (x1 - x0) * (y2 - y3) - (x2 - x3) * (y1 - y0);
    c1 = x2 - x1 + x0 - x3;
    c2 = (x1 - x0) * (y3 - y0);
    c3 = y2 - y1 + y0 - y3;
    c4 = (x3 - x0) * (y1 - y0);
    c5 = x2 - x3 + x0 - x1;
    c6 = c4;
    c7 = y2 - y3 + y0 - y1;
    c8 = c2;
    failures = 0;
}

bool QuadBilinearMap::Inverse(double x, double y, double& u, double& v)
{
    const double x0 = P[0].x, y0 = P[0].y;
    const double dx = x - x0, dy = y - y0;
    bool ok = true;
    // The point must lie on the line from P0 + u(P3 - P0) to P1 + u(P2 - P1), which gives this
    // quadratic. Corners (0,0), (0,1), (10,2), (1,0) and point (-20,-2.5) give a = 1, b = -1.5, c
    // = 20: the discriminant is -77.75, so u becomes 1000.
    if (!SolveQuadratic(au, dy * c1 - c2 - dx * c3 + c4, (P[1].x - x0) * dy - dx * (P[1].y - y0), u)) {
        u = kNoSolution;
        ++failures;
        ok = false;
    }
    if (!SolveQuadratic(av, dy * c5 - c6 - dx * c7 + c8, (P[3].x - x0) * dy - dx * (P[3].y - y0), v)) {
        v = kNoSolution;
        ++failures;
        ok = false;
    }
    return ok;
}

bool QuadBilinearMap::MapPoint(const _FPOINT& source, const _FPOINT target[4], _FPOINT& out)
{
    double u = 0, v = 0;
    const bool ok = Inverse(source.x, source.y, u, v);
    // Inverse has already counted u and v, so a point where both fail adds three.
    if (!ok) ++failures;
    const _FPOINT& q0 = target[0];
    const _FPOINT& q1 = target[1];
    const _FPOINT& q2 = target[2];
    const _FPOINT& q3 = target[3];
    out.x = v * ((1 - u) * q1.x + u * q2.x) + (1 - v) * ((1 - u) * q0.x + u * q3.x);
    out.y = v * ((1 - u) * q1.y + u * q2.y) + (1 - v) * ((1 - u) * q0.y + u * q3.y);
    out.z = source.z;
    return ok;
}

int QuadBilinearMap::FitInscribedRect(const _FPOINT source[4], _FPOINT target[4])
{
    SetCorners(source);
    int longest = 0;
    double best = -1;
    for (int i = 0; i < 4; ++i) {
        const _FPOINT& a = source[i];
        const _FPOINT& b = source[(i + 1) % 4];
        const double len = std::hypot(a.x - b.x, a.y - b.y);
        if (len > best) {
            best = len;
            longest = i;
        }
    }
    const _FPOINT& a = source[longest];
    const _FPOINT& b = source[(longest + 1) % 4];
    _FPOINT rect[4];
    if (!LargestInscribedRect(source, 4, a.x - b.x, a.y - b.y, rect)) return 0;
    _FPOINT mapped[4];
    // The images wait in a temporary because each call reads the four old target corners and a
    // failure must leave them unchanged. Corners are mapped one by one, so rect[i] need not
    // correspond to source[i].
    for (int i = 0; i < 4; ++i)
        if (!MapPoint(rect[i], target, mapped[i])) return 0;
    if (failures > 0) return 0;
    // This must follow the mapping, which needs the coefficients of the full source.
    SetCorners(rect);
    for (int i = 0; i < 4; ++i) target[i] = mapped[i];
    return 1;
}

bool SolveQuadratic(double a, double b, double c, double& t)
{
    const double d = b * b - 4 * a * c;
    if (d < 0) return false;
    // The root of the larger magnitude first, the other from the product of
    // the roots: no cancellation between b and the square root.
    const double q = b > 0 ? -(b + std::sqrt(d)) / 2 : -(b - std::sqrt(d)) / 2;
    // With a = 0 and b not 0, q is -b and this is the linear root -c / b. With a not 0 and q = 0
    // the quotient is not used.
    const double t2 = c / q;
    if (a != 0 && q != 0) {
        const double t1 = q / a;
        // t(t - 1) is negative strictly between 0 and 1 and grows with distance outside. Roots 1.1
        // and -0.2 give 0.11 and 0.24, so 1.1 is taken.
        const double f1 = t1 * (t1 - 1), f2 = t2 * (t2 - 1);
        t = (f1 < 0 || (f2 >= 0 && f1 < f2)) ? t1 : t2;
    } else if (a != 0) {
        t = 0;
    } else {
        t = t2;
    }
    return true;
}

// --- the inscribed rectangle ----------------------------------------------------

void RotatePoints(_FPOINT* points, int count, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        points[i].x = x * c - y * s;
        points[i].y = x * s + y * c;
    }
}

int LargestInscribedRect(const _FPOINT* ring, int count, double dx, double dy, _FPOINT out[4])
{
    if (!ring || count <= 0) return 0;
    // Opposite directions give the same angle, so the order of an edge's ends does not matter.
    const double angle = dx == 0 ? std::numbers::pi / 2 : dy != 0 ? std::atan(dy / dx) : 0;
    FPointVector turned(ring, ring + count);
    double mx = 0, my = 0;
    for (const _FPOINT& p : turned) {
        mx += p.x;
        my += p.y;
    }
    mx /= count;
    my /= count;
    for (_FPOINT& p : turned) {
        p.x -= mx;
        p.y -= my;
    }
    RotatePoints(turned.data(), count, -angle);
    FRect box(turned[0].x, turned[0].y, turned[0].x, turned[0].y);
    for (const _FPOINT& p : turned) {
        box.x0 = std::min(box.x0, p.x);
        box.y0 = std::min(box.y0, p.y);
        box.x1 = std::max(box.x1, p.x);
        box.y1 = std::max(box.y1, p.y);
    }
    if (!(box.Width() > 0) || !(box.Height() > 0)) return 0;

    // This tenth-size box is the result when no trial passes.
    FRect chosen = box;
    chosen.ScaleAboutCenter(0.1);
    // Sizes fall from 1.0 to 0.1, so the first that passes is the largest tried. The kite (0,0),
    // (-3,5), (0,12), (3,5) passes at k = 6, size 0.4.
    for (int k = 0; k < 10; ++k) {
        FRect trial = box;
        trial.ScaleAboutCenter(1 - 0.1 * k);
        _FPOINT corners[4];
        RectToCorners(trial, corners);
        bool inside = true;
        for (const _FPOINT& c : corners)
            if (PointInPolygon(c, turned) != 1) {
                inside = false;
                break;
            }
        if (inside) {
            chosen = trial;
            break;
        }
    }
    RectToCorners(chosen, out);
    for (int i = 0; i < 4; ++i) out[i].z = 0;
    RotatePoints(out, 4, angle);
    for (int i = 0; i < 4; ++i) {
        out[i].x += mx;
        out[i].y += my;
    }
    return 1;
}

// --- grid control points --------------------------------------------------------

int SegmentCrossPoint(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                      _FPOINT& out)
{
    if (p1.FPointEqual(p2) || p3.FPointEqual(p4)) return 0;
    const double minX = std::min(p1.x, p2.x), maxX = std::max(p1.x, p2.x);
    const double minY = std::min(p1.y, p2.y), maxY = std::max(p1.y, p2.y);
    if ((p3.x < minX && p4.x < minX) || (p3.x > maxX && p4.x > maxX) || (p3.y < minY && p4.y < minY) ||
        (p3.y > maxY && p4.y > maxY))
        return 0;
    if (p1.FPointEqual(p3) || p2.FPointEqual(p3)) return 0;
    const double den = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
    if (den == 0) return 0;
    const double s = ((p4.y - p3.y) * (p4.x - p1.x) - (p4.x - p3.x) * (p4.y - p1.y)) / den;
    // s runs from P1 to P2, but t runs from P4 back to P3. For (0,0)-(10,0) and (5,0)-(5,5), s is
    // 0.5 and t is 1: they meet at P3.
    const double t = ((p2.x - p1.x) * (p4.y - p1.y) - (p2.y - p1.y) * (p4.x - p1.x)) / den;
    if (!(s >= 0 && s <= 1 && t >= 0 && t <= 1)) return 0;
    out = _FPOINT(p1.x + s * (p2.x - p1.x), p1.y + s * (p2.y - p1.y), 0);
    return 1;
}

namespace {

struct GridLine {
    _FPOINT a;  // data positions; z = the normal point's index
    _FPOINT b;
};

// Consecutive pairs of equal key form lines; a point whose successor has
// another key is dropped.
std::vector<GridLine> PairLines(const std::multimap<double, int32_t>& byKey, const _BPOS* pts)
{
    std::vector<GridLine> lines;
    for (auto it = byKey.begin(); it != byKey.end();) {
        auto next = std::next(it);
        if (next != byKey.end() && next->first == it->first) {
            const _BPOS& a = pts[it->second];
            const _BPOS& b = pts[next->second];
            lines.push_back({_FPOINT(a.P.x, a.P.y, it->second), _FPOINT(b.P.x, b.P.y, next->second)});
            it = std::next(next);
        } else {
            it = next;
        }
    }
    return lines;
}

}  // namespace

int CollectGridControlPoints(const _BPOS* normalPoints, int32_t count, std::vector<_BPOS>& points,
                             std::vector<_FPOINT>* lineEnds)
{
    // Clearing comes before the null test, so null input leaves no old results behind.
    points.clear();
    if (lineEnds) lineEnds->clear();
    if (!normalPoints) return 0;
    std::multimap<double, int32_t> knownY, knownX;
    for (int32_t i = 1; i <= count; ++i) {
        const _BPOS& p = normalPoints[i];
        if (p.status != 1) continue;
        if (p.kind == kControlPointGridLineY)
            knownY.emplace(p.R.y, i);
        else if (p.kind == kControlPointGridLineX)
            knownX.emplace(p.R.x, i);
        else
            points.push_back(p);
    }
    const std::vector<GridLine> linesY = PairLines(knownY, normalPoints);
    const std::vector<GridLine> linesX = PairLines(knownX, normalPoints);
    for (const GridLine& ly : linesY)
        for (const GridLine& lx : linesX) {
            _FPOINT cross;
            if (!SegmentCrossPoint(ly.a, ly.b, lx.a, lx.b, cross)) continue;
            _BPOS made;
            made.status = 1;
            made.kind = kControlPointFull;
            made.P = _FPOINT(cross.x, cross.y, 0);
            // Both ends of a line share its key, so either would serve. The line y = 1000 crossing
            // x = 500 yields the reference (500, 1000).
            made.R = _FPOINT(normalPoints[static_cast<int32_t>(lx.a.z)].R.x,
                             normalPoints[static_cast<int32_t>(ly.a.z)].R.y, 0);
            points.push_back(made);
        }
    if (lineEnds) {
        for (const auto* lines : {&linesY, &linesX})
            for (const GridLine& l : *lines) {
                lineEnds->push_back(l.a);
                lineEnds->push_back(l.b);
            }
    }
    return static_cast<int>(points.size());
}
