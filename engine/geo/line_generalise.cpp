/*
 * Thins out polylines in three ways: by splitting at the farthest point, by covering runs of
 * points with strips and joining their centre lines, and by following the line while it stays in a
 * sector of directions seen from the last kept point. The first two work on the whole line and can
 * go back over it; the third makes one forward pass. Each of the three takes points and a count,
 * writes to an array with room for count points, and returns the number written, 0 for null or
 * fewer than two points, or -1 when memory runs out. Decisions rest on x and y alone; z is only
 * carried along.
 */
#include "engine/geo/line_generalise.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "util/gfx/zu_geom.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Exact comparison without height: points above one another count as the same place.
bool Same2D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// Positive when b points to the left of a, with y upwards; the hull's vertex order relies on this
// sign.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// A point on the line and a direction that need not have unit length, since ProjectOntoLine
// divides by its square.
struct Line {
    _FPOINT on;
    double dx = 0;
    double dy = 0;
};

// First and last index into the points left after duplicates are removed, both inclusive. One
// group's end is the next one's start.
struct Group {
    int32_t start = 0;
    int32_t end = 0;
    Line line;
};

// Minimum width of the hull over its edges (k-1 -> k, cyclic), starting
// from `limit`; the centre line of the narrowest strip goes to `centre`.
double HullMinWidth(const std::vector<_FPOINT>& hull, double limit, Line& centre)
{
    // Expects the counter-clockwise order that StripHullAdd keeps, so the other vertices lie to
    // the left of every edge and their cross products are not negative.
    const size_t m = hull.size();
    double best = limit;
    for (size_t k = 0; k < m; ++k) {
        const _FPOINT& a = hull[k == 0 ? m - 1 : k - 1];
        const _FPOINT& b = hull[k];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double len = std::hypot(ex, ey);
        if (len == 0) continue;
        double far = 0;
        size_t farIndex = m;
        for (size_t j = 0; j < m; ++j) {
            if (j == k || j == (k == 0 ? m - 1 : k - 1)) continue;
            const double c = Cross(ex, ey, hull[j].x - a.x, hull[j].y - a.y);
            if (farIndex == m || c >= far) {
                far = c;
                farIndex = j;
            }
        }
        // No vertex apart from the edge's own ends, as in a hull of two points: there is no width
        // to measure.
        if (farIndex == m) continue;
        // The cross product is the edge length times the distance from the edge. For the edge
        // (0,0) to (4,0) and the vertex (1,2) it is 8, and 8 / 4 gives the width 2.
        const double width = far / len;
        if (width < best) {
            best = width;
            const _FPOINT& f = hull[farIndex];
            // The midpoint of the far vertex and an end of the edge lies halfway across the strip.
            // Its zero height does no harm, because projection keeps the height of the projected
            // point.
            centre.on = _FPOINT((f.x + b.x) / 2, (f.y + b.y) / 2, 0);
            centre.dx = ex;
            centre.dy = ey;
        }
    }
    // When no strip is narrower than the limit, the limit comes back and centre is left untouched.
    return best;
}

