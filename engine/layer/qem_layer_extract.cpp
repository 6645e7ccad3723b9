// Extracting flagged elements: a new layer with the same settings and
// attribute fields that holds the flagged arcs (with the arcs of flagged
// polygons and their end nodes), polygons and points. The source is read
// only: its flags are spread in a copy of their own.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"

namespace {

int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

// A signed reference through a map: +k to +map[k], -k to -map[k]; 0 when
// the element was not copied.
int32_t MapId(const std::vector<int32_t>& map, int32_t id)
{
    const int32_t k = AbsId(id);
    if (k <= 0 || static_cast<size_t>(k) >= map.size()) return 0;
    return id < 0 ? -map[static_cast<size_t>(k)] : map[static_cast<size_t>(k)];
}

void CopyRecord(QemDb* to, int32_t dst, QemDb* from, int32_t src)
{
    if (!to || !from) return;
    if (to->GetCount(0) < dst) to->SetRecordCount(dst);
    to->CopyRecordFrom(dst, src, from);
}

}  // namespace

std::unique_ptr<QemLayer> QemLayer::ExtractFlagged()
{
    std::unique_ptr<QemLayer> out = Dup(0);
    if (!out) return nullptr;
    QemLayer& to = *out;

    // The flags as the extraction spreads them.
    std::vector<uint8_t> arcOn(static_cast<size_t>(arcs_.used) + 1, 0),
        nodeOn(static_cast<size_t>(nodes_.used) + 1, 0);
    for (int32_t a = 1; a <= arcs_.used; ++a)
        if (arcs_.IsLive(a) && (arcs_.rec[static_cast<size_t>(a)].Flag & kElmSelected))
            arcOn[static_cast<size_t>(a)] = 1;
    auto flagArc = [&](int32_t id) {
        const int32_t k = AbsId(id);
        if (arcs_.IsLive(k)) arcOn[static_cast<size_t>(k)] = 1;
    };
    auto flaggedPol = [&](int32_t p) {
        return pols_.IsLive(p) && (pols_.rec[static_cast<size_t>(p)].Flag & kElmSelected) &&
               !(pols_.rec[static_cast<size_t>(p)].Flag & kElmHolePol);
    };
    for (int32_t p = 1; p <= pols_.used; ++p) {
        if (!flaggedPol(p)) continue;
        const LayerPol& q = pols_.rec[static_cast<size_t>(p)];
        for (int32_t b = 0; q.PBA && b < q.BoundaryCount; ++b) flagArc(q.PBA[b]);
        // The arcs of its holes whose outer side is this polygon.
        for (int32_t c = 0; q.PCH && c < q.ChildCount; ++c) {
            if (!pols_.IsLive(q.PCH[c])) continue;
            const LayerPol& hole = pols_.rec[static_cast<size_t>(q.PCH[c])];
            for (int32_t b = 0; hole.PBA && b < hole.BoundaryCount; ++b) {
                const LayerArc* arc = GetArc(AbsId(hole.PBA[b]));
                if (arc && (hole.PBA[b] > 0 ? arc->LA : arc->RA) == p) flagArc(hole.PBA[b]);
            }
        }
    }
    for (int32_t a = 1; a <= arcs_.used; ++a) {
        if (!arcOn[static_cast<size_t>(a)]) continue;
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
        for (const int32_t n : {arc.N1, arc.N2})
            if (n >= 1 && n <= nodes_.used) nodeOn[static_cast<size_t>(n)] = 1;
    }

    // Nodes, with their arc lists as they are until the arcs have their
    // new numbers.
    std::vector<int32_t> nodeMap(static_cast<size_t>(nodes_.used) + 10, 0),
        arcMap(static_cast<size_t>(arcs_.used) + 10, 0);
    for (int32_t n = 1; n <= nodes_.used; ++n) {
        if (!nodeOn[static_cast<size_t>(n)] || !nodes_.IsLive(n)) continue;
        const LayerNode& node = nodes_.rec[static_cast<size_t>(n)];
        const int32_t k = to.AddNodeRec(1, 0, &node.P, -999);
        if (!k) return nullptr;
        to.SetNodeArcs(*to.GetNode(k), node.A, node.A ? node.Count : 0);
        CopyRecord(to.GetElmDb(kElmNode), k, GetElmDb(kElmNode), n);
        nodeMap[static_cast<size_t>(n)] = k;
    }
    // Arcs, their ends exactly on their nodes, and their current extension
    // records.
    for (int32_t a = 1; a <= arcs_.used; ++a) {
        if (!arcOn[static_cast<size_t>(a)]) continue;
        const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
        const int32_t k = to.AddArcRec(1, 0, MapId(nodeMap, arc.N1), MapId(nodeMap, arc.N2), -999);
        if (!k) return nullptr;
        LayerArc& copy = *to.GetArc(k);
        to.SetArcPoints(copy, arc.AP, arc.AP ? arc.Count : 0);
        if (copy.AP && copy.Count > 0) {
            if (const LayerNode* n1 = to.GetNode(copy.N1)) copy.AP[0] = n1->P;
            if (const LayerNode* n2 = to.GetNode(copy.N2)) copy.AP[copy.Count - 1] = n2->P;
        }
        copy.CP = arc.CP;
        copy.Flag = arc.Flag;
        to.UpdateArcExtent(&copy);
        CopyRecord(to.GetElmDb(kElmArc), k, GetElmDb(kElmArc), a);
        if (const SplineFit* fit = GetArcExt(a, 0)) {
            std::unique_ptr<SplineFit> clone = fit->Clone();
            clone->Arc = k;
            clone->Time = copy.TM;
            to.GetArcExts().Add(std::move(clone));
        }
        arcMap[static_cast<size_t>(a)] = k;
    }
    for (int32_t n = 1; n <= to.GetUsedCount(kElmNode); ++n) {
        LayerNode* node = to.GetNode(n);
        if (!node) continue;
        std::vector<int32_t> kept;
        for (int32_t i = 0; node->A && i < node->Count; ++i)
            if (const int32_t id = MapId(arcMap, node->A[i])) kept.push_back(id);
        to.SetNodeArcs(*node, kept.data(), static_cast<int32_t>(kept.size()));
    }

    // Polygons: the flagged ones (not holes, or holes without a parent),
    // each with its holes (and, in a flat layer, its children) as hole
    // records. A polygon whose boundary lost an arc is not copied.
    std::vector<int32_t> parentOf(static_cast<size_t>(pols_.used) + 1, 0);
    for (int32_t p = 0; p <= pols_.used && p < pols_.Capacity(); ++p) {
        if (p != 0 && !pols_.IsLive(p)) continue;
        const LayerPol& q = pols_.rec[static_cast<size_t>(p)];
        for (int32_t c = 0; q.PCH && c < q.ChildCount; ++c)
            if (q.PCH[c] >= 1 && q.PCH[c] <= pols_.used) parentOf[static_cast<size_t>(q.PCH[c])] = p;
    }
    QemDb* polFrom = GetElmDb(kElmPol);
    auto copyPol = [&](int32_t p, uint32_t flag) {
        const LayerPol& q = pols_.rec[static_cast<size_t>(p)];
        std::vector<int32_t> ring;
        for (int32_t b = 0; q.PBA && b < q.BoundaryCount; ++b) {
            const int32_t id = MapId(arcMap, q.PBA[b]);
            if (!id) return;
            ring.push_back(id);
        }
        const int32_t k = to.AddPol(ring.data(), static_cast<int32_t>(ring.size()), -999, -1);
        if (!k) return;
        LayerPol& copy = *to.GetPol(k);
        copy.CP = q.CP;
        copy.Flag = flag;
        CopyRecord(to.GetElmDb(kElmPol), k, polFrom, p);
    };
    for (int32_t p = 1; p <= pols_.used; ++p) {
        if (!pols_.IsLive(p)) continue;
        const LayerPol& q = pols_.rec[static_cast<size_t>(p)];
        if (!(q.Flag & kElmSelected) || ((q.Flag & kElmHolePol) && parentOf[static_cast<size_t>(p)] > 0))
            continue;
        copyPol(p, q.Flag & kElmHolePol);
        for (int32_t c = 0; q.PCH && c < q.ChildCount; ++c) {
            const int32_t child = q.PCH[c];
            if (!pols_.IsLive(child)) continue;
            if (PolType != 0 || (pols_.rec[static_cast<size_t>(child)].Flag & kElmHolePol))
                copyPol(child, kElmHolePol);
        }
    }
    if (to.GetUsedCount(kElmPol) > 0) {
        if (QemDb* db = to.GetElmDb(kElmPol)) db->SetRecordCount(to.GetUsedCount(kElmPol));
        to.PolType = PolType;
        to.UpdateAllExtents();
        to.RebuildPolTree(nullptr);
        to.RebuildArcPolLinks(false);
        to.UpdateAllExtents();
    }

    for (int32_t i = 1; i <= pnts_.used; ++i) {
        if (!pnts_.IsLive(i) || !(pnts_.rec[static_cast<size_t>(i)].Flag & kElmSelected)) continue;
        const int32_t k = to.AddPnt(1, &pnts_.rec[static_cast<size_t>(i)].P, -999);
        if (!k) return nullptr;
        CopyRecord(to.GetElmDb(kElmPnt), k, GetElmDb(kElmPnt), i);
    }

    to.CheckTopology(1, nullptr, nullptr);
    for (const int kind : {kElmNode, kElmArc, kElmPol, kElmPnt})
        to.SetFlagsAll(kind, ~uint32_t{kElmHolePol | kElmCalcMark}, 0);
    return out;
}
