// Clipping of rings to rectangles, edge by edge (four passes), and the
// splitting of a clipped ring into its separate rings.

#include <algorithm>
#include <cmath>

#include "util/gfx/zu_geom.h"

namespace {

// Clips a ring against one rectangle side after another, then can split the result into separate
// rings. ClipRing runs the four passes and returns a single closed ring, in which separate visible
// parts stay linked by runs along the border. ClipPolygonToRings takes that ring, cuts it at the
// border runs, cancels the runs that are covered twice and uses the rest to close the pieces. The
// splitting relies on ClipPass storing the side's coordinate unchanged in floating-point
// crossings, which lets so small a tolerance recognise border edges.
constexpr double kSplitTol = 1e-13;

// Point traits: how a crossing is stored (doubles as they are, integers
// rounded half away from zero).
_FPOINT MakeCrossing(double x, double y, const _FPOINT*) { return _FPOINT(x, y, 0); }
_LPOINT MakeCrossing(double x, double y, const _LPOINT*) { return _LPOINT(RoundToInt(x), RoundToInt(y), 0); }

template <typename P>
bool Same2D(const P& a, const P& b)
{
    return a.x == b.x && a.y == b.y;
}

// Removes only neighbouring repeats, comparing x and y, so the closing point of a ring survives.
template <typename P>
void DropRepeats(std::vector<P>& v)
{
    v.erase(std::unique(v.begin(), v.end(), Same2D<P>), v.end());
}

// Sides in pass order: x >= min x, y >= min y, x <= max x, y <= max y.
template <typename P>
std::vector<P> ClipPass(const std::vector<P>& in, int side, const FRect& r)
{
    // Even sides are vertical lines tested on x, odd ones horizontal lines tested on y.
    const bool alongX = side == 0 || side == 2;
    const double bound = side == 0 ? r.x0 : side == 1 ? r.y0 : side == 2 ? r.x1 : r.y1;
    auto across = [&](const P& p) { return alongX ? double(p.x) : double(p.y); };
    auto inside = [&](const P& p) { return side < 2 ? across(p) >= bound : across(p) <= bound; };
    // The crossing on the side's line, interpolated from `from` towards `to`.
    auto crossing = [&](const P& from, const P& to) {
        // Called only with from inside and to strictly outside, so the divisor is not zero. With
        // bound 0 on x, (4,0) to (-4,8) gives t = 0.5 and the crossing (0,4).
        const double t = (across(from) - bound) / (across(from) - across(to));
        if (alongX)
            return MakeCrossing(bound, (1 - t) * double(from.y) + t * double(to.y),
                                static_cast<const P*>(nullptr));
        return MakeCrossing((1 - t) * double(from.x) + t * double(to.x), bound,
                            static_cast<const P*>(nullptr));
    };
    std::vector<P> out;
    out.reserve(in.size() + 4);
    bool prevInside = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const bool cur = inside(in[i]);
        // The first point has no edge before it. There is no wrap-around edge either, so the ring
        // must repeat its first point at the end for the closing edge to be clipped.
        if (i == 0) {
            if (cur) out.push_back(in[i]);
        } else if (prevInside && cur) {
            out.push_back(in[i]);
        } else if (prevInside) {
            out.push_back(crossing(in[i - 1], in[i]));
        } else if (cur) {
            // Passing the inside point first, as in the leaving case, makes an edge walked in both
            // directions yield the identical crossing.
            out.push_back(crossing(in[i], in[i - 1]));
            out.push_back(in[i]);
        }
        prevInside = cur;
    }
    return out;
}

// Returns the number of points including the closing one, or 0 with out empty. pts must not point
// into out, which is emptied before the points are copied. The first pass takes the ring as given,
// so the caller must supply it closed.
template <typename P, typename Array>
int ClipRing(const P* pts, int count, const FRect& r, Array& out)
{
    out.RemoveAll();
    std::vector<P> work(pts, pts + std::max(count, 0));
    DropRepeats(work);
    if (work.size() <= 1) return 0;
    for (int side = 0; side < 4; ++side) {
        if (side > 0) {
            DropRepeats(work);
            if (work.size() <= 1) return 0;
            // A pass can open the ring. Clipping (-4,0), (4,0), (4,8), (-4,0) at x >= 0 leaves
            // (0,0), (4,0), (4,8), (0,4), and the next pass would miss the edge back to (0,0).
            if (!Same2D(work.front(), work.back())) work.push_back(work.front());
        }
        work = ClipPass(work, side, r);
    }
    DropRepeats(work);
    if (work.size() <= 1) return 0;
    if (!Same2D(work.front(), work.back())) work.push_back(work.front());
    out.SetSize(int(work.size()));
    std::copy(work.begin(), work.end(), out.begin());
    return out.GetSize();
}

