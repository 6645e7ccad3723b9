// Repair of traced line work: clusters of tiny arcs collapsed into one
// node, three-way junctions squared onto their straight bar, and short
// chamfers of right-angle corners replaced by the corner point.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/geo/plane_rect.h"
#include "engine/geo/transverse_mercator.h"
#include "engine/layer/qem_layer.h"
#include "util/gfx/zu_geom.h"

namespace {

// Repairs arcs and nodes in place, in three passes that can be run separately: CollapseShortArcs,
// SquareTNodes and SquareArcCorners. The node passes read each node's list of signed arc ids,
// where a positive id means the arc starts at the node (N1, AP[0]) and a negative one that it ends
// there (N2, last point). A pass that moves a node must also move the arc ends listed at it, or
// line work and nodes come apart. The junction and corner passes both find their new point with
// IntersectOrMidpoint, and changed arcs get their extent updated.
int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

double Plain(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The comparison is exact, so it recognises coordinates copied from one another, not points that
// are merely close.
bool SameXY(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

// An absolute cosine below this, about 0.259, means two directions meet at between 75 and 105
// degrees.
const double kCos75 = std::cos(1.3089969389957472);
// A cosine below minus this, about -0.940, means two directions leaving a point are within 20
// degrees of a straight line.
const double kCos20 = std::cos(0.3490658503988659);

// Depth of the cluster walk, shared by every walk: one cluster may reach
// far through the node lists, and each level is a stack frame.
int clusterDepth = 0;
constexpr int kMaxClusterDepth = 100;

struct DepthGuard {
    DepthGuard() { ++clusterDepth; }
    ~DepthGuard() { --clusterDepth; }
};

// The end of an arc at a node: its end point and the point next to it.
struct ArcEnd {
    _FPOINT* end = nullptr;
    _FPOINT* next = nullptr;
    _FPOINT* after = nullptr;  // the one after the next, or null
};

// For entry -7 on a 5-point arc, end, next and after are AP[4], AP[3] and AP[2]. With fewer than
// two points all three stay null, so callers test end first. On a 2-point arc, next is the arc's
// opposite end.
ArcEnd EndAt(LayerArc& arc, int32_t entry)
{
    ArcEnd e;
    const int32_t n = arc.Count;
    if (!arc.AP || n < 2) return e;
    if (entry > 0) {
        e.end = &arc.AP[0];
        e.next = &arc.AP[1];
        if (n > 2) e.after = &arc.AP[2];
    } else {
        e.end = &arc.AP[n - 1];
        e.next = &arc.AP[n - 2];
        if (n > 2) e.after = &arc.AP[n - 3];
    }
    return e;
}

}  // namespace

// t and s count in lengths of a-b and c-d, so a crossing five or more lengths away is refused as
// too far off. For (0,0)-(1,0) against the upright line x = 10 given from (10,1.01) to (10,1), t
// is 10, and the result is the midpoint of b and d, (5.5, 0.5).
_FPOINT IntersectOrMidpoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d)
{
    double t = 0, s = 0;
    if (LineIntersectParams(a, b, c, d, &t, &s) && std::fabs(t) < 5 && std::fabs(s) < 5)
        return _FPOINT(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0);
    return _FPOINT((b.x + d.x) / 2, (b.y + d.y) / 2, 0);
}

// Bit 1 of flags takes the points as longitude (x) and latitude (y) in degrees; bit 2 asks for the
// signed difference from the p0 side to the p2 side.
double AngleAtVertex(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2, int flags)
{
    _FPOINT q0 = p0, q1 = p1, q2 = p2;
    if (flags & 1) {
        // A plane about the middle point keeps the angle true on the ground.
        EllipsoidParams grs80 = DatumEllipsoidTable[1];
        grs80.Derive();
        TransverseMercator tm;
        const double rad = M_PI / 180;
        tm.SetParameters(grs80.a, grs80.flattening, p1.y * rad, p1.x * rad, 0, 0, 1.0);
        for (_FPOINT* q : {&q0, &q1, &q2}) {
            double e = 0, n = 0;
            tm.GeodeticToTm(q->y * rad, q->x * rad, e, n);
            q->x = e;
            q->y = n;
        }
    }
    const double a1 = ZuGeom::AnglePositive(q0.x - q1.x, q0.y - q1.y);
    const double a2 = ZuGeom::AnglePositive(q2.x - q1.x, q2.y - q1.y);
    // This difference is not folded: a p2 direction just below that of p0 can give nearly a full
    // turn instead of a small negative angle.
    if (flags & 2) return a2 - a1;
    // Folding brings the result into 0 to pi: directions 0 and 6.273 differ by 6.273, which
    // becomes 0.01.
    const double d = std::fabs(a2 - a1);
    return d > M_PI ? 2 * M_PI - d : d;
}

// ---- Short-arc clusters ----

void QemLayer::CollectShortArcCluster(int32_t a, std::vector<int32_t>& nodes, double limit)
{
    if (!arcs_.IsLive(a)) return;
    {
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
        // One limit bounds both the point count and the length: with 3.0, an arc of up to three
        // points and shorter than 3 belongs to the cluster.
        if (arc.Count > limit || ArcLengthPlane(a) >= limit) return;
    }
    if (clusterDepth > kMaxClusterDepth) return;
    DepthGuard depth;

    // The undo copy has to come first, because the point list is freed just below.
    UndoSaveArc(a);
    LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
    arc.Status = 0;
    FreeList(arc.AP);
    arc.AP = nullptr;
    arc.Count = 0;
    arcExts_->Remove(a);
    for (const int32_t n : {arc.N1, arc.N2}) {
        if (!nodes_.IsLive(n)) continue;
        nodes.push_back(n);
        UndoSaveNode(n);
        // Marking the node dead before walking on keeps it from being entered again through
        // another arc, so a loop of short arcs ends and each node counts once in the mean. Its arc
        // list stays, since CollapseShortArcs still reads it.
        nodes_.rec[static_cast<size_t>(n)].Status = 0;
        // The walk may grow the node table: read the list afresh each time.
        const std::vector<int32_t> entries(
            nodes_.rec[static_cast<size_t>(n)].A,
            nodes_.rec[static_cast<size_t>(n)].A + std::max(nodes_.rec[static_cast<size_t>(n)].Count, 0));
        for (int32_t e : entries)
            if (AbsId(e) != a) CollectShortArcCluster(AbsId(e), nodes, limit);
    }
}

bool QemLayer::CollapseShortArcs(double limit)
{
    bool collapsed = false;
    std::vector<int32_t> removed;
    for (int32_t j = 1; j <= arcs_.used; ++j) {
        if (!arcs_.IsLive(j)) continue;
        removed.clear();
        CollectShortArcCluster(j, removed, limit);
        if (removed.empty()) continue;

        _FPOINT mean;
        for (int32_t n : removed) {
            mean.x += nodes_.rec[static_cast<size_t>(n)].P.x;
            mean.y += nodes_.rec[static_cast<size_t>(n)].P.y;
        }
        // Each removed node weighs the same, whatever its arcs: (0,0) and (0.4,0.3) give
        // (0.2,0.15).
        mean.x /= double(removed.size());
        mean.y /= double(removed.size());

        // The ends that stay: the live arcs of the removed nodes, each
        // signed id once.
        std::vector<int32_t> entries;
        for (int32_t n : removed) {
            const LayerNode& node = nodes_.rec[static_cast<size_t>(n)];
            for (int32_t i = 0; node.A && i < node.Count; ++i) {
                const int32_t e = node.A[i];
                // Comparing signed ids keeps both ends of a longer arc that starts and ends in the
                // cluster: it is listed as e and -e, and each end is moved.
                if (!arcs_.IsLive(AbsId(e)) || std::find(entries.begin(), entries.end(), e) != entries.end())
                    continue;
                entries.push_back(e);
            }
        }
        // A cluster with no surviving arc vanishes without a replacement node.
        if (!entries.empty()) {
            const int32_t added = AddNodeRec(1, 0, &mean, 0);
            if (added > 0 && SetNodeArcs(nodes_.rec[static_cast<size_t>(added)], entries.data(),
                                         static_cast<int32_t>(entries.size()))) {
                for (int32_t e : entries) {
                    LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(e))];
                    _FPOINT& end = e > 0 ? arc.AP[0] : arc.AP[arc.Count - 1];
                    (e > 0 ? arc.N1 : arc.N2) = added;
                    end.x = mean.x;
                    end.y = mean.y;
                    UpdateArcExtent(&arc);
                }
                UndoNoteNodeAdded(added);
            }
        }
        // The old lists can go only now, after the surviving entries were gathered from them.
        for (int32_t n : removed) {
            LayerNode& node = nodes_.rec[static_cast<size_t>(n)];
            FreeList(node.A);
            node.A = nullptr;
            node.Count = 0;
        }
        collapsed = true;
    }
    return collapsed;
}

