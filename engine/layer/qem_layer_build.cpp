// Topology building: every closed face of the arc network becomes a
// clockwise polygon that inherits the attributes of the old polygon most of
// its arcs bounded; the polygons are nested and get label points. The new
// polygons are built aside and swapped in at the end, so an abandoned or
// cancelled build leaves the layer's polygons as they were.

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"

namespace {

// Arc ids are signed: a positive id walks the arc from N1 to N2, a negative one from N2 to N1.
// Records are looked up by the absolute value, and 0 stands for no arc.
int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

}  // namespace

// Angle in radians counted counter-clockwise from the positive x axis, starting at 0 and running
// round towards 2 pi. The near-zero tests come first so that dy / dx never divides by zero; a zero
// vector yields pi / 2. For (-1, 1) atan gives -pi/4 and the last line turns it into 3 pi/4; for
// (1, -1) the result is 7 pi/4.
double DirectionAngle(double dx, double dy)
{
    constexpr double kPi = 3.14159265358979323846;
    if (std::fabs(dx) <= 1e-30) return dy >= 0 ? kPi / 2 : 3 * kPi / 2;
    if (std::fabs(dy) <= 1e-30) return dx > 0 ? 0 : kPi;
    const double a = std::atan(dy / dx);
    if (dx >= 0) return dy >= 0 ? a : 2 * kPi + a;
    return kPi + a;
}

bool ArcLeavingLess(const QemLayer& layer, const _FPOINT& at, int32_t e1, int32_t e2)
{
    const LayerArc* a1 = layer.GetArc(AbsId(e1));
    const LayerArc* a2 = layer.GetArc(AbsId(e2));
    // An existing arc sorts before a missing one. Arcs without a point list compare as equal to
    // other existing arcs.
    if (!a1 || !a2 || !a1->AP || !a2->AP) return a1 && !a2;
    // Vertex k counted from the node end, clamped to the far end.
    auto vertex = [](const LayerArc& a, int32_t e, int32_t k) {
        // With four points and a negative id, k = 1 reads AP[2], the first vertex after the node
        // end. A two-point arc answers with its far end for all k from 1 up.
        k = std::min(k, a.Count - 1);
        return e > 0 ? a.AP[k] : a.AP[a.Count - 1 - k];
    };
    _FPOINT p1, p2;
    // Arcs may leave the node along the same line, so the first vertex pair whose angles differ
    // decides, looking at most five vertices out.
    for (int32_t k = 1; k <= 5; ++k) {
        p1 = vertex(*a1, e1, k);
        p2 = vertex(*a2, e2, k);
        const double g1 = DirectionAngle(p1.x - at.x, p1.y - at.y),
                     g2 = DirectionAngle(p2.x - at.x, p2.y - at.y);
        if (g1 != g2) return g1 < g2;
    }
    // No angle differed, so the cross product of the last pair looked at decides: it is positive
    // when the second arc lies counter-clockwise of the first. Exact ties give false both ways,
    // which leaves them to the stable sort.
    const double dx1 = p1.x - at.x, dy1 = p1.y - at.y, dx2 = p2.x - at.x, dy2 = p2.y - at.y;
    return dx1 * dy2 - dy1 * dx2 > 0;
}

// Expects a as the signed id that leaves this node, so a walker arriving on id passes -id. The
// list is sorted counter-clockwise, and the entry after a is the sharpest turn that keeps the face
// on the walker's right. Mode 0 accepts any arc, bit 0x1 only selected arcs, bit 0x2 only arcs
// walked forwards. Returns 0 if the node is dead or empty, a is not listed, or nothing qualifies.
int32_t QemLayer::NextArcAtNode(int32_t node, int32_t a, int mode)
{
    if (!nodes_.IsLive(node)) return 0;
    const LayerNode& n = nodes_.rec[static_cast<size_t>(node)];
    if (!n.A || n.Count < 1) return 0;
    auto qualifies = [&](int32_t id) {
        if (mode == 0) return true;
        const LayerArc* arc = GetArc(AbsId(id));
        if (!arc) return false;
        if (mode == 2) return id > 0;
        return (arc->Flag & kElmSelected) && (!(mode & 0x2) || id > 0);
    };
    // A free end: the walk turns back along the arc it came on, so a
    // dangling arc lies inside the face it hangs in.
    if (n.Count == 1) return n.A[0] == a && qualifies(a) ? a : 0;
    int32_t at = -1;
    for (int32_t i = 0; i < n.Count; ++i)
        if (n.A[i] == a) at = i;
    if (at < 0) return 0;
    if (n.Count == 2 && mode == 0) return n.A[1 - at];
    // Stops one short of a full round, so with several arcs at the node the arrival entry itself
    // is not offered.
    for (int32_t step = 1; step < n.Count; ++step) {
        const int32_t id = n.A[(at + step) % n.Count];
        if (qualifies(id)) return id;
    }
    return 0;
}