bool Near(const _FPOINT& a, const _FPOINT& b) { return PointsNear(a, b, kSplitTol); }

// Cuts the stretch of b that a covers out of both (doubled border runs that
// edge-by-edge clipping leaves along the rectangle's sides).
void CancelDoubledRuns(ZuGeom::SegmentVector& segs)
{
    using ZuGeom::WithinTol;
    const double t = kSplitTol;
    for (int ia = int(segs.size()) - 1; ia >= 0; --ia) {
        for (int ib = int(segs.size()) - 1; ib >= 0; --ib) {
            if (ia == ib) continue;
            ZuGeom::Segment& a = segs[size_t(ia)];
            ZuGeom::Segment& b = segs[size_t(ib)];
            const bool ha = WithinTol(a.from.y, a.to.y, t);
            const bool hb = WithinTol(b.from.y, b.to.y, t);
            // Segments that are not horizontal are treated as vertical, which holds for the border
            // runs passed in.
            if (ha != hb) continue;
            if (ha ? !WithinTol(a.from.y, b.from.y, t) : !WithinTol(a.from.x, b.from.x, t)) continue;
            auto along = [ha](const _FPOINT& p) { return ha ? p.x : p.y; };
            const double c = along(b.from);
            const double d = along(b.to);
            // e and f place the ends of a as fractions of b. A zero-length b gives infinity or
            // NaN, which the negated test below rejects.
            const double e = (along(a.from) - c) / (d - c);
            const double f = (along(a.to) - c) / (d - c);
            if (!(e > -t && e < 1 + t && f > -t && f < 1 + t && std::fabs(e - f) > 100 * t)) continue;
            auto pointAt = [&](const _FPOINT& base, double u) {
                _FPOINT p = base;
                (ha ? p.x : p.y) = c + u * (d - c);
                return p;
            };
            const ZuGeom::Segment oldB = b;
            // The two leftovers of b replace a and b. With b from 0 to 10 and a from 7 to 3, a
            // becomes 0 to 3 and b becomes 7 to 10. Equal runs shrink to zero length. The vector
            // keeps its size, so the loop indices stay valid.
            a.from = oldB.from;
            a.to = pointAt(oldB.from, std::min(e, f));
            b.from = pointAt(oldB.to, std::max(e, f));
            b.to = oldB.to;
        }
    }
}

}  // namespace

