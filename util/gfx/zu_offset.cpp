/*
 * Shifts polylines sideways in small steps. OffsetPolyline copies the input, chooses the step
 * count and feeds the result of one OffsetPolylineStep into the next, with the same flags each
 * time. A step thins the line, shifts its segments, joins them at their crossings and hands the
 * points to CutLoops. The integer forms convert to doubles, call OffsetPolyline and round its
 * result.
 */
#include "util/gfx/zu_offset.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool Same2D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

double Dist(const _FPOINT& a, const _FPOINT& b) { return std::hypot(b.x - a.x, b.y - a.y); }

double Dot(const _FPOINT& u, const _FPOINT& v) { return u.x * v.x + u.y * v.y; }

struct Seg {
    _FPOINT start;
    _FPOINT end;
};

// Cuts the loops of the line: a segment crossing one of the next ten
// replaces the stretch between them by the crossing; repeated until clean.
void CutLoops(std::vector<_FPOINT>& p)
{
    // Crossings at the very ends of a segment are left out, so a vertex that merely touches
    // another segment is not taken for a loop.
    constexpr double lo = 1e-10, hi = 0.9999999999;
    for (bool changed = true; changed;) {
        changed = false;
        const int q = int(p.size());
        for (int k = 0; k < q - 2 && !changed; ++k) {
            const int jEnd = std::min(q - 3, k + 10);
            for (int j = k + 1; j < jEnd; ++j) {
                _FPOINT x;
                double s, t;
                if (!LineCrossing(p[size_t(k)], p[size_t(k) + 1], p[size_t(j)], p[size_t(j) + 1], x, &s, &t))
                    continue;
                if (!(s > lo && s < hi && t > lo && t < hi)) continue;
                p[size_t(k) + 1] = _FPOINT(x.x, x.y, 0);
                // With k = 0 and j = 2, p0 p1 p2 p3 p4 p5 becomes p0 x p3 p4 p5. Neighbouring
                // segments share an end and are refused by LineCrossing, so j is at least k + 2
                // here; a cut therefore removes at least one point, and the outer loop must end.
                p.erase(p.begin() + k + 2, p.begin() + j + 1);
                changed = true;
                break;
            }
        }
    }
}

}  // namespace

_FPOINT UnitVector(const _FPOINT& a, const _FPOINT& b)
{
    const double l = Dist(a, b);
    if (l == 0) return _FPOINT(0, 0, 0);
    return _FPOINT((b.x - a.x) / l, (b.y - a.y) / l, 0);
}

bool LineCrossing(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4,
                  _FPOINT& crossing, double* s, double* t)
{
    if (Same2D(p2, p3) || Same2D(p1, p4) || Same2D(p2, p4) || Same2D(p1, p3)) return false;
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const double x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    const double den = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
    // den grows with both segment lengths, so this is not a pure angle limit. The negated >=
    // refuses NaN as well.
    if (!(std::fabs(den) >= 1e-10)) return false;
    const double ss = ((y4 - y3) * (x4 - x1) - (x4 - x3) * (y4 - y1)) / den;
    const double tt = ((x2 - x1) * (y4 - y1) - (y2 - y1) * (x4 - x1)) / den;
    crossing = _FPOINT(x1 + ss * (x2 - x1), y1 + ss * (y2 - y1), 0);
    if (s) *s = ss;
    if (t) *t = tt;
    return true;
}

