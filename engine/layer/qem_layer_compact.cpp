// Compaction: dead elements removed, survivors renumbered in their order,
// every reference between elements and every attribute database rewritten
// so that record i still belongs to element i.

#include <vector>

#include "engine/db/qem_db.h"
#include "engine/layer/layer_db_form.h"
#include "engine/layer/qem_layer.h"

namespace {

// Old-to-new index map of one table (0 for a dead element), the keep
// flags for its database and the number of live records.
struct IndexMap {
    std::vector<int32_t> to;
    std::vector<uint8_t> keep;
    int32_t live = 0;

    template <class R>
    explicit IndexMap(const LayerTable<R>& t)
    {
        const int32_t used = std::min(t.used, t.Capacity() - 1);
        to.assign(static_cast<size_t>(std::max(used, 0) + 1), 0);
        keep.assign(to.size(), 0);
        for (int32_t i = 1; i <= used; ++i)
            if (IsLiveRecord(t.rec[static_cast<size_t>(i)])) {
                to[static_cast<size_t>(i)] = ++live;
                keep[static_cast<size_t>(i)] = 1;
            }
    }
    int32_t Used() const { return static_cast<int32_t>(to.size()) - 1; }
    bool AnyDead() const { return live != Used(); }
    // The new index of an old one, 0 for a dead or unknown element.
    int32_t operator()(int32_t old) const
    {
        return old >= 1 && old < static_cast<int32_t>(to.size()) ? to[static_cast<size_t>(old)] : 0;
    }
};

// Moves the live records down to 1, 2, ... in their order; the slots left
// behind are zeroed so that no list pointer stays twice in the table.
template <class R>
void MoveDown(LayerTable<R>& t, const IndexMap& map)
{
    for (int32_t i = 1; i <= map.Used(); ++i) {
        const int32_t to = map(i);
        if (to && to != i) t.rec[static_cast<size_t>(to)] = t.rec[static_cast<size_t>(i)];
    }
    for (int32_t i = map.live + 1; i <= map.Used(); ++i) t.rec[static_cast<size_t>(i)] = R{};
    t.used = map.live;
}

// Rewrites a list through a map and drops the entries that named dead
// elements; signed entries keep their sign. Returns the new count.
int32_t RemapList(int32_t* list, int32_t count, const IndexMap& map, bool signedEntries)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = list[i];
        const int32_t to = signedEntries && e < 0 ? -map(-e) : map(e);
        if (to != 0) list[kept++] = to;
    }
    return kept;
}

}  // namespace

void QemLayer::CleanUnionMembers(int memberKind, int pack)
{
    const int slot = LayerElmTypeToDbIndex(memberKind);
    if (slot < 0 || slot > 3) return;
    LayerTable<LayerUnion>& t = unions_[static_cast<size_t>(slot)];
    if (t.used <= 0 || t.Capacity() == 0) return;
    const int32_t used = std::min(t.used, t.Capacity() - 1);
    int32_t live = 0;
    for (int32_t u = 1; u <= used; ++u) {
        LayerUnion& un = t.rec[static_cast<size_t>(u)];
        if (!IsLiveRecord(un)) continue;
        int32_t kept = 0;
        for (int32_t m = 0; m < un.Count; ++m)
            if (IsLiveElm(memberKind, un.Members[m], 0)) un.Members[kept++] = un.Members[m];
        un.Count = kept;
        if (kept == 0) {
            FreeList(un.Members);
            un.Members = nullptr;
            un.Status = 0;
        } else {
            ++live;
        }
    }
    if (pack != 1 || live == used) return;
    int32_t to = 0;
    for (int32_t u = 1; u <= used; ++u) {
        LayerUnion& un = t.rec[static_cast<size_t>(u)];
        if (!IsLiveRecord(un)) continue;
        if (++to != u) t.rec[static_cast<size_t>(to)] = un;
    }
    for (int32_t u = to + 1; u <= used; ++u) t.rec[static_cast<size_t>(u)] = LayerUnion{};
    t.used = to;
}