// ---- Junctions ----

void QemLayer::SquareTNodes(double tolerance, int mode)
{
    for (int32_t n = 1; n <= nodes_.used; ++n) {
        if (!nodes_.IsLive(n) || nodes_.rec[static_cast<size_t>(n)].Count != 3) continue;
        // Averaging is the fallback for junctions that could not be squared, and works with half
        // the tolerance: 0.5 for 1.0.
        if (!SquareTNode(n, tolerance) && mode == 1) AverageTNode(n, tolerance / 2);
    }
}

// Every arc end at the node onto it, and the point next to it dropped when
// it lies within the tolerance (a remnant of the old junction).
void QemLayer::SettleArcEndsAtNode(int32_t node, double tolerance)
{
    const LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    const _FPOINT at = n.P;
    const std::vector<int32_t> entries(n.A, n.A + (n.A ? n.Count : 0));
    for (int32_t e : entries) {
        if (!arcs_.IsLive(AbsId(e))) continue;
        LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(e))];
        ArcEnd end = EndAt(arc, e);
        if (!end.end) continue;
        end.end->x = at.x;
        end.end->y = at.y;
        // The distance is taken from the node's new position, so callers set P first. The count
        // test keeps at least two points in the arc.
        if (arc.Count > 2 && Plain(*end.next, at) < tolerance) {
            if (e < 0) {
                arc.AP[arc.Count - 2] = arc.AP[arc.Count - 1];
            } else {
                // Closes the gap at AP[1]; for five points, three move down. The ranges overlap,
                // hence memmove.
                std::memmove(&arc.AP[1], &arc.AP[2], sizeof(_FPOINT) * static_cast<size_t>(arc.Count - 2));
            }
            --arc.Count;
        }
        UpdateArcExtent(&arc);
    }
}