namespace ZuGeom {

int ClipPolygon(const _FPOINT* pts, int count, const FRect& r, FPointArray& out)
{
    return ClipRing(pts, count, r, out);
}

int ClipPolygonL(const _LPOINT* pts, int count, const FRect& r, LPointArray& out)
{
    return ClipRing(pts, count, r, out);
}

int ClipPolygonToRect(const _FPOINT* pts, int count, const FRect& r, FPointArray& out)
{
    return ClipPolygon(pts, count, r, out);
}

int ClipPolygonToRectL(const _LPOINT* pts, int count, const FRect& r, LPointArray& out)
{
    return ClipPolygonL(pts, count, r, out);
}

// Returns 1 for min x, 2 for max y, 3 for max x, 4 for min y, else 0. It tests against the whole
// line of a side, so the points should already be clipped to r.
int SegmentOnRectBorder(const _FPOINT& p, const _FPOINT& q, const FRect& r, double t)
{
    if (WithinTol(p.x, r.x0, t) && WithinTol(q.x, r.x0, t)) return 1;
    if (WithinTol(p.y, r.y1, t) && WithinTol(q.y, r.y1, t)) return 2;
    if (WithinTol(p.x, r.x1, t) && WithinTol(q.x, r.x1, t)) return 3;
    if (WithinTol(p.y, r.y0, t) && WithinTol(q.y, r.y0, t)) return 4;
    return 0;
}

int ClipPolygonToRings(const _FPOINT* pts, int count, const FRect& r, std::vector<FPointVector>& out)
{
    out.clear();
    FPointArray ringArr;
    ClipPolygon(pts, count, r, ringArr);
    const FPointVector R(ringArr.begin(), ringArr.end());
    const int n = int(R.size());

    // Pieces of the ring between runs along the border.
    FPointVector piece;
    bool sawEdge = false;
    for (int k = 0; k + 1 < n; ++k) {
        sawEdge = true;
        if (SegmentOnRectBorder(R[size_t(k)], R[size_t(k) + 1], r, kSplitTol) != 0) {
            if (!piece.empty()) {
                // R[k] ends the inner run and also starts the border run, so the piece needs it as
                // its last point.
                piece.push_back(R[size_t(k)]);
                out.push_back(std::move(piece));
                piece.clear();
            }
            continue;
        }
        piece.push_back(R[size_t(k)]);
        if (k + 2 == n) {
            piece.push_back(R[size_t(k) + 1]);
            out.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (out.empty()) {
        if (!sawEdge) return 0;
        out.push_back(R);  // the polygon covers the whole rectangle
        return 1;
    }

    SegmentVector segs;
    for (int k = 0; k + 1 < n; ++k)
        if (SegmentOnRectBorder(R[size_t(k)], R[size_t(k) + 1], r, kSplitTol) != 0)
            segs.push_back(Segment{R[size_t(k)], R[size_t(k) + 1]});
    // Take a shape with two prongs hanging into the rectangle from above, at x 2 to 4 and 6 to 8.
    // Its top border runs are 4 to 6 and 8 to 2; cancelling leaves 8 to 6 and 4 to 2, exactly the
    // lids of the prongs.
    CancelDoubledRuns(segs);
    // A zero-length run would attach to a piece without extending it, adding a repeated point.
    segs.erase(std::remove_if(segs.begin(), segs.end(), [](const Segment& s) { return Near(s.from, s.to); }),
               segs.end());

    // The ring may start in the middle of an inner run, which leaves that run split between the
    // last and first pieces. The size test keeps a lone closed piece from being joined to itself.
    if (out.size() > 1 && Near(out.back().back(), out.front().front())) {
        out.back().insert(out.back().end(), out.front().begin() + 1, out.front().end());
        out.erase(out.begin());
    }

    // Close each open piece with the border runs that continue it.
    for (auto& p : out) {
        if (Near(p.back(), p.front())) continue;
        for (bool attached = true; attached;) {
            attached = false;
            for (int i = int(segs.size()) - 1; i >= 0; --i) {
                // Copied because the run is erased after use. Each run is used once, in either
                // direction, so the loop ends; the scan restarts because the piece has a new end.
                const Segment s = segs[size_t(i)];
                if (Near(s.from, p.back()))
                    p.push_back(s.to);
                else if (Near(s.to, p.back()))
                    p.push_back(s.from);
                else if (Near(s.from, p.front()))
                    p.insert(p.begin(), s.to);
                else if (Near(s.to, p.front()))
                    p.insert(p.begin(), s.from);
                else
                    continue;
                segs.erase(segs.begin() + i);
                attached = true;
                break;
            }
        }
    }

    // Join pieces that meet end to end.
    for (int ia = int(out.size()) - 1; ia >= 1; --ia) {
        // A is a copy, since its slot is erased after the merge. Merging into a lower index leaves
        // the slots still to be visited in place. Each case skips the shared point, and the
        // front-to-front and back-to-back cases add A reversed.
        const FPointVector A = out[size_t(ia)];
        for (int ib = ia - 1; ib >= 0; --ib) {
            FPointVector& B = out[size_t(ib)];
            if (Near(A.front(), B.front())) {
                for (size_t i = 1; i < A.size(); ++i) B.insert(B.begin(), A[i]);
            } else if (Near(A.front(), B.back())) {
                B.insert(B.end(), A.begin() + 1, A.end());
            } else if (Near(A.back(), B.front())) {
                B.insert(B.begin(), A.begin(), A.end() - 1);
            } else if (Near(A.back(), B.back())) {
                for (int i = int(A.size()) - 2; i >= 0; --i) B.push_back(A[size_t(i)]);
            } else {
                continue;
            }
            out.erase(out.begin() + ia);
            break;
        }
    }
    return int(out.size());
}

}  // namespace ZuGeom