// Walks from startArc until startNode is reached again. Returns 1 for a closed ring, 2 for a tiny
// arc that starts and ends at one node, 3 for an open end, 4 for a dead arc or a node with no way
// on, and 5 for a walk that folds back or repeats itself. Except in the open-end cases noted
// below, trouble spots get kElmTopology. Only after result 1 are ring and passed meant to be used
// together.
int QemLayer::TraceRing(int32_t startArc, int32_t startNode, int mode, int keepDangling,
                        std::vector<int32_t>& ring, std::vector<int32_t>& passed)
{
    ring.assign(1, startArc);
    passed.clear();
    // Runs parallel to ring: nodesAt[i] is the node that ring[i] leaves. nodePos and arcPos are
    // the reverse lookups, so all four must change together.
    std::vector<int32_t> nodesAt{startNode};
    std::unordered_map<int32_t, size_t> nodePos{{startNode, 0}};
    std::unordered_map<int32_t, size_t> arcPos{{startArc, 0}};
    // A ring can hold an arc once in each direction, hence twice the arc count plus some slack.
    const size_t limit = static_cast<size_t>(2 * std::max(arcs_.used, 1) + 8);
    while (ring.size() <= limit) {
        const int32_t id = ring.back();
        const int32_t k = AbsId(id);
        if (!arcs_.IsLive(k)) return 4;
        LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
        if (arc.Count <= 3 && arc.N1 == arc.N2) {
            arc.Flag |= kElmTopology;
            return 2;
        }
        const int32_t end = id > 0 ? arc.N2 : arc.N1;
        if (end == startNode) {
            // Out and back along one arc encloses nothing, though it does return to the start
            // node.
            if (ring.size() == 2 && ring[0] == -ring[1]) {
                arc.Flag |= kElmTopology;
                return 5;
            }
            return 1;
        }
        if (!nodes_.IsLive(end) || nodes_.rec[static_cast<size_t>(end)].Count < 1) {
            // keepDangling only spares the arc its mark; the walk fails with 3 either way.
            if (!keepDangling) arc.Flag |= kElmTopology;
            return 3;
        }
        const int32_t next = NextArcAtNode(end, -id, mode & 0x3);
        if (!next) {
            // Among selected arcs a walk may simply run out of selection, so this counts as an
            // open end and marks nothing.
            if (mode & 0x1) return 3;
            nodes_.rec[static_cast<size_t>(end)].Flag |= kElmTopology;
            arc.Flag |= kElmTopology;
            return 4;
        }
        auto loop = nodePos.find(end);
        if (loop != nodePos.end()) {
            // The walk came back to a node it passed (a spur walked out and
            // back, or a loop that does not reach the start): it goes on
            // from the first visit; what it cut out was walked here.
            const size_t from = loop->second;
            // Example: arc 5 leads to node 2, where spur 6 leaves and returns. On the way back
            // ring is {5, 6, -6} and from is 1; -6 and then 6 move to passed, ring shrinks to {5},
            // and the code below enters node 2 again with the next arc.
            for (size_t i = from + 1; i < ring.size(); ++i) {
                passed.push_back(ring[i]);
                arcPos.erase(ring[i]);
                nodePos.erase(nodesAt[i]);
            }
            ring.resize(from + 1);
            nodesAt.resize(from + 1);
            passed.push_back(ring[from]);
            arcPos.erase(ring[from]);
            ring.pop_back();
            nodesAt.pop_back();
            nodePos.erase(end);
            if (ring.empty()) return 5;
        }
        // The same arc in the same direction is already in the ring, so going on would only circle
        // without reaching the start.
        if (arcPos.count(next)) {
            nodes_.rec[static_cast<size_t>(end)].Flag |= kElmTopology;
            arc.Flag |= kElmTopology;
            if (mode & 0x1000) arcs_.rec[static_cast<size_t>(AbsId(next))].Flag |= 0x20000;
            return 5;
        }
        nodePos[end] = nodesAt.size();
        nodesAt.push_back(end);
        arcPos[next] = ring.size();
        ring.push_back(next);
    }
    return 5;
}