_FPOINT Midpoint(const _FPOINT& a, const _FPOINT& b)
{
    return _FPOINT((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}

bool InSector(double h, double low, double high, bool plain)
{
    // A sector that wraps past 0 has low above high, and only angles strictly between high and low
    // are outside. With low 6.0 and high 0.5, both 6.2 and 0.3 are inside and 3.0 is not.
    return plain ? !(h < low || h > high) : !(high < h && h < low);
}

bool StrictlyInside(double a, double low, double high, bool plain)
{
    return plain ? (low < a && a < high) : (a < high || a > low);
}

}  // namespace

int32_t DirectionSector(double dx, double dy, double tolerance, double& low, double& high)
{
    const double d = ZuGeom::Angle2Pi(dx, dy);
    // Too small for a usable sector: both bounds take the direction itself, and the result 0 lets
    // SimplifyBySector copy its input whole.
    if (tolerance < 1e-13) {
        low = high = d;
        return 0;
    }
    const double s = dx * dx + dy * dy - tolerance * tolerance;
    // The target is within the tolerance of the origin, so every direction comes close enough and
    // the sector is the full circle.
    if (s <= 0) {
        low = 0;
        high = kTwoPi;
        return -1;
    }
    // Half the angle under which a circle of radius tolerance around the target is seen. At
    // distance 2 with tolerance 1, s is 3 and e is pi/6; around direction 0 the sector then runs
    // from 11pi/6 through 0 to pi/6.
    const double e = ZuGeom::Angle2Pi(std::sqrt(s), tolerance);
    low = d - e;
    if (low < 0) low += kTwoPi;
    high = d + e;
    if (high > kTwoPi) high -= kTwoPi;
    return 1;
}

_FPOINT ProjectOntoLine(const _FPOINT& p, const _FPOINT& on, double dirX, double dirY)
{
    const double dd = dirX * dirX + dirY * dirY;
    // A line without direction would divide by zero, so the point is returned as it is.
    if (dd == 0) return p;
    const double t = ((p.x - on.x) * dirX + (p.y - on.y) * dirY) / dd;
    return _FPOINT(on.x + t * dirX, on.y + t * dirY, p.z);
}

int32_t StripOrientation(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p)
{
    const double c = Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

bool StripHullAdd(std::vector<_FPOINT>& hull, const _FPOINT& p)
{
    // The result tells the caller whether the hull gained a corner and its width must be measured
    // again. False means a hull that is still a point or segment, or one that already covers p.
    if (hull.size() < 2) {
        hull.push_back(p);
        return false;
    }
    if (hull.size() == 2) {
        const _FPOINT h0 = hull[0];
        const _FPOINT h1 = hull[1];
        const int32_t o = StripOrientation(h0, h1, p);
        if (o > 0) {
            hull = {h0, h1, p};
            return true;
        }
        if (o < 0) {
            // A point to the right of h0 to h1 goes between them, which keeps the triangle
            // counter-clockwise.
            hull = {h0, p, h1};
            return true;
        }
        // All three are on one line, so one axis is enough to order them; y is used when x does
        // not tell h0 and h1 apart. With h0 at 0 and h1 at 4, a point at 6 replaces h1, one at -1
        // (e = -5, longer than d) replaces h0, and one at 3 changes nothing.
        const bool alongY = h0.x == h1.x;
        const double d = alongY ? h1.y - h0.y : h1.x - h0.x;
        const double e = alongY ? p.y - h1.y : p.x - h1.x;
        if (d * e > 0)
            hull[1] = p;
        else if (std::fabs(e) > std::fabs(d))
            hull[0] = p;
        return false;
    }

    const size_t m = hull.size();
    std::vector<char> sees(m);
    bool any = false;
    for (size_t k = 0; k < m; ++k) {
        // An edge sees p when p is strictly on its outer side; a point exactly on the edge's line
        // does not count.
        sees[k] = StripOrientation(hull[k], hull[(k + 1) % m], p) < 0;
        any = any || sees[k];
    }
    if (!any) return false;
    // The visible edges form one chain a..b (edge k runs from vertex k to
    // k + 1); its inner vertices a + 1..b give way to p.
    size_t a = 0;
    while (a < m && !(sees[a] && !sees[(a + m - 1) % m])) ++a;
    // Every edge seeing p only happens to a hull that rounding has turned
    // inside out; leave it as it is.
    if (a == m) return false;
    size_t b = a;
    size_t chain = 1;
    while (chain < m && sees[(b + 1) % m]) {
        b = (b + 1) % m;
        ++chain;
    }
    std::vector<char> drop(m, 0);
    // Indices wrap around, so the inner vertices are counted, not compared with b. With five
    // vertices and edges 4, 0 and 1 seeing p, vertices 0 and 1 are dropped and p ends up between 4
    // and 2.
    for (size_t i = (a + 1) % m, n = 0; n < chain - 1; i = (i + 1) % m, ++n) drop[i] = 1;
    std::vector<_FPOINT> next;
    next.reserve(m + 1);
    size_t pAt = 0;
    for (size_t i = 0; i < m; ++i) {
        if (drop[i]) continue;
        next.push_back(hull[i]);
        // Vertex a itself is never dropped, as the edge before it does not see p, so p is inserted
        // exactly once.
        if (i == a) {
            next.push_back(p);
            pAt = next.size() - 1;
        }
    }
    // Vertices left collinear with p on either side go as well.
    while (next.size() > 3) {
        const size_t n = next.size();
        const size_t before = (pAt + n - 1) % n;
        const size_t before2 = (pAt + n - 2) % n;
        if (StripOrientation(next[before2], next[before], p) != 0) break;
        next.erase(next.begin() + static_cast<std::ptrdiff_t>(before));
        // Erasing a vertex stored ahead of p moves p down by one. When p is first, its predecessor
        // is the last element and nothing shifts.
        if (before < pAt) --pAt;
    }
    while (next.size() > 3) {
        const size_t n = next.size();
        const size_t after = (pAt + 1) % n;
        const size_t after2 = (pAt + 2) % n;
        if (StripOrientation(p, next[after], next[after2]) != 0) break;
        next.erase(next.begin() + static_cast<std::ptrdiff_t>(after));
        if (after < pAt) --pAt;
    }
    hull.swap(next);
    return true;
}

double SquaredDistance2D(const _FPOINT& a, const _FPOINT& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return dx * dx + dy * dy;
}

double SquaredDistanceToSegment(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b)
{
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    const double ll = ex * ex + ey * ey;
    if (ll == 0) return SquaredDistance2D(p, a);
    // Position of the foot of the perpendicular, 0 at a and 1 at b. Outside that range the nearer
    // end decides, so a line that doubles back is not measured against the endless line.
    const double t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / ll;
    if (t <= 0) return SquaredDistance2D(p, a);
    if (t >= 1) return SquaredDistance2D(p, b);
    const double c = Cross(ex, ey, p.x - a.x, p.y - a.y);
    // Squared distance without a root: for (0,0) to (4,0) and the point (1,3), c is 12 and 144 /
    // 16 gives 9.
    return c * c / ll;
}

void DouglasPeuckerStep(const _FPOINT* points, int32_t k, double squaredTolerance, std::vector<_FPOINT>& out)
{
    if (!points || k < 2) return;
    // The recursion, unrolled: a split point is kept, and both halves are
    // examined in turn; kept points leave in index order.
    std::vector<char> keep(static_cast<size_t>(k), 0);
    keep.front() = keep.back() = 1;
    // Ranges wait in a list of their own, so a long line cannot exhaust the call stack.
    std::vector<std::pair<int32_t, int32_t>> pending{{0, k - 1}};
    while (!pending.empty()) {
        const auto [first, last] = pending.back();
        pending.pop_back();
        // Below any squared distance, so the first inner point is taken even at distance 0, and at
        // stays -1 for a range without inner points. Of equally distant points the first wins.
        double best = -1;
        int32_t at = -1;
        for (int32_t i = first + 1; i < last; ++i) {
            const double d = SquaredDistanceToSegment(points[i], points[first], points[last]);
            if (d > best) {
                best = d;
                at = i;
            }
        }
        // A point exactly at the tolerance is not kept.
        if (at < 0 || !(best > squaredTolerance)) continue;
        keep[static_cast<size_t>(at)] = 1;
        pending.push_back({at, last});
        pending.push_back({first, at});
    }
    for (int32_t i = 0; i < k; ++i) {
        if (keep[static_cast<size_t>(i)]) out.push_back(points[i]);
    }
}

int32_t DouglasPeucker(const _FPOINT* points, int32_t count, double tolerance, _FPOINT* out)
{
    if (!points || !out || count < 2) return 0;
    // Collected apart from out, so out may be the input array, and it is untouched when memory
    // runs out.
    std::vector<_FPOINT> result;
    try {
        DouglasPeuckerStep(points, count, tolerance * tolerance, result);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::copy(result.begin(), result.end(), out);
    return static_cast<int32_t>(result.size());
}

int32_t GeneraliseByStrip(const _FPOINT* points, int32_t count, double tolerance, _FPOINT* out)
{
    if (!points || !out || count < 2) return 0;
    try {
        std::vector<_FPOINT> pts;
        pts.reserve(static_cast<size_t>(count));
        pts.push_back(points[0]);
        for (int32_t i = 1; i < count; ++i) {
            // Repeated positions would give a group a first segment without direction.
            if (!Same2D(points[i], pts.back())) pts.push_back(points[i]);
        }
        const int32_t n = static_cast<int32_t>(pts.size());
        if (n < 2) return 0;
        // Full strip width: the tolerance on either side of the centre line.
        const double w = 2 * tolerance;

        std::vector<Group> groups;
        std::vector<_FPOINT> hull;
        int32_t s = 0;
        while (s < n - 1) {
            Group g;
            g.start = s;
            g.end = s + 1;
            g.line = {pts[s], pts[s + 1].x - pts[s].x, pts[s + 1].y - pts[s].y};
            hull = {pts[s], pts[s + 1]};
            // Two points always fit, so a group's end lies at least one past its start and the
            // outer loop moves on.
            for (int32_t i = s + 2; i < n; ++i) {
                if (StripHullAdd(hull, pts[i])) {
                    Line centre;
                    // A false result from StripHullAdd skips this, as the width has not changed.
                    // The limit is above w so that a hull too wide for it still returns more than
                    // w and ends the group: with w = 1, widths of 1.5 and 5 come back as 1.5 and
                    // 2.
                    if (HullMinWidth(hull, w + 1, centre) > w) break;
                    g.line = centre;
                }
                g.end = i;
            }
            groups.push_back(g);
            // The next group starts at the last point that fitted, and the point that broke the
            // strip becomes its second one.
            s = g.end;
        }

        auto project = [&](int32_t i, const Line& l) {
            return ProjectOntoLine(pts[static_cast<size_t>(i)], l.on, l.dx, l.dy);
        };
        std::vector<_FPOINT> verts;
        verts.push_back(project(groups.front().start, groups.front().line));
        for (size_t k = 0; k + 1 < groups.size(); ++k) {
            // The shared point is projected onto both centre lines and the two results are
            // averaged, which joins the strips without a gap. Both projections have that point's
            // height, so it is kept.
            const _FPOINT v = Midpoint(project(groups[k].end, groups[k].line),
                                       project(groups[k + 1].start, groups[k + 1].line));
            if (!Same2D(v, verts.back())) verts.push_back(v);
        }
        const _FPOINT last = project(groups.back().end, groups.back().line);
        if (!Same2D(last, verts.back())) verts.push_back(last);
        if (verts.size() < 2) return 0;

        // A vertex back on the one two places before collapses the spike.
        std::vector<_FPOINT> result;
        result.reserve(verts.size());
        for (const _FPOINT& v : verts) {
            // For A, B, A the second A removes B and is not added again, leaving a single A. A
            // line that folds up entirely in this way ends below two points and returns 0.
            if (result.size() >= 2 && Same2D(v, result[result.size() - 2])) {
                result.pop_back();
                continue;
            }
            result.push_back(v);
        }
        if (result.size() < 2) return 0;
        std::copy(result.begin(), result.end(), out);
        return static_cast<int32_t>(result.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int32_t SimplifyBySector(const _FPOINT* points, int32_t count, double tolerance, _FPOINT* out)
{
    if (!points || !out || count < 2) return 0;
    double low = 0;
    double high = 0;
    if (DirectionSector(points[1].x - points[0].x, points[1].y - points[0].y, tolerance, low, high) == 0) {
        if (out != points) std::copy(points, points + count, out);
        return count;
    }
    std::vector<_FPOINT> in;
    try {
        // Works from a copy, because out may be the same array and is written while later points
        // are still being read.
        in.assign(points, points + count);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int32_t m = 0;
    out[m++] = in[0];
    _FPOINT anchor = in[0];
    double maxd = std::sqrt(SquaredDistance2D(in[1], anchor));
    for (int32_t i = 2; i < count; ++i) {
        const _FPOINT& c = in[static_cast<size_t>(i)];
        const _FPOINT& p = in[static_cast<size_t>(i - 1)];
        const double g = std::sqrt(SquaredDistance2D(c, anchor));
        // The line has turned back: the new point is nearer to the anchor than the farthest one so
        // far by more than the tolerance. With maxd 10 and tolerance 1, a distance of 8 breaks and
        // 9.5 does not.
        bool brk = maxd > g + tolerance;
        if (!brk) {
            maxd = std::max(maxd, g);
            const double h = ZuGeom::Angle2Pi(c.x - anchor.x, c.y - anchor.y);
            const bool plain = high > low;
            if (!InSector(h, low, high, plain)) {
                brk = true;
            } else {
                double nl = 0;
                double nh = 0;
                // A point within the tolerance of the anchor fits any direction and leaves the
                // sector alone.
                if (DirectionSector(c.x - anchor.x, c.y - anchor.y, tolerance, nl, nh) != -1) {
                    if (StrictlyInside(nl, low, high, plain)) low = nl;
                    if (StrictlyInside(nh, low, high, plain)) high = nh;
                }
            }
        }
        if (brk) {
            // The point before the break is kept, not the one that caused it. It becomes the new
            // anchor, and sector and maxd start again from it towards c.
            out[m++] = p;
            anchor = p;
            DirectionSector(c.x - anchor.x, c.y - anchor.y, tolerance, low, high);
            maxd = std::sqrt(SquaredDistance2D(c, anchor));
        }
    }
    out[m++] = in[static_cast<size_t>(count - 1)];
    for (int32_t j = 0; j < m; ++j) {
        // Heights come from the input at the proportional index: with 9 points in and 3 out, j =
        // 0, 1, 2 read inputs 0, 4 and 8. First and last point are both written, so m is at least
        // 2 and the divisor is not zero.
        const int32_t src = std::min(RoundToInt(static_cast<double>(j) * (count - 1) / (m - 1)), count - 1);
        out[j].z = in[static_cast<size_t>(std::max(src, 0))].z;
    }
    return m;
}