int OffsetPolylineStep(ZuArray<_FPOINT>& pts, double a, double b, ZuArray<_FPOINT>& out, int flags)
{
    if (a == 0 || b == 0 || pts.GetSize() < 2) return 0;
    const double d = std::sqrt(a * a + b * b);
    const bool closed = Same2D(pts[0], pts[pts.GetUpperBound()]);

    // Thinning from the end; the last point always stays.
    const double thr = (flags & kOffsetFineThinning) ? d / 5 : d / 2;
    for (int p = pts.GetSize() - 1; p >= 1; --p) {
        if (p >= pts.GetSize()) continue;
        if (Dist(pts[p - 1], pts[p]) < thr) pts.RemoveAt(p == pts.GetUpperBound() ? p - 1 : p);
    }
    const int n = pts.GetSize();

    // Shifted segments.
    std::vector<Seg> segs;
    bool firstShort = false, lastShort = false;
    // A ring gets its first segment a second time, so that the closing corner has two segments to
    // cross: with 5 points, i = 4 has zero length and is skipped, and i = 5 is the first side
    // again.
    const int last = closed ? n : n - 2;
    for (int i = 0; i <= last; ++i) {
        const _FPOINT& s0 = pts[i % n];
        const _FPOINT& s1 = pts[(i + 1) % n];
        const double len = Dist(s0, s1);
        if (len == 0) continue;
        if (!(flags & kOffsetFineThinning) && len < d) {
            if (segs.empty())
                firstShort = true;
            else if (i >= n - 2)
                lastShort = true;
            else
                continue;
        }
        const _FPOINT u = UnitVector(s0, s1);
        const double sx = a * u.y, sy = -b * u.x;
        Seg sg{_FPOINT(s0.x + sx, s0.y + sy), _FPOINT(s1.x + sx, s1.y + sy)};
        if ((flags & kOffsetExtendEnds) && !closed) {
            const double ex = std::fabs(a) * u.x, ey = std::fabs(b) * u.y;
            if (segs.empty()) {
                sg.start.x -= ex;
                sg.start.y -= ey;
            }
            if (i == n - 2) {
                sg.end.x += ex;
                sg.end.y += ey;
            }
        }
        segs.push_back(sg);
    }

    // Corners.
    std::vector<_FPOINT> o;
    // Limit for sharp corners: with a = b = 2, a crossing may lie up to 4 from the shifted ends
    // before the corner is cut.
    const double lim = std::fabs(a + b);
    bool skip = false;
    for (size_t k = 1; k < segs.size(); ++k) {
        Seg& prev = segs[k - 1];
        Seg& cur = segs[k];
        if (skip)
            skip = false;
        else
            o.push_back(prev.start);
        _FPOINT x;
        if (!LineCrossing(prev.start, prev.end, cur.start, cur.end, x)) continue;
        if (Dist(prev.end, x) > lim || Dist(cur.start, x) > lim) {
            const _FPOINT dir = UnitVector(prev.start, prev.end);
            const _FPOINT toX = UnitVector(prev.end, x);
            // A crossing ahead of prev.end is an outer corner; two points, each lim from its
            // segment's end towards x, replace the far tip.
            if (Dot(toX, dir) > 0) {
                o.push_back(_FPOINT(prev.end.x + lim * toX.x, prev.end.y + lim * toX.y));
                const _FPOINT c2x = UnitVector(cur.start, x);
                cur.start = _FPOINT(cur.start.x + lim * c2x.x, cur.start.y + lim * c2x.y);
            } else if (Dot(UnitVector(prev.start, x), dir) > 0) {
                cur.start = x;
            } else {
                // The crossing lies behind even prev.start, so cur.start is not output, neither in
                // the next round nor after the loop.
                skip = true;
            }
        } else {
            cur.start = x;
        }
    }
    if (!segs.empty() && !skip) o.push_back(segs.back().start);
    if (o.empty()) return 0;
    if (!(lastShort && o.size() > 1)) o.push_back(segs.back().end);
    if (firstShort && o.size() > 2) o.erase(o.begin() + 1);
    if (!(flags & kOffsetKeepRepeats)) o.erase(std::unique(o.begin(), o.end(), Same2D), o.end());
    if (!(flags & kOffsetNoLoopCut)) {
        CutLoops(o);
        // The search in CutLoops does not reach the last two segments. Reversing a ring brings
        // them to the front for a second pass, and the second reversal restores the direction.
        if (closed && !(flags & kOffsetNoReversePass)) {
            std::reverse(o.begin(), o.end());
            CutLoops(o);
            std::reverse(o.begin(), o.end());
        }
    }
    // z from the input points in proportion to the index.
    const size_t q = o.size();
    for (size_t c = 0; c < q; ++c) {
        // Ends map to ends: with q = 3 and n = 5, outputs 0, 1, 2 take z from points 0, 2, 4.
        const int src = q > 1 ? std::min(n - 1, int(double(c) * (n - 1) / double(q - 1))) : 0;
        o[c].z = pts[src].z;
    }
    if (closed) {
        // For a square, o holds the uncorrected first start, three corners, the closing corner and
        // the uncorrected last end. Dropping the last and copying the closing corner over the
        // first leaves a ring with equal ends.
        o.pop_back();
        if (o.size() > 1) o.front() = o.back();
    }
    out.SetSize(int(o.size()));
    std::copy(o.begin(), o.end(), out.begin());
    return out.GetSize();
}