// Returns 1 once the new polygons are in place, else 0 with stats[0] = 0. statsOut, if given,
// needs room for eight values: 0 rings kept, 1 results 2 and 4, 3 open ends, 4 folded walks, 5
// rings with mixed old neighbours, 6 micro rings. Even a build that returns 0 may have sorted the
// nodes' arc lists and set kElmTopology marks.
int QemLayer::BuildTopology(int arcFilter, int proceedOnErrors, int keepDangling, int32_t* statsOut,
                            uint32_t options, ZuProgress* progress)
{
    int32_t local[8] = {};
    int32_t* stats = statsOut ? statsOut : local;
    std::fill(stats, stats + 8, 0);
    QString message;
    if (progress) {
        progress->GetMessage(message);
        progress->SetMessage(message + QStringLiteral(" pass1 "));
        progress->RestartClock(0);
    }
    auto restoreMessage = [&] {
        if (progress) progress->SetMessage(message);
    };
    const double factor =
        ZuProfile::GetDouble(QStringLiteral("SystemEnvMgr"), QStringLiteral("MicroPolFactor"), 1.0);
    const bool directed = (options & 0x1000000) != 0;
    const int mode = (arcFilter & 0x1) | (directed ? 0x2 : 0);
    for (int32_t a = 1; a <= arcs_.used; ++a) arcs_.rec[static_cast<size_t>(a)].Skip = 0;
    // The vote for the inherited polygon reads LA and RA, so these links must refer to the old
    // polygons before pass 1. With 0x10 they are used as they stand.
    if (!(arcFilter & 0x10)) RebuildArcPolLinks(true);

    // Holes are remembered by a point inside them, since polygon ids change in the swap; the last
    // step flags whichever new polygon lies under each point.
    std::vector<_FPOINT> holeLabels;
    if (options & 0x4000000)
        for (int32_t p = 1; p <= pols_.used; ++p)
            if (pols_.IsLive(p) && (pols_.rec[static_cast<size_t>(p)].Flag & kElmHolePol)) {
                _FPOINT at;
                if (ComputePolLabelPoint(p, at, 0, 0)) holeLabels.push_back(at);
            }
    std::vector<int32_t> oldTimes;
    if (options & 0x2000000)
        for (int32_t p = 0; p <= pols_.used; ++p)
            oldTimes.push_back(pols_.IsLive(p) ? pols_.rec[static_cast<size_t>(p)].TM : 0);
    // Indexed by old polygon id and copied now because FreePols drops the records. Slot 0 is
    // unused padding.
    std::vector<_FPOINT> oldLabels(static_cast<size_t>(std::max(pols_.used, 0)) + 1);
    for (int32_t p = 1; p <= pols_.used; ++p)
        if (pols_.IsLive(p)) oldLabels[static_cast<size_t>(p)] = pols_.rec[static_cast<size_t>(p)].CP;

    // Arcs in counter-clockwise order of their leaving direction at every node.
    for (int32_t n = 1; n <= nodes_.used; ++n) {
        if (!nodes_.IsLive(n)) continue;
        LayerNode& node = nodes_.rec[static_cast<size_t>(n)];
        if (!node.A || node.Count < 2) continue;
        const _FPOINT at = node.P;
        // NextArcAtNode steps through this order, so the sort has to be done at all nodes before
        // the first TraceRing.
        std::stable_sort(node.A, node.A + node.Count,
                         [&](int32_t x, int32_t y) { return ArcLeavingLess(*this, at, x, y); });
    }

    // Pass 1: the rings.
    struct Ring {
        std::vector<int32_t> ids;
        double area;
        uint8_t micro;
        uint8_t startMark;
        uint32_t flag;
        // Old polygon id, or 0 when no arc of the ring had one on this side.
        int32_t inherits;
        FRect extent;
    };
    std::vector<Ring> rings;
    double mx = 1, my = 1;
    if (!GetMetresPerUnit(mx, my) || !(mx > 0) || !(my > 0)) mx = my = 1;
    const unsigned mask =
        progress ? progress->GetUpdateMask(static_cast<unsigned>(std::max(nodes_.used, 0))) : 0;
    bool cancelled = false;
    std::vector<int32_t> ids, passed;
    for (int32_t n = 1; n <= nodes_.used && !cancelled; ++n) {
        if (progress && ZuProgress::IsReportRow(static_cast<unsigned>(n), mask) &&
            progress->SetFraction(double(n) / std::max(nodes_.used, 1)) != 0) {
            cancelled = true;
            break;
        }
        if (!nodes_.IsLive(n)) continue;
        const std::vector<int32_t> entries(
            nodes_.rec[static_cast<size_t>(n)].A,
            nodes_.rec[static_cast<size_t>(n)].A + nodes_.rec[static_cast<size_t>(n)].Count);
        for (const int32_t e : entries) {
            const int32_t k = AbsId(e);
            if (directed && e < 0) continue;
            if (!arcs_.IsLive(k)) continue;
            LayerArc& start = arcs_.rec[static_cast<size_t>(k)];
            // Skip holds one bit per direction: 0x1 walked forwards, 0x2 walked backwards. A ring
            // {5, 7, -3} sets 0x1 on arcs 5 and 7 and 0x2 on arc 3, leaving 3 forwards free for
            // the face on its other side.
            if (start.Skip & (e > 0 ? 0x1 : 0x2)) continue;
            if (mode == 1 && !(start.Flag & kElmSelected)) continue;
            // A spur is walked with the face it hangs in, from its free end.
            {
                const int32_t far = e > 0 ? start.N2 : start.N1;
                if (nodes_.IsLive(far) && nodes_.rec[static_cast<size_t>(far)].Count == 1 &&
                    nodes_.rec[static_cast<size_t>(n)].Count > 1)
                    continue;
            }
            const int result =
                TraceRing(e, n, mode | ((options & 0x800000) ? 0x1000 : 0), keepDangling, ids, passed);
            if (result != 1) {
                if (result == 2 || result == 4) ++stats[1];
                if (result == 3) ++stats[3];
                if (result == 5) ++stats[4];
                continue;
            }
            // Marked before the area tests, so a ring rejected below is not walked again from its
            // other arcs. The passed arcs count as walked too.
            for (const std::vector<int32_t>* list : {&ids, &passed})
                for (const int32_t id : *list)
                    arcs_.rec[static_cast<size_t>(AbsId(id))].Skip |= id > 0 ? 0x1 : 0x2;
            double area = 0;
            if (!RingArea(ids.data(), static_cast<int32_t>(ids.size()), area, 0)) continue;
            // A negative area is a ring running the other way round, such as the outside of a
            // connected group of arcs. Only a directed build keeps it, as a hole.
            if ((area < 0 && !directed) || (area == 0 && !(options & 0x200000))) continue;
            Ring r{ids, area, 0, 0, 0, 0, {}};
            bool first = true;
            for (const int32_t id : ids) {
                const FRect& e2 = arcs_.rec[static_cast<size_t>(AbsId(id))].Extent;
                if (first) {
                    r.extent = e2;
                    first = false;
                } else {
                    r.extent.SetBounds(std::min(r.extent.x0, e2.x0), std::min(r.extent.y0, e2.y0),
                                       std::max(r.extent.x1, e2.x1), std::max(r.extent.y1, e2.y1));
                }
            }
            if (!(options & 0x8000000)) {
                const double dx = (r.extent.x1 - r.extent.x0) * mx, dy = (r.extent.y1 - r.extent.y0) * my;
                // Compares the extent's diagonal with the area. With one metre per unit and factor
                // 1, a 10 by 10 square passes (14.1 against 100), while a 1 by 1 square is micro
                // (1.41 against 1). A micro ring is still kept, but its count can stop the build.
                if (std::sqrt(dx * dx + dy * dy) > mx * my * std::fabs(area) * factor) {
                    ++stats[6];
                    r.micro = 1;
                    for (const int32_t id : ids)
                        arcs_.rec[static_cast<size_t>(AbsId(id))].Flag |= kElmTopology;
                }
            }
            // The old polygon most of the ring's arcs bounded on this side.
            std::vector<std::pair<int32_t, int32_t>> hist;
            for (const int32_t id : ids) {
                const LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(id))];
                // The face lies on the right of the walk, which is the arc's left side when it is
                // walked backwards.
                const int32_t side = id > 0 ? arc.RA : arc.LA;
                auto it =
                    std::find_if(hist.begin(), hist.end(), [side](const auto& h) { return h.first == side; });
                if (it == hist.end())
                    hist.emplace_back(side, 1);
                else
                    ++it->second;
            }
            if (hist.size() > 1 && !(options & 0x40000000)) {
                ++stats[5];
                for (const int32_t id : ids) arcs_.rec[static_cast<size_t>(AbsId(id))].Flag |= kElmTopology;
            }
            int32_t best = 0;
            // Sides without a polygon never win, and a tie goes to the one met first. Sides 4, 4,
            // 0, 0, 0, 9 give 4 with two votes.
            for (const auto& h : hist)
                if (h.first > 0 && h.second > best) {
                    best = h.second;
                    r.inherits = h.first;
                }
            r.startMark = (options & 0x20000000) && (start.Flag & kElmSelected) ? 1 : 0;
            if (directed && area < 0) r.flag |= kElmHolePol;
            rings.push_back(std::move(r));
            ++stats[0];
        }
    }
    for (int32_t a = 1; a <= arcs_.used; ++a) arcs_.rec[static_cast<size_t>(a)].Skip = 0;
    // Mixed neighbours, stats[5], are reported but do not stop the build.
    if (cancelled || rings.empty() || (!proceedOnErrors && stats[1] + stats[3] + stats[4] + stats[6] > 0)) {
        stats[0] = 0;
        restoreMessage();
        return 0;
    }

    // Pass 2: the new polygons, by ascending signed area.
    if (progress) progress->SetMessage(message + QStringLiteral(" pass2 "));
    // This order fixes the new ids: polygon p comes from rings[p - 1], which pass 4 relies on
    // again. Directed holes, having negative areas, come first.
    std::stable_sort(rings.begin(), rings.end(),
                     [](const Ring& x, const Ring& y) { return x.area < y.area; });
    const int32_t count = static_cast<int32_t>(rings.size());
    LayerTable<LayerPol> fresh;
    if (!fresh.rec.Grow(static_cast<size_t>(count) + 1)) {
        stats[0] = 0;
        restoreMessage();
        return 0;
    }
    bool made = true;
    for (int32_t p = 1; p <= count && made; ++p) {
        const Ring& r = rings[static_cast<size_t>(p - 1)];
        LayerPol& q = fresh.rec[static_cast<size_t>(p)];
        q.Status = 1;
        q.Micro = r.micro;
        q.StartArc = r.startMark;
        q.Flag = r.flag;
        // TM carries the old polygon id for now; timeFor reads it as the source and then puts the
        // final value there.
        q.TM = r.inherits;
        q.Extent = r.extent;
        made = SetPolBoundary(q, r.ids.data(), static_cast<int32_t>(r.ids.size()));
    }
    if (!made) {
        for (auto& q : fresh.rec) FreeList(q.PBA);
        stats[0] = 0;
        restoreMessage();
        return 0;
    }
    QemDb* oldDb = GetElmDb(kElmPol);
    // Copied before FreePols because the new attribute rows are filled from the old ones. It stays
    // null when there is no table or it has no fields.
    std::unique_ptr<QemDb> keptDb = oldDb && oldDb->GetFieldCount() > 0 ? oldDb->Dup(1) : nullptr;
    FreePols();
    // From here on the old polygons are gone and the function no longer returns 0.
    pols_ = std::move(fresh);
    pols_.used = count;

    // Pass 3: the tree.
    if (progress) progress->SetMessage(message + QStringLiteral(" pass3 "));
    if (options & 0x10000000) {
        PolType = 1;
        RebuildPolTree(nullptr, nullptr);
    } else {
        PolType = 0;
        RebuildPolTree(nullptr, nullptr);
    }
    for (int32_t p = 1; p <= count; ++p)
        pols_.rec[static_cast<size_t>(p)].StartArc &= (options & 0x10000000) ? 1 : 0;

    // Attributes of the old polygons.
    const int64_t now = NowTime();
    // With 0x80000000 TM keeps the old polygon id itself; with 0x2000000 a polygon that has a
    // source takes over that one's time; otherwise it gets the current time.
    auto timeFor = [&](int32_t p, int32_t inherited, bool copied) {
        LayerPol& q = pols_.rec[static_cast<size_t>(p)];
        if (options & 0x80000000u) {
            q.TM = inherited;
        } else if ((options & 0x2000000) && copied && inherited > 0 &&
                   inherited < static_cast<int32_t>(oldTimes.size())) {
            q.TM = oldTimes[static_cast<size_t>(inherited)];
        } else {
            SetElmTime(q, now);
        }
    };
    QemDb* polDb = GetElmDb(kElmPol);
    if (keptDb && polDb) {
        std::unique_ptr<QemDb> db = keptDb->Dup(0);
        if (db) {
            db->SetTitle(keptDb->GetTitle());
            db->SetRecordCount(count);
            db->CopyRecordFrom(0, 0, keptDb.get());
            const int32_t oldCount = keptDb->GetCount(0);
            for (int32_t p = 1; p <= count; ++p) {
                const int32_t o = pols_.rec[static_cast<size_t>(p)].TM;
                const bool copied = o > 0 && o <= oldCount && db->CopyRecordFrom(p, o, keptDb.get());
                // Row 0 serves as the default for polygons with no usable source row.
                if (!copied) db->CopyRecordFrom(p, 0, keptDb.get());
                timeFor(p, o, copied);
            }
            db->RenumberSerials();
            SetElmDb(kElmPol, db.release(), 3);
        }
    } else {
        if (polDb) polDb->SetRecordCount(count);
        for (int32_t p = 1; p <= count; ++p) {
            const int32_t o = pols_.rec[static_cast<size_t>(p)].TM;
            timeFor(p, o, o > 0);
        }
    }

    // Pass 4: label points. A point fixed by hand stays while it lies in
    // the polygon that inherits it.
    PolCPosType = static_cast<int32_t>(options & 7);
    for (int32_t p = 0; p <= count; ++p) pols_.rec[static_cast<size_t>(p)].CP = _FPOINT(0, 0, 0);
    if (options & 0x3) {
        if (progress) progress->SetMessage(message + QStringLiteral(" pass4 "));
        std::vector<_FPOINT> labels;
        ComputeAllLabelPoints(labels, 0, 0, nullptr);
        for (int32_t p = 1; p <= count && p < static_cast<int32_t>(labels.size()); ++p) {
            if (pols_.rec[static_cast<size_t>(p)].Flag & kElmHolePol) continue;
            _FPOINT cp = labels[static_cast<size_t>(p)];
            // A z of 2 marks a fixed point, so with this option the computed points are themselves
            // kept by later builds under the test below.
            if ((options & 0x2) && cp.z > 0) cp.z = 2;
            pols_.rec[static_cast<size_t>(p)].CP = cp;
        }
    }
    for (int32_t p = 1; p <= count; ++p) {
        const Ring& r = rings[static_cast<size_t>(p - 1)];
        if (r.inherits <= 0 || r.inherits >= static_cast<int32_t>(oldLabels.size())) continue;
        const _FPOINT fixed = oldLabels[static_cast<size_t>(r.inherits)];
        // If old polygon 4 was split into 9 and 12, both inherit its point, but only the one that
        // contains it keeps it.
        if (fixed.z == 2 && FindPolAt(fixed, 0, 0) == p) pols_.rec[static_cast<size_t>(p)].CP = fixed;
    }

    RebuildArcPolLinks(false);
    for (const _FPOINT& at : holeLabels)
        if (const int32_t p = FindPolAt(at, 0, 0)) pols_.rec[static_cast<size_t>(p)].Flag |= kElmHolePol;
    SetModified(true);
    PolType = 0;
    restoreMessage();
    return 1;
}