// Finds two arcs forming a nearly straight bar and a third standing across it, then moves the node
// to where the stem's line meets the bar. Returns false, with nothing changed, when the shape or
// the distance does not fit.
bool QemLayer::SquareTNode(int32_t node, double t)
{
    if (!nodes_.IsLive(node)) return false;
    const LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    if (n.Count != 3 || !n.A) return false;
    const _FPOINT at = n.P;

    _FPOINT p0[3], p1[3], d[3];
    double len[3];
    int shortArcs = 0;
    for (int k = 0; k < 3; ++k) {
        const int32_t e = n.A[k];
        // A junction with a missing arc is no junction to square.
        if (!arcs_.IsLive(AbsId(e))) return false;
        LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(e))];
        const ArcEnd end = EndAt(arc, e);
        if (!end.end) return false;
        if (arc.Count < 3) {
            p0[k] = *end.end;
            p1[k] = *end.next;
            ++shortArcs;
        } else if (Plain(*end.next, at) <= t) {
            // A neighbour within t counts as part of the blurred junction, so the direction is
            // read from the next segment out. There are at least three points here, so after is
            // set.
            p0[k] = *end.next;
            p1[k] = *end.after;
        } else {
            p0[k] = *end.end;
            p1[k] = *end.next;
        }
        d[k] = _FPOINT(p1[k].x - p0[k].x, p1[k].y - p0[k].y, 0);
        len[k] = Plain(p0[k], p1[k]);
    }
    // A 2-point arc has no inner point, so moving its end turns the whole arc; at most one such
    // arc is accepted.
    if (shortArcs > 1) return false;

    int perpendicular = 0, m = -1;
    for (int k = 0; k < 3; ++k) {
        const int k1 = (k + 1) % 3;
        // The directions point away from the junction, so a straight bar gives nearly -1. A zero
        // length gives NaN, which fails both tests below and leads to a false return.
        const double c = (d[k].x * d[k1].x + d[k].y * d[k1].y) / (len[k] * len[k1]);
        if (std::fabs(c) < kCos75)
            ++perpendicular;
        else if (c < 0 && std::fabs(c) > kCos20)
            m = k;
    }
    if (perpendicular != 2 || m < 0) return false;
    // Pair m is arcs m and m + 1, modulo 3, so the stem is the remaining one: for m = 2 the bar is
    // arcs 2 and 0 and the stem is arc 1.
    const int m1 = (m + 1) % 3, stem = (m + 2) % 3;

    _FPOINT s0, s1;
    // A stem segment no longer than t is a poor guide to direction, so the line is then drawn from
    // the node itself. The choice of s1 avoids using the node's position twice.
    if (Plain(at, p0[stem]) >= t || Plain(p0[stem], p1[stem]) <= t) {
        s0 = at;
        s1 = SameXY(p0[stem], at) ? p1[stem] : p0[stem];
    } else {
        s0 = p0[stem];
        s1 = p1[stem];
    }
    // Where the near point is also the stem's start, the far one is used, so the bar's line passes
    // by the displaced node. With the node at (0,0.5), bar points (-5,0) and (5,0) and a vertical
    // stem, the crossing is (0,0).
    const _FPOINT a = SameXY(p0[m], s0) ? p1[m] : p0[m];
    const _FPOINT b = SameXY(p0[m1], s0) ? p1[m1] : p0[m1];
    const _FPOINT x = IntersectOrMidpoint(a, b, s0, s1);
    if (Plain(at, x) > t) return false;

    LayerNode& moved = nodes_.rec[static_cast<size_t>(node)];
    moved.P.x = x.x;
    moved.P.y = x.y;
    SettleArcEndsAtNode(node, t);
    return true;
}

