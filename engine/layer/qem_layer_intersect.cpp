// Crossings of two arcs (or of one arc with itself): listed, or the arcs
// split there and their new nodes merged into one.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/layer/qem_layer.h"

namespace {

// Compares the segments of two arcs, or of one arc with itself, pair by pair, and either reports
// where they meet or cuts the arcs there. Option bit 0x2 admits crossings and 0x1 overlaps along a
// common line; 0x4 selects listing, which returns the number of segment pairs that meet. Without
// 0x4 the first meeting point that changes anything is split into both arcs, the nodes are merged,
// and -1 is returned at once. A result of 0 in that mode means the pass changed nothing, so a
// caller wanting all crossings cut has to call again while it gets -1.
constexpr uint32_t kNodeNew = 0x20000;

// One meeting point of two segments. The kinds stored below are -1 for the ends of identical
// segments, 1 for the end of a partial overlap, 2 for a computed crossing, and 3 or 4 for a vertex
// both segments have.
struct Meet {
    _FPOINT at;  // z: the kind
};

// Exact comparison without tolerance, and z is ignored. Points that differ only by rounding are
// not the same here and go on to the tolerance tests.
bool Same2D(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

int QemLayer::IntersectArcs(int32_t a, int32_t b, int options, const FPointArray* clipRing,
                            FPointArray* outPoints)
{
    // An arc that is not live gives 0, the same answer as two arcs that do not meet.
    if (!arcs_.IsLive(a) || !arcs_.IsLive(b)) return 0;
    const bool same = a == b;
    const bool listOnly = (options & 0x4) != 0;
    const double e = GetTolerance();
    int pairs = 0;
    // Snaps small cross products to an exact 0, so that the later tests against 0 are tolerant
    // ones.
    auto zero = [e](double v) { return std::fabs(v) < e ? 0.0 : v; };

    // The counts, like the references `A` and `B`, describe the arcs before any split. They stay
    // valid because listing leaves the geometry alone and split mode returns after its first
    // change.
    const int32_t countA = arcs_.rec[static_cast<size_t>(a)].Count;
    const int32_t countB = arcs_.rec[static_cast<size_t>(b)].Count;
    for (int32_t i = 0; i + 1 < countA; ++i) {
        const LayerArc& A = arcs_.rec[static_cast<size_t>(a)];
        const LayerArc& B = arcs_.rec[static_cast<size_t>(b)];
        const _FPOINT P1 = A.AP[i], P2 = A.AP[i + 1];
        // A segment without length has no direction, and would look parallel to everything.
        if (Same2D(P1, P2)) continue;
        // The box is widened by the tolerance so that segments which only touch are not thrown out
        // by the quick test.
        const FRect pbox(std::min(P1.x, P2.x) - e, std::min(P1.y, P2.y) - e, std::max(P1.x, P2.x) + e,
                         std::max(P1.y, P2.y) + e);
        // Against itself an arc starts at the following segment, so a pair is seen once and a
        // segment is never compared with itself.
        for (int32_t j = same ? i + 1 : 0; j + 1 < countB; ++j) {
            const _FPOINT Q1 = B.AP[j], Q2 = B.AP[j + 1];
            if (Same2D(Q1, Q2)) continue;
            if (std::max(Q1.x, Q2.x) < pbox.x0 || std::min(Q1.x, Q2.x) > pbox.x1 ||
                std::max(Q1.y, Q2.y) < pbox.y0 || std::min(Q1.y, Q2.y) > pbox.y1)
                continue;
            // In a closed arc the first and last segments also adjoin. With 5 points the segments
            // are 0 to 3, and the pair i = 0, j = 3 counts as neighbours.
            const bool neighbours = same && (j == i + 1 || (A.N1 == A.N2 && i == 0 && j == countA - 2));
            // `t` = tn / d runs from P1 at 0 to P2 at 1, but `u` = un / d runs backwards, from Q2
            // at 0 to Q1 at 1. For P (0,0)-(10,0) and Q (5,5)-(5,-1), un = -10 and d = -60, so u =
            // 1/6, which is one sixth of the way from Q2 up to Q1. The end tests below depend on
            // this direction.
            const double tn = zero((Q2.y - Q1.y) * (Q2.x - P1.x) - (Q2.x - Q1.x) * (Q2.y - P1.y));
            const double un = zero((P2.x - P1.x) * (Q2.y - P1.y) - (P2.y - P1.y) * (Q2.x - P1.x));
            const double d = zero((P2.x - P1.x) * (Q2.y - Q1.y) - (P2.y - P1.y) * (Q2.x - Q1.x));
            std::vector<Meet> meets;
            if (d != 0) {
                if (!(options & 0x2) || (tn == 0 && un == 0)) continue;
                const double t = tn / d, u = un / d;
                bool endTouch = false;
                if (!same) {
                    endTouch = (std::fabs(tn - d) < e && std::fabs(un - d) < e) ||
                               (std::fabs(t) < e && std::fabs(u - 1) < e) ||
                               (std::fabs(t - 1) < e && std::fabs(u) < e);
                }
                // A vertex the segments share exactly.
                const _FPOINT* shared = nullptr;
                bool endOfA = false, endOfB = false;
                if (Same2D(P2, Q1)) {
                    shared = &P2;
                    endOfA = i + 1 == countA - 1;
                    endOfB = j == 0;
                } else if (Same2D(P1, Q2)) {
                    shared = &P1;
                    endOfA = i == 0;
                    endOfB = j + 1 == countB - 1;
                } else if (Same2D(P2, Q2)) {
                    shared = &P2;
                    endOfA = i + 1 == countA - 1;
                    endOfB = j + 1 == countB - 1;
                } else if (Same2D(P1, Q1)) {
                    shared = &P1;
                    endOfA = i == 0;
                    endOfB = j == 0;
                }
                if (shared) {
                    // Two arcs that share only their end vertices are already properly connected,
                    // and neighbouring segments of one arc share a vertex by construction. An arc
                    // passing through one of its vertices a second time is still reported.
                    if (same ? neighbours : (endOfA && endOfB)) continue;
                    // For an arc against itself the kind is 3, because `endTouch` is only worked
                    // out for two different arcs.
                    meets.push_back({_FPOINT(shared->x, shared->y, endTouch ? 4 : 3)});
                } else {
                    if (neighbours && ((t == 1 && u == 0) || (t == 0 && u == 1) || (t == 0 && u == 0) ||
                                       (t == 1 && u == 1)))
                        continue;
                    // An end of a on b's inside, or b's start on a's inside,
                    // has no next segment to be found from at parameter 0.
                    const bool lastOfA = !same && i + 1 == countA - 1;
                    // Because `u` is 1 at Q1, the start of b is the place where no earlier segment
                    // could have found the point at u = 0.
                    const bool firstOfB = !same && j == 0;
                    // Accepts the start of the parameter range but not its end, so a crossing at
                    // an inner vertex is taken from one of the two segments meeting there and not
                    // from both. `openEnd` admits the value 1 where no other segment would report
                    // the point.
                    auto inside = [e](double num, double v, bool openEnd) {
                        if (num == 0) return true;
                        if (v >= e && v <= 1 - e) return true;
                        return openEnd && std::fabs(v - 1) < e;
                    };
                    if (!inside(tn, t, lastOfA) || !inside(un, u, firstOfB)) continue;
                    const double tt = tn == 0 ? 0 : t;
                    meets.push_back({_FPOINT(P1.x + tt * (P2.x - P1.x), P1.y + tt * (P2.y - P1.y), 2)});
                }
            } else {
                // d = 0 means parallel. With both numerators 0 as well, P1 lies on Q's line and Q2
                // on P's, so the segments share one line.
                if (!(options & 0x1) || tn != 0 || un != 0) continue;
                // Equal within the tolerance in either direction, so an arc drawn the opposite way
                // matches too.
                const bool identical = (std::fabs(P1.x - Q1.x) < e && std::fabs(P1.y - Q1.y) < e &&
                                        std::fabs(P2.x - Q2.x) < e && std::fabs(P2.y - Q2.y) < e) ||
                                       (std::fabs(P1.x - Q2.x) < e && std::fabs(P1.y - Q2.y) < e &&
                                        std::fabs(P2.x - Q1.x) < e && std::fabs(P2.y - Q1.y) < e);
                if (identical) {
                    meets.push_back({_FPOINT(P1.x, P1.y, -1)});
                    meets.push_back({_FPOINT(P2.x, P2.y, -1)});
                } else {
                    if (Same2D(P2, Q1) || Same2D(P1, Q2)) continue;
                    // The shorter segment's ends projected onto the longer one
                    // along its dominant axis; only the overlap's ends that lie
                    // inside the longer segment are points.
                    const double lp = (P2.x - P1.x) * (P2.x - P1.x) + (P2.y - P1.y) * (P2.y - P1.y);
                    const double lq = (Q2.x - Q1.x) * (Q2.x - Q1.x) + (Q2.y - Q1.y) * (Q2.y - Q1.y);
                    // For P (0,0)-(10,0) and Q (4,0)-(12,0), P is the longer one and Q's ends get
                    // the parameters 0.4 and 1.2. Only 0.4 lies inside, giving the point (4,0).
                    const bool onP = lp >= lq;
                    const _FPOINT& L1 = onP ? P1 : Q1;
                    const _FPOINT& L2 = onP ? P2 : Q2;
                    const _FPOINT& S1 = onP ? Q1 : P1;
                    const _FPOINT& S2 = onP ? Q2 : P2;
                    // The longer segment has a length, so its dominant axis has a nonzero extent
                    // and the division in `param` is defined.
                    const bool alongX = std::fabs(L2.x - L1.x) >= std::fabs(L2.y - L1.y);
                    auto param = [&](const _FPOINT& s) {
                        return alongX ? (s.x - L1.x) / (L2.x - L1.x) : (s.y - L1.y) / (L2.y - L1.y);
                    };
                    double t1 = param(S1), t2 = param(S2);
                    if (t1 > t2) std::swap(t1, t2);
                    if (t1 >= 1 || t2 <= 0) continue;
                    if (std::fabs(t1) < e) t1 = 0;
                    if (std::fabs(t2 - 1) < e) t2 = 1;
                    for (const double t : {t1, t2}) {
                        if (t <= 0 || t >= 1) continue;
                        meets.push_back({_FPOINT(L1.x + t * (L2.x - L1.x), L1.y + t * (L2.y - L1.y), 1)});
                    }
                }
            }
            // A ring of fewer than three points encloses nothing and is ignored.
            if (clipRing && clipRing->GetSize() >= 3) {
                while (!meets.empty() && ZuGeom::PointInPolygon(meets.front().at, *clipRing) < 0)
                    meets.erase(meets.begin());
            }
            if (meets.empty()) continue;
            if (listOnly) {
                // Counts segment pairs, not points: an overlap can add two points to `outPoints`
                // and still count as one.
                ++pairs;
                if (outPoints)
                    for (const Meet& m : meets) outPoints->Add(m.at);
                // Listing is not entirely read-only: both arcs are flagged with `kElmTopology`
                // unless bit 0x10 is set.
                if (!(options & 0x10)) {
                    arcs_.rec[static_cast<size_t>(a)].Flag |= kElmTopology;
                    arcs_.rec[static_cast<size_t>(b)].Flag |= kElmTopology;
                }
                continue;
            }
            // Split mode. The node of an arc at a point of its segment s: its
            // end node, or the node of a split there; 0 when refused.
            bool changed = false;
            auto nodeAt = [&](int32_t arc, int32_t s, const _FPOINT& q) -> int32_t {
                const LayerArc& r = arcs_.rec[static_cast<size_t>(arc)];
                // The arc's own ends are tested before its inner vertices, so a point there yields
                // the existing node and no split. `r` must not be read after `SplitArc`, which can
                // change the arc records.
                if (s == 0 && IsSamePoint(q, r.AP[0])) return r.N1;
                if (s == r.Count - 2 && IsSamePoint(q, r.AP[r.Count - 1])) return r.N2;
                int32_t node;
                if (IsSamePoint(q, r.AP[s]))
                    node = SplitArc(arc, s, nullptr, nullptr, 1);
                else if (IsSamePoint(q, r.AP[s + 1]))
                    node = SplitArc(arc, s + 1, nullptr, nullptr, 1);
                else
                    node = SplitArc(arc, s, &q, nullptr, 1 | 8);
                if (node) {
                    changed = true;
                    if (options & 0x20) nodes_.rec[static_cast<size_t>(node)].Flag |= kNodeNew;
                }
                return node;
            };
            for (const Meet& m : meets) {
                const _FPOINT q(m.at.x, m.at.y, 0);
                int32_t na = 0, nb = 0;
                if (same) {
                    // The later segment first: the earlier one keeps its place.
                    nb = nodeAt(a, j, q);
                    // A refused split here leaves `changed` false, so the next meeting point can
                    // still be tried with the same segment numbers.
                    if (!nb) continue;
                    na = nodeAt(a, i, q);
                } else {
                    na = nodeAt(a, i, q);
                    if (!na) continue;
                    nb = nodeAt(b, j, q);
                }
                // Each arc has a node of its own at the point until this merge. Two plain lines
                // crossing at (5,0) become four arcs, which meet at one node only after it.
                if (na && nb && na != nb && MergeNodes(na, nb, 0, 0) >= 0) changed = true;
                // Going on would use segment numbers, counts and references from before the split.
                if (changed) return -1;
                // Both points were ends at one node already: the next point.
            }
        }
    }
    return listOnly ? pairs : 0;
}
