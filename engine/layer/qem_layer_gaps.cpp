// Merging near nodes and closing gaps: line ends joined to the nearest node
// within a distance (merged, lengthened, connected or moved together), or
// snapped onto the nearest arc, which is split there.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

namespace {

// Arc entries in a node's A list carry a sign: positive when the arc starts at the node (its N1
// and first point), negative when it ends there (N2 and last point). The magnitude is the arc's
// number.
int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

double Plain(const _FPOINT& a, const _FPOINT& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Node positions in cells of the partner box's size, kept up to date as
// nodes move; a query answers the candidates ascending.
class NodeCells {
public:
    // A size that is zero, negative or not a number becomes 1, so Cell never divides by zero.
    NodeCells(double w, double h) : w_(w > 0 ? w : 1), h_(h > 0 ? h : 1) {}
    void Put(int32_t node, const _FPOINT& p)
    {
        // The old entry goes first, so a node is filed in one cell at a time and Put serves for
        // both adding and moving.
        Drop(node);
        const int64_t key = Key(p.x, p.y);
        cells_[key].push_back(node);
        if (static_cast<size_t>(node) >= where_.size()) where_.resize(static_cast<size_t>(node) + 1, kNone);
        where_[static_cast<size_t>(node)] = key;
    }
    // The answer is coarse: it holds all nodes of the touched cells, also those outside the box,
    // so the caller has to test positions again. Sorting makes the order independent of the hash
    // map.
    void Query(const FRect& box, std::vector<int32_t>& out) const
    {
        out.clear();
        const int64_t i0 = Cell(box.x0, w_), i1 = Cell(box.x1, w_), j0 = Cell(box.y0, h_),
                      j1 = Cell(box.y1, h_);
        // A box over 4096 cells (64 by 64 is still walked, 64 by 65 is not) takes all filed nodes
        // instead. With indices clamped to 1e9 either way the product stays near 4e18, which fits
        // 64 bits.
        if ((i1 - i0 + 1) * (j1 - j0 + 1) > 4096) {
            for (const auto& [key, nodes] : cells_) out.insert(out.end(), nodes.begin(), nodes.end());
        } else {
            for (int64_t j = j0; j <= j1; ++j)
                for (int64_t i = i0; i <= i1; ++i) {
                    auto it = cells_.find(Pack(i, j));
                    if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
                }
        }
        std::sort(out.begin(), out.end());
    }

private:
    // Marks a node that is in no cell. Pack cannot produce this value, as it would need a column
    // of -2^31 and Cell stops at -1e9.
    static constexpr int64_t kNone = INT64_MIN;
    static int64_t Cell(double v, double size)
    {
        const double c = std::floor(v / size);
        if (std::isnan(c)) return 0;  // a position that is no number: one cell for all
        // The clamp keeps the index inside 32 bits, as Pack requires, and the conversion to an
        // integer defined for huge or infinite values.
        return static_cast<int64_t>(std::clamp(c, -1e9, 1e9));
    }
    // Column in the upper half, row in the lower. The mask keeps the sign bits of a negative row
    // out of the column: (1, -1) gives 0x1FFFFFFFF.
    static int64_t Pack(int64_t i, int64_t j) { return (i << 32) ^ (j & 0xFFFFFFFF); }
    int64_t Key(double x, double y) const { return Pack(Cell(x, w_), Cell(y, h_)); }
    void Drop(int32_t node)
    {
        if (static_cast<size_t>(node) >= where_.size() || where_[static_cast<size_t>(node)] == kNone) return;
        auto it = cells_.find(where_[static_cast<size_t>(node)]);
        if (it != cells_.end()) {
            auto& v = it->second;
            v.erase(std::remove(v.begin(), v.end(), node), v.end());
        }
        where_[static_cast<size_t>(node)] = kNone;
    }

    double w_, h_;
    std::unordered_map<int64_t, std::vector<int32_t>> cells_;
    // Cell key of each node, indexed by node number, so that Drop finds the old cell without
    // knowing the old position.
    std::vector<int64_t> where_;
};

}  // namespace

// True when merging a and b would collapse a two-point arc between them, or lay two such arcs over
// each other because both lead to the same third node. The second case counts only if one of the
// nodes has at most two arcs. A missing node or one without arcs gives false.
bool NodesShareShortArc(const QemLayer& layer, int32_t a, int32_t b)
{
    QemLayer& l = const_cast<QemLayer&>(layer);
    const LayerNode* na = l.GetNode(a);
    const LayerNode* nb = l.GetNode(b);
    if (!na || !nb || !na->A || !nb->A) return false;
    const bool fewArcs = na->Count <= 2 || nb->Count <= 2;
    // The node at the other end of the arc, seen from the node that holds the entry.
    auto farEnd = [](const LayerArc& arc, int32_t entry) { return entry > 0 ? arc.N2 : arc.N1; };
    for (int32_t x = 0; x < nb->Count; ++x) {
        const LayerArc* ab = layer.GetArc(AbsId(nb->A[x]));
        if (!ab || ab->Count != 2) continue;
        for (int32_t y = 0; y < na->Count; ++y) {
            const LayerArc* aa = layer.GetArc(AbsId(na->A[y]));
            if (!aa || aa->Count != 2) continue;
            if (AbsId(na->A[y]) == AbsId(nb->A[x])) return true;
            if (fewArcs && farEnd(*aa, na->A[y]) == farEnd(*ab, nb->A[x])) return true;
        }
    }
    return false;
}

// The sign of the direction is dropped, so lines running towards each other count as parallel: 1
// for parallel, 0 for perpendicular. A segment without length also gives 0, which MergeNearNodes
// treats as a rejection.
double AbsCosBetween(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& q0, const _FPOINT& q1)
{
    const double lp = Plain(p0, p1), lq = Plain(q0, q1);
    if (!(lp > 0) || !(lq > 0)) return 0;
    return std::fabs((p1.x - p0.x) * (q1.x - q0.x) + (p1.y - p0.y) * (q1.y - q0.y)) / (lp * lq);
}

// t runs from a to b, but s runs from d to c, so s = 0 is at d. For a(0,0), b(4,0), c(1,2),
// d(1,-2), den is 16, t is 0.25 and s is 0.5, which is the point (1,0). Neither is limited to
// 0..1. Points that coincide or exactly parallel lines give false and leave the outputs alone.
bool LineIntersectParams(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d, double* t,
                         double* s)
{
    if ((a.x == b.x && a.y == b.y) || (c.x == d.x && c.y == d.y)) return false;
    const double rx = b.x - a.x, ry = b.y - a.y, qx = c.x - d.x, qy = c.y - d.y;
    const double den = rx * qy - ry * qx;
    if (den == 0) return false;
    const double wx = d.x - a.x, wy = d.y - a.y;
    if (t) *t = (wx * qy - wy * qx) / den;
    if (s) *s = (wx * ry - wy * rx) / den;
    return true;
}

// a-b is taken as an endless line, while c-d is bounded with both its ends included. The point is
// therefore built from s, starting at d, and its z is 0.
bool SegmentLineIntersection(const _FPOINT& a, const _FPOINT& b, const _FPOINT& c, const _FPOINT& d,
                             _FPOINT* point)
{
    double t = 0, s = 0;
    if (!LineIntersectParams(a, b, c, d, &t, &s) || s < 0 || s > 1) return false;
    if (point) *point = _FPOINT(d.x + s * (c.x - d.x), d.y + s * (c.y - d.y), 0);
    return true;
}

// Looks for the arc that the line from q through its end p runs into, within tx and ty of p. Each
// segment close enough to p leads to a search for the crossing around it, and the crossing nearest
// to p wins; on a tie the lower arc number stays. The outputs are written only when something is
// found, and each may be null.
bool QemLayer::FindArcAhead(const _FPOINT& p, const _FPOINT& q, double tx, double ty, int32_t* arcOut,
                            int32_t* segmentOut, _FPOINT* pointOut, double* distanceOut, int useEditVertex,
                            int useContext, int skipMarked, int onlySelected)
{
    const FRect box(p.x - tx, p.y - ty, p.x + tx, p.y + ty);
    auto inBox = [&](const _FPOINT& x) {
        return x.x >= box.x0 && x.x <= box.x1 && x.y >= box.y0 && x.y <= box.y1;
    };
    double best = 1e10;
    bool found = false;
    const double qp = Plain(q, p);
    for (int32_t r = 1; r <= arcs_.used; ++r) {
        if (!arcs_.IsLive(r)) continue;
        const LayerArc& a = arcs_.rec[static_cast<size_t>(r)];
        if (!a.AP || (skipMarked && a.Skip == 1) || (onlySelected && !(a.Flag & kElmSelected))) continue;
        // Cheap rejection by extent before the segments are walked.
        if (a.Extent.x1 < box.x0 || a.Extent.x0 > box.x1 || a.Extent.y1 < box.y0 || a.Extent.y0 > box.y1)
            continue;
        for (int32_t j = 0; j + 1 < a.Count; ++j) {
            if ((useEditVertex && IsNearEditVertex(r, j, 2)) || (useContext && IsNearSnapContext(r, j, 2)))
                continue;
            _FPOINT n;
            const _FPOINT off = ZuGeom::NearestOnSegment(a.AP[j], a.AP[j + 1], box, &n);
            // The offset is scaled by tx and ty, so the reach is an ellipse rather than the box.
            // If a reach is zero, any positive offset becomes 1e300, whose square overflows to
            // infinity and fails the test.
            const double ex = tx > 0 ? off.x / tx : (off.x > 0 ? 1e300 : 0);
            const double ey = ty > 0 ? off.y / ty : (off.y > 0 ? 1e300 : 0);
            // The second test drops segments whose nearest point lies closer to q than p does,
            // that is, back along the line.
            if (std::sqrt(ex * ex + ey * ey) > 1 || Plain(q, n) < qp) continue;
            _FPOINT x;
            int32_t at = -1;
            // The crossing need not be on the nearest segment, so up to four neighbours on either
            // side are tried, closest first and the higher index before the lower. The segment
            // reported is the one that holds the crossing, which is where a split has to go.
            for (int32_t k = 0; k <= 4 && at < 0; ++k) {
                if (j + k + 1 < a.Count && SegmentLineIntersection(q, p, a.AP[j + k], a.AP[j + k + 1], &x))
                    at = j + k;
                else if (k > 0 && j - k >= 0 &&
                         SegmentLineIntersection(q, p, a.AP[j - k], a.AP[j - k + 1], &x))
                    at = j - k;
            }
            if (at < 0 || !inBox(x)) continue;
            const double d = Plain(x, p);
            if (d < best) {
                found = true;
                best = d;
                if (arcOut) *arcOut = r;
                if (segmentOut) *segmentOut = at;
                if (pointOut) *pointOut = x;
                if (distanceOut) *distanceOut = d;
            }
        }
    }
    return found;
}

// Each node first looks for a partner node; if there is one, the pair is handled and the node is
// done. Otherwise modes 2 and 3 try to snap it onto an arc. Returns the number of places changed,
// which is partial if the progress object stops the run; changes made until then stay.
int32_t QemLayer::MergeNearNodes(int options, double distance, int extend, int selection,
                                 const FPointArray* region, const std::vector<int32_t>* fields,
                                 ZuProgress* progress)
{
    // The lowest digit is the mode, the next two digits are choices, and the rest are single
    // flags. For example 0x8012 is mode 2, line ends only, aligned.
    const int mode = options & 0xF;
    const bool endOnly = ((options >> 4) & 0xF) == 1;
    const bool selectedTarget = ((options >> 8) & 0xF) == 1;
    const int join = (options & 0x1000) ? 0 : 1;
    const bool connect = (options & 0x2000) != 0, reverseContext = (options & 0x4000) != 0;
    const bool aligned = (options & 0x8000) != 0, forward = (options & 0x10000) != 0;
    const bool moveOnly = (options & 0x20000) != 0, halfway = (options & 0x40000) != 0;
    const double tol = GetTolerance();
    // A distance of 0 means the layer's tolerance. D stays the limit for measured distances, while
    // dx and dy are the same reach in data units for boxes and cells.
    const double D = distance == 0 ? tol : distance;
    double dx = D, dy = D;
    if (IsDegree()) {
        FRect e;
        GetExtent(e);
        const _FPOINT centre = e.CenterPoint();
        double mx = 0, my = 0;
        // On a layer in degrees the reach is converted at the centre of the extent and can differ
        // between x and y. If the conversion fails, D is used unchanged.
        if (MetresToDataLength(D, &mx, &my, &centre) && mx > 0 && my > 0) {
            dx = mx;
            dy = my;
        }
    }
    QemDb* db = GetElmDb(kElmArc);
    const bool matchFields = fields && !fields->empty() && db;
    // Fixed before the loop: nodes created by splits and new arcs are not visited themselves,
    // though they can still be found as partners.
    const int32_t nodeCount = nodes_.used;
    const unsigned mask =
        progress ? progress->GetUpdateMask(static_cast<unsigned>(std::max(nodeCount, 0))) : 0;
    const bool regionGiven = region && region->GetSize() >= 3;
    auto inRegion = [&](const _FPOINT& p) { return !regionGiven || ZuGeom::PointInPolygon(p, *region) >= 0; };
    auto lineEnd = [&](int32_t n) { return nodes_.rec[static_cast<size_t>(n)].Count == 1; };
    // Field values are compared as text, by their first 1000 characters. db is not tested here, so
    // this may run only under matchFields.
    auto text = [&](int32_t field, int32_t arc) { return db->GetValueText(field, arc, 1).left(1000); };
    auto arcsMatch = [&](int32_t a, int32_t b) {
        for (int32_t f : *fields)
            if (text(f, a) != text(f, b)) return false;
        return true;
    };
    // The end point of arc id at its node and the point next to it.
    auto endPoints = [&](int32_t entry, _FPOINT& end, _FPOINT& inner) {
        const LayerArc& a = arcs_.rec[static_cast<size_t>(AbsId(entry))];
        if (entry > 0) {
            end = a.AP[0];
            inner = a.AP[a.Count > 1 ? 1 : 0];
        } else {
            end = a.AP[a.Count - 1];
            inner = a.AP[a.Count > 1 ? a.Count - 2 : 0];
        }
    };
    // Adds a point beyond the arc's end at this node, keeping the old end as an inner vertex. The
    // undo state is saved before the change, and the points are copied since the arc's own array
    // is being replaced.
    auto appendEnd = [&](int32_t arc, int32_t entry, const _FPOINT& at) {
        UndoSaveArc(arc);
        LayerArc& a = arcs_.rec[static_cast<size_t>(arc)];
        std::vector<_FPOINT> pts(a.AP, a.AP + a.Count);
        if (entry < 0)
            pts.push_back(at);
        else
            pts.insert(pts.begin(), at);
        if (SetArcPoints(a, pts.data(), static_cast<int32_t>(pts.size()))) OnArcGeometryChanged(arc, true);
    };

    // Cells are as large as the query box below, 3 dx by 3 dy, so a query normally touches no more
    // than four of them.
    NodeCells cells(3 * dx, 3 * dy);
    for (int32_t n = 1; n <= nodes_.used; ++n)
        if (nodes_.IsLive(n)) cells.Put(n, nodes_.rec[static_cast<size_t>(n)].P);
    int32_t filed = nodes_.used;
    // A dead node is not taken out of its cell; the candidate loop filters it with IsLive.
    auto refile = [&](int32_t n) {
        if (nodes_.IsLive(n)) cells.Put(n, nodes_.rec[static_cast<size_t>(n)].P);
    };
    // Moves have to go through here, or the cells would keep the node's old position.
    auto move = [&](int32_t n, const _FPOINT& to) {
        MoveNode(n, to, 6);
        refile(n);
    };

    int32_t count = 0;
    std::vector<int32_t> candidates;
    for (int32_t i = 1; i <= nodeCount; ++i) {
        if (mask && (static_cast<unsigned>(i) & mask) == 1 && progress->SetPos(i, nodeCount)) break;
        // Files the nodes that earlier rounds have added.
        for (; filed < nodes_.used; ++filed) refile(filed + 1);
        if (!nodes_.IsLive(i)) continue;
        {
            const LayerNode& n = nodes_.rec[static_cast<size_t>(i)];
            if (!n.A || n.Count < 1) continue;
            // Mode 0 joins line ends to line ends, so the partner loop makes the same test on the
            // other node.
            if ((mode == 0 || endOnly) && n.Count != 1) continue;
            if ((selection & 1) && !(n.Flag & kElmSelected)) continue;
            if (!inRegion(n.P)) continue;
        }
        // The first arc stands for the node: it gives the direction, the field values and the arc
        // that is lengthened.
        const int32_t entryA = nodes_.rec[static_cast<size_t>(i)].A[0];
        const int32_t a = AbsId(entryA);
        if (!arcs_.IsLive(a) || !arcs_.rec[static_cast<size_t>(a)].AP) continue;
        const _FPOINT Pi = nodes_.rec[static_cast<size_t>(i)].P;
        _FPOINT endI, innerI;
        endPoints(entryA, endI, innerI);

        // Ten times D, because the aligned option divides d by the cosines. With D = 2 and d =
        // 1.5, cosines of 0.5 and 0.5 give 6, which passes the limit of 20; a product of 0.05
        // gives 30 and fails.
        double best = 10 * D;
        int32_t partner = 0;
        cells.Query(FRect(Pi.x - 1.5 * dx, Pi.y - 1.5 * dy, Pi.x + 1.5 * dx, Pi.y + 1.5 * dy), candidates);
        for (int32_t j : candidates) {
            if (j == i || !nodes_.IsLive(j)) continue;
            const LayerNode& nj = nodes_.rec[static_cast<size_t>(j)];
            if (!nj.A || nj.Count < 1) continue;
            if (mode == 0 && nj.Count != 1) continue;
            // Bit 1 requires the visited node to be selected; bits 1 and 2 together require it of
            // the partner too.
            if ((selection & 3) == 3 && !(nj.Flag & kElmSelected)) continue;
            const _FPOINT& Pj = nj.P;
            if (std::fabs(Pj.x - Pi.x) > 1.5 * dx || std::fabs(Pj.y - Pi.y) > 1.5 * dy) continue;
            if (!inRegion(Pj)) continue;
            if (matchFields) {
                const LayerNode& ni = nodes_.rec[static_cast<size_t>(i)];
                bool same = true;
                // All arcs at both nodes must agree with arc a, since they would all meet in the
                // merged node.
                for (int32_t x = 1; same && x < ni.Count; ++x) same = arcsMatch(a, AbsId(ni.A[x]));
                for (int32_t x = 0; same && x < nj.Count; ++x) same = arcsMatch(a, AbsId(nj.A[x]));
                if (!same) continue;
            }
            double d = DataDistanceEx(Pi, Pj, nullptr, 2);
            if (d > D) continue;
            if (aligned && lineEnd(i) && lineEnd(j)) {
                _FPOINT endJ, innerJ;
                if (!arcs_.IsLive(AbsId(nj.A[0]))) continue;
                endPoints(nj.A[0], endJ, innerJ);
                // c1 compares the directions of the two line ends, c2 the line end with the gap.
                // The worse the fit, the longer the gap counts; a right angle in either rules the
                // partner out.
                const double c1 = AbsCosBetween(innerI, endI, innerJ, endJ);
                const double c2 = AbsCosBetween(innerI, endI, Pi, Pj);
                if (c1 * c2 <= 0) continue;
                d /= c1 * c2;
            }
            // A partner closer to the inner point than the line end itself lies backwards.
            if (forward && DataDistanceEx(innerI, Pj, nullptr, 2) < DataDistanceEx(innerI, Pi, nullptr, 2))
                continue;
            if (selectedTarget) {
                bool any = false;
                for (int32_t x = 0; x < nj.Count && !any; ++x) {
                    const LayerArc* arc = GetArc(AbsId(nj.A[x]));
                    any = arc && (arc->Flag & kElmSelected);
                }
                if (!any) continue;
            }
            // With equal distances the later, higher node number wins. The arc test runs last, for
            // candidates that would win.
            if (d <= best && !NodesShareShortArc(*this, i, j)) {
                partner = j;
                best = d;
            }
        }

        if (partner) {
            const int32_t p = partner;
            const _FPOINT Pp = nodes_.rec[static_cast<size_t>(p)].P;
            // Within tolerance the nodes already count as one place, so there is nothing to
            // lengthen or connect, and move-only leaves them as they are.
            if (best <= tol) {
                if (!moveOnly) {
                    MergeNodes(i, p, join, 0);
                    ++count;
                }
            } else if (halfway) {
                const _FPOINT mid((Pi.x + Pp.x) / 2, (Pi.y + Pp.y) / 2, (Pi.z + Pp.z) / 2);
                move(i, mid);
                move(p, mid);
                if (!moveOnly) MergeNodes(i, p, join, 0);
                ++count;
            } else if (moveOnly) {
                // Here the partner comes to node i, whereas arc snapping below moves node i.
                move(p, Pi);
                // Lengthening suits a node with one arc; with two or more, the gap is bridged by a
                // new arc instead.
                ++count;
            } else if (!connect && (!extend || nodes_.rec[static_cast<size_t>(i)].Count < 2)) {
                if (extend) {
                    appendEnd(a, entryA, Pp);
                    UndoSaveNode(i);
                    // The arc already ends at Pp after appendEnd, so the node's position is set
                    // directly, with its own undo record.
                    nodes_.rec[static_cast<size_t>(i)].P = Pp;
                    refile(i);
                }
                MergeNodes(i, p, join, 0);
                ++count;
            } else {
                ZuArray<_FPOINT> pts;
                pts.Add(Pi);
                pts.Add(Pp);
                // The new two-point arc brings its own end nodes, which are then merged into i and
                // p. If it cannot be added, the two nodes are merged directly and not counted.
                const int32_t added = AddArcFromArray(pts, a);
                if (!added) {
                    MergeNodes(i, p, 0, 0);
                } else {
                    // Both node numbers are read before the first merge, which may alter the arc's
                    // record.
                    const int32_t n1 = arcs_.rec[static_cast<size_t>(added)].N1;
                    const int32_t n2 = arcs_.rec[static_cast<size_t>(added)].N2;
                    MergeNodes(i, n1, 0, 0);
                    MergeNodes(p, n2, 0, 0);
                    ++count;
                }
            }
            continue;
        }
        if (mode != 2 && mode != 3) continue;

        // Arc snapping: the line end onto the nearest arc.
        const LayerArc& own = arcs_.rec[static_cast<size_t>(a)];
        const int32_t e = entryA < 0 ? own.Count - 1 : 0;
        // Both settings must precede the search: they describe the arc's own end, which the
        // searches are asked to leave out.
        SetSnapContext(reverseContext ? -1 : 1, a, e, i);
        SetEditVertex(a, e);
        int32_t T = 0, k = 0;
        _FPOINT X;
        double r = 0;
        int hit;
        if (!forward) {
            hit = FindArcPart(Pi, mode == 2 ? 0x8003 : 0x1, {dx, dy, 0}, &T, &k, 1, 1, 1, 0,
                              selectedTarget ? 1 : 0, 0, &X, &r);
            // A hit of 1 means vertex k of arc T, 2 means segment k. The arc's own end vertex is
            // no target.
            if ((hit != 1 && hit != 2) || (T == a && k == e)) continue;
        } else {
            if (!FindArcAhead(Pi, innerI, dx, dy, &T, &k, &X, &r, 1, 1, 0, selectedTarget ? 1 : 0)) continue;
            // A crossing always lies on a segment.
            hit = 2;
        }
        if (r > best || !arcs_.IsLive(T)) continue;
        const LayerArc& ta = arcs_.rec[static_cast<size_t>(T)];
        // g is the existing node at the hit, or 0 if the arc has to be split. On an arc of five
        // points, vertex 4 gives N2, and so does segment 3 when the distance is zero; vertex 2
        // gives 0.
        int32_t g = 0;
        if (hit == 1)
            g = k == 0 ? ta.N1 : (k == ta.Count - 1 ? ta.N2 : 0);
        else if (r <= 0)
            g = k == 0 ? ta.N1 : (k == ta.Count - 2 ? ta.N2 : 0);
        if (g == i) continue;
        {
            // If the hit is on an end segment, the node at that end is checked as well. An arc of
            // fewer than three points from there back to i would be folded onto T by the snap.
            const int32_t guard = g ? g : (k == 0 ? ta.N1 : (k == ta.Count - 2 ? ta.N2 : 0));
            bool shortBack = false;
            if (nodes_.IsLive(guard)) {
                const LayerNode& gn = nodes_.rec[static_cast<size_t>(guard)];
                for (int32_t x = 0; gn.A && x < gn.Count && !shortBack; ++x) {
                    const LayerArc* arc = GetArc(AbsId(gn.A[x]));
                    shortBack = arc && arc->Count < 3 && (arc->N1 == i || arc->N2 == i);
                }
            }
            if (shortBack) continue;
        }
        if (mode == 2 && aligned && hit == 2) {
            // The line end's extension across T, up to five segments either
            // side; the split goes into the segment that holds the crossing.
            for (int32_t n = 0; n <= 4; ++n) {
                // The nearest segment is tried first, then its neighbours outwards. Without a
                // crossing, X and k keep the nearest point found before.
                _FPOINT x;
                if (k + n + 1 < ta.Count &&
                    SegmentLineIntersection(innerI, endI, ta.AP[k + n], ta.AP[k + n + 1], &x)) {
                    X = x;
                    k += n;
                    break;
                }
                if (n > 0 && k - n >= 0 &&
                    SegmentLineIntersection(innerI, endI, ta.AP[k - n], ta.AP[k - n + 1], &x)) {
                    X = x;
                    k -= n;
                    break;
                }
            }
        }
        if ((aligned && DataDistanceEx(X, innerI, nullptr, 2) > D) ||
            (forward && DataDistanceEx(X, innerI, nullptr, 2) < DataDistanceEx(innerI, endI, nullptr, 2)))
            continue;
        if (matchFields && !arcsMatch(a, T)) continue;
        if (moveOnly) {
            move(i, X);
            ++count;
            continue;
        }
        // Done before the move so that the old end survives as a vertex. At distance zero it would
        // merely double the end point.
        if (extend && r > 0) appendEnd(a, entryA, X);
        move(i, X);
        int32_t split = 0;
        // A segment hit is split at X, an inner vertex at the vertex itself, and an end vertex
        // needs no split. A nonzero result is the node to merge with; if there is neither a split
        // nor an end node, i stays moved but is not counted.
        if (hit == 2)
            split = SplitArc(T, k, &X, nullptr, 1);
        else if (!g)
            split = SplitArc(T, k, nullptr, nullptr, 1);
        if (split) g = split;
        if (g && g != i && MergeNodes(i, g, join, 0) >= 0) ++count;
        // The split and merge may have changed node i, so it is filed again if it is still live.
        refile(i);
    }
    return count;
}