// Moves the node to the mean of the neighbouring points closer than t. It needs two of them, and
// the node's old position has no part in the mean.
void QemLayer::AverageTNode(int32_t node, double t)
{
    if (!nodes_.IsLive(node)) return;
    const LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    if (!n.A) return;
    std::vector<_FPOINT> near;
    for (int32_t k = 0; k < std::min(n.Count, 3); ++k) {
        const int32_t e = n.A[k];
        if (!arcs_.IsLive(AbsId(e))) continue;
        LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(e))];
        // The neighbour on a 2-point arc is its other end, not a trace of this junction.
        if (arc.Count <= 2) continue;
        const ArcEnd end = EndAt(arc, e);
        if (end.next && Plain(*end.next, n.P) < t) near.push_back(*end.next);
    }
    if (near.size() < 2) return;
    double x = 0, y = 0;
    for (const _FPOINT& p : near) {
        x += p.x;
        y += p.y;
    }
    LayerNode& moved = nodes_.rec[static_cast<size_t>(node)];
    moved.P.x = x / double(near.size());
    moved.P.y = y / double(near.size());
    SettleArcEndsAtNode(node, t);
}

// ---- Corners inside arcs ----

void QemLayer::SquareArcCorners(double t)
{
    for (int32_t a = 1; a <= arcs_.used; ++a)
        if (arcs_.IsLive(a) && arcs_.rec[static_cast<size_t>(a)].Count > 2) SquareCornersOfArc(a, t);
}

void QemLayer::SquareCornersOfArc(int32_t index, double t)
{
    if (!arcs_.IsLive(index)) return;
    LayerArc& arc = arcs_.rec[static_cast<size_t>(index)];
    bool changed = false;
    int32_t i = 1;
    // These bounds keep p[i - 1] to p[i + 2] inside the array and leave the arc's first and last
    // points untouched, so its nodes still match.
    while (arc.AP && i < arc.Count - 2) {
        _FPOINT* p = arc.AP;
        if (Plain(p[i], p[i + 1]) < t) {
            const _FPOINT &a = p[i - 1], &b = p[i], &c = p[i + 1], &d = p[i + 2];
            const double c75 = std::fabs((a.x - b.x) * (c.x - d.x) + (a.y - b.y) * (c.y - d.y)) /
                               (Plain(a, b) * Plain(c, d));
            if (c75 < kCos75) {
                const _FPOINT x = IntersectOrMidpoint(a, b, c, d);
                // Nearly right-angled runs can still cross far from the step, so the corner must
                // lie within three tolerances of b. For (0,0), (9.8,0), (10,0.2), (10,9.8) and t =
                // 0.5, the corner (10,0) is 0.2 away and replaces the middle two points.
                if (Plain(b, x) < 3 * t) {
                    // a to d refer into this same array, so they must not be read as the old
                    // points from here on.
                    p[i].x = x.x;
                    p[i].y = x.y;
                    std::memmove(&p[i + 1], &p[i + 2],
                                 sizeof(_FPOINT) * static_cast<size_t>(arc.Count - i - 2));
                    --arc.Count;
                    changed = true;
                    // The new corner alters the neighbouring runs, so the scan starts over. Each
                    // restart follows the loss of one point, so it ends.
                    i = 1;
                    continue;
                }
            }
        }
        ++i;
    }
    if (changed) UpdateArcExtent(&arc);
}