int OffsetPolyline(const _FPOINT* pts, int count, double a, double b, ZuArray<_FPOINT>& out, int flags)
{
    // A step thins its input in place, so it works on a copy.
    ZuArray<_FPOINT> work;
    work.SetSize(std::max(count, 0));
    std::copy(pts, pts + std::max(count, 0), work.begin());
    double total = 0;
    for (int i = 0; i + 1 < count; ++i) total += Dist(pts[i], pts[i + 1]);
    const double meanLen = count > 1 ? total / (count - 1) : 0;
    // No positive step count (a single point, or all points equal): the
    // line comes back unchanged.
    const double steps = meanLen > 0 ? 2 * std::sqrt(a * a + b * b) / meanLen : -1;
    // For a 10 long segment and a = b = 3, steps is 2 * 4.243 / 10 = 0.849, which rounds to 1 and
    // gives n = 2 steps of 1.5. The upper bound keeps the value within int; beyond it n is 0 and
    // the line comes back unshifted.
    const int n = steps >= 0 && steps < 1e9 ? RoundToInt(steps) + 1 : 0;
    for (int k = 0; k < n; ++k) {
        ZuArray<_FPOINT> next;
        // out is written only after the last step, so a failure here leaves it as it was.
        if (OffsetPolylineStep(work, a / n, b / n, next, flags) <= 1) return 0;
        work = std::move(next);
    }
    out = work;
    return out.GetSize();
}

int OffsetPolylineInt(const POINT* pts, int count, double a, double b, PointArray& out, int flags)
{
    // Emptied before pts is read, so pts must not point into out. After a failure out stays empty.
    out.RemoveAll();
    std::vector<_FPOINT> f;
    for (int i = 0; i < count; ++i) f.emplace_back(pts[i].x, pts[i].y, 0);
    ZuArray<_FPOINT> r;
    if (OffsetPolyline(f.data(), count, a, b, r, flags) == 0) return 0;
    out.SetSize(r.GetSize());
    for (int i = 0; i < r.GetSize(); ++i) out[i] = POINT{RoundToInt(r[i].x), RoundToInt(r[i].y)};
    return out.GetSize();
}

int OffsetPolylineLPoint(const _LPOINT* pts, int count, double a, double b, ZuArray<_LPOINT>& out, int flags)
{
    out.RemoveAll();
    std::vector<_FPOINT> f;
    for (int i = 0; i < count; ++i) f.emplace_back(pts[i].x, pts[i].y, pts[i].z);
    ZuArray<_FPOINT> r;
    if (OffsetPolyline(f.data(), count, a, b, r, flags) == 0) return 0;
    out.SetSize(r.GetSize());
    for (int i = 0; i < r.GetSize(); ++i) out[i].SetRounded(r[i]);
    return out.GetSize();
}