int QemLayer::Compact()
{
    if (HasLinkValues()) return 0;
    ++geometryStamp_;  // the survivors are renumbered
    LoadDeferred(0, nullptr);
    bool damaged = false;

    // A database follows its elements: results cleared while detached,
    // then the records of the dead elements packed out.
    auto packDb = [this](int slot, const IndexMap& map) {
        QemDb* db = dbs_[static_cast<size_t>(slot)];
        if (!db) return;
        db->SetOwner(nullptr, 0);
        db->ClearResults();
        db->SetOwner(this, DbSlotToElmType(slot));
        PackLayerDbRecords(*db, map.keep, map.Used());
        db->QemBase::SetModified(false);
    };

    CleanUnionMembers(kElmNode, 1);
    CleanUnionMembers(kElmArc, 1);
    CleanUnionMembers(kElmPol, 1);
    CleanUnionMembers(kElmPnt, 1);

    // Points, and the members of the unions of points.
    if (pnts_.used > 0) {
        const IndexMap map(pnts_);
        if (map.AnyDead()) {
            packDb(kSlotPnt, map);
            MoveDown(pnts_, map);
        }
        LayerTable<LayerUnion>& t = unions_[kSlotPnt];
        for (int32_t u = 1; u <= t.used && u < t.Capacity(); ++u)
            if (LayerUnion& un = t.rec[static_cast<size_t>(u)]; IsLiveRecord(un))
                un.Count = RemapList(un.Members, un.Count, map, false);
    }

    // Control points into a new array that holds just the live ones.
    if (nrmPnts_.used > 0) {
        const IndexMap map(nrmPnts_);
        LayerRecords<LayerNrmPnt> fresh;
        if (fresh.Grow(static_cast<size_t>(map.live) + 1)) {
            for (int32_t i = 1; i <= map.Used(); ++i)
                if (const int32_t to = map(i))
                    fresh[static_cast<size_t>(to)] = nrmPnts_.rec[static_cast<size_t>(i)];
            nrmPnts_.rec = std::move(fresh);
            nrmPnts_.used = map.live;
        } else {
            MoveDown(nrmPnts_, map);
        }
    }

    const IndexMap nodeMap(nodes_);
    const IndexMap arcMap(arcs_);
    packDb(kSlotNode, nodeMap);
    packDb(kSlotArc, arcMap);

    // Nodes: arc lists renumbered; entries that named a dead arc go, so
    // that every entry still names an arc that ends at the node.
    for (int32_t i = 1; i <= nodeMap.Used(); ++i)
        if (!nodeMap(i)) {
            LayerNode& n = nodes_.rec[static_cast<size_t>(i)];
            FreeList(n.A);
            n.A = nullptr;
        }
    MoveDown(nodes_, nodeMap);
    for (int32_t i = 1; i <= nodeMap.live; ++i) {
        LayerNode& n = nodes_.rec[static_cast<size_t>(i)];
        int32_t kept = 0;
        for (int32_t k = 0; k < n.Count; ++k) {
            const int32_t e = n.A[k];
            const int32_t a = e < 0 ? -e : e;
            if (a > arcMap.Used()) {
                damaged = true;
                n.A[kept++] = e;
                continue;
            }
            const int32_t to = arcMap(a);
            if (to) n.A[kept++] = e < 0 ? -to : to;
        }
        n.Count = kept;
        if (kept == 0) {
            FreeList(n.A);
            n.A = nullptr;
        }
    }

    // Arcs: end nodes renumbered (a dead node leaves 0).
    for (int32_t i = 1; i <= arcMap.Used(); ++i)
        if (!arcMap(i)) {
            LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
            FreeList(a.AP);
            a.AP = nullptr;
        }
    MoveDown(arcs_, arcMap);
    arcs_.used = arcMap.Used();  // the extension records renumber against it below
    for (int32_t i = 1; i <= arcMap.live; ++i) {
        LayerArc& a = arcs_.rec[static_cast<size_t>(i)];
        for (int32_t* end : {&a.N1, &a.N2}) {
            if (*end >= 1 && *end <= nodeMap.Used())
                *end = nodeMap(*end);
            else if (*end != 0)
                damaged = true;
        }
    }

    // Polygons: boundaries renumbered; one that names a dead arc dies.
    int32_t kept = 0;
    const int32_t polUsed = std::min(pols_.used, pols_.Capacity() - 1);
    for (int32_t i = 1; i <= polUsed; ++i) {
        LayerPol& p = pols_.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(p)) continue;
        bool whole = true;
        for (int32_t b = 0; b < p.BoundaryCount; ++b) {
            const int32_t e = p.PBA[b];
            const int32_t a = e < 0 ? -e : e;
            const int32_t to = arcMap(a);
            if (to < 1) {
                whole = false;
                break;
            }
            p.PBA[b] = e < 0 ? -to : to;
        }
        if (whole)
            ++kept;
        else
            p.Status = 0;
    }
    const bool polsRebuilt = polUsed > 0 && kept != polUsed;
    IndexMap polMap(pols_);
    if (polsRebuilt) {
        LayerRecords<LayerPol> fresh;
        if (fresh.Grow(static_cast<size_t>(kept) + 1)) {
            fresh[0] = pols_.rec[0];
            for (int32_t i = 1; i <= polUsed; ++i) {
                LayerPol& p = pols_.rec[static_cast<size_t>(i)];
                if (const int32_t to = polMap(i)) {
                    fresh[static_cast<size_t>(to)] = p;
                } else {
                    FreeList(p.PBA);
                    FreeList(p.PCH);
                }
            }
            // Parents and child lists renumbered; a polygon whose parent
            // died becomes top level, so it joins the root's list.
            std::vector<int32_t> orphans;
            for (int32_t i = 0; i <= kept; ++i) {
                LayerPol& p = fresh[static_cast<size_t>(i)];
                if (i != 0) {
                    const int32_t parent = p.PAR;
                    p.PAR = polMap(parent);
                    if (parent != 0 && p.PAR == 0) orphans.push_back(i);
                }
                p.ChildCount = RemapList(p.PCH, p.ChildCount, polMap, false);
            }
            if (!orphans.empty()) {
                LayerPol& root = fresh[0];
                std::vector<int32_t> children(root.PCH, root.PCH + root.ChildCount);
                children.insert(children.end(), orphans.begin(), orphans.end());
                SetPolChildren(root, children.data(), static_cast<int32_t>(children.size()));
            }
            pols_.rec = std::move(fresh);
            packDb(kSlotPol, polMap);
            pols_.used = kept;
            RebuildArcPolLinks(false);
        }
    }

    // Unions of arcs and nodes, and of polygons when they moved.
    auto remapUnions = [this](int memberKind, const IndexMap& map) {
        LayerTable<LayerUnion>& t = unions_[static_cast<size_t>(LayerElmTypeToDbIndex(memberKind))];
        for (int32_t u = 1; u <= t.used && u < t.Capacity(); ++u) {
            LayerUnion& un = t.rec[static_cast<size_t>(u)];
            if (!IsLiveRecord(un)) continue;
            un.Count = RemapList(un.Members, un.Count, map, false);
            if (un.Count == 0) {
                FreeList(un.Members);
                un.Members = nullptr;
                un.Status = 0;
            }
        }
    };
    remapUnions(kElmArc, arcMap);
    remapUnions(kElmNode, nodeMap);
    if (polsRebuilt) remapUnions(kElmPol, polMap);

    arcExts_->Renumber(arcMap.to.data(), static_cast<int32_t>(arcMap.to.size()));
    arcs_.used = arcMap.live;
    nodes_.used = nodeMap.live;

    PurgeCells(nullptr);

    const bool none[5] = {!HasLiveNodes(), !HasLiveArcs(), !HasLivePols(), !HasLivePnts(), !HasLiveCells()};
    for (int slot = 0; slot < 5; ++slot)
        if (none[slot] && dbs_[static_cast<size_t>(slot)]) dbs_[static_cast<size_t>(slot)]->SetRecordCount(0);

    if (damaged) CheckTopology(255, nullptr, nullptr);
    SetModified(true);
    return 1;
}
