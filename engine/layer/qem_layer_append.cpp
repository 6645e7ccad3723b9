// Appending a layer: the live elements of a source layer and their
// attribute records added to this one, renumbered densely. The source is
// read only: a topology check that would repair it runs on a copy of its
// own, and its coordinates are carried into this layer's frame, which stays.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/layer_topology.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_progress.h"

namespace {

const QString kLayerTitleField = QStringLiteral("@LayerTitle");

int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

int32_t MapId(const std::vector<int32_t>& map, int32_t id)
{
    const int32_t k = AbsId(id);
    if (k <= 0 || static_cast<size_t>(k) >= map.size()) return 0;
    return id < 0 ? -map[static_cast<size_t>(k)] : map[static_cast<size_t>(k)];
}

// The coordinate system a frame's data are in: plane rectangular system,
// UTM zone, degrees, or none to go by (local and paper without a system).
struct DataSystem {
    int kind = 0;  // 0 none, 1 plane rectangular, 2 degrees, 4 UTM
    int32_t zone = 0;
    bool operator==(const DataSystem&) const = default;
};

DataSystem SystemOf(const CoordInfo& f)
{
    const CoordInfoRecord& r = f.Rec();
    if (f.IsDegree()) return {2, 0};
    if ((r.Type == CoordInfo::kPlane || r.Type == CoordInfo::kPaper) && r.RectKei >= 1 && r.RectKei <= 19)
        return {1, r.RectKei};
    if (r.Type == CoordInfo::kPlane && r.UtmZone >= 1 && r.UtmZone <= 60) return {4, r.UtmZone};
    return {};
}

// Source data positions into the destination's frame: through degrees
// when both frames name a system and the systems differ; else as they are.
class FrameTransform {
public:
    FrameTransform(const CoordInfo& from, const CoordInfo& to) : from_(from), to_(to)
    {
        const DataSystem a = SystemOf(from), b = SystemOf(to);
        active_ = a.kind != 0 && b.kind != 0 && !(a == b);
    }
    bool IsActive() const { return active_; }
    _FPOINT operator()(const _FPOINT& p)
    {
        if (!active_) return p;
        _FPOINT deg, out;
        if (!from_.DataToDeg(p, deg) || !to_.DegToData(deg, out)) return p;
        out.z = p.z;
        return out;
    }

private:
    CoordInfo from_, to_;
    bool active_ = false;
};

// One database's field map: per source field the destination field or -1,
// and whether the value travels as text.
struct FieldMap {
    std::vector<int32_t> to;
    std::vector<uint8_t> text;
};

bool IsCalculated(const QemDb& db, int32_t field)
{
    const QemDbField* f = db.GetField(field);
    return !f || db.IsFieldDerived(field) || f->GetStorageType() == kStorageCalculated;
}

FieldMap BuildFieldMap(QemDb* to, QemDb* from, bool addMissing, bool noMatching, bool sameType)
{
    FieldMap map;
    if (!to || !from) return map;
    const int32_t n = from->GetFieldCount();
    map.to.assign(static_cast<size_t>(n), -1);
    map.text.assign(static_cast<size_t>(n), 0);
    for (int32_t f = 0; f < n; ++f) {
        const QemDbField* src = from->GetField(f);
        if (!src) continue;
        const QString name = src->GetName();
        int32_t match = -1;
        // Names compare exactly, case included.
        for (int32_t j = 0; !noMatching && j < to->GetFieldCount(); ++j) {
            const QemDbField* dst = to->GetField(j);
            if (!dst || dst->GetName() != name || (sameType && dst->Type != src->Type)) continue;
            match = j;
            break;
        }
        if (match >= 0) {
            map.text[static_cast<size_t>(f)] = to->GetField(match)->GetStorageType() != src->GetStorageType();
            map.to[static_cast<size_t>(f)] = IsCalculated(*to, match) ? -1 : match;
            continue;
        }
        if (!addMissing || !to->AddFieldClone(src)) continue;
        const int32_t added = to->GetFieldCount() - 1;
        map.to[static_cast<size_t>(f)] = IsCalculated(*to, added) ? -1 : added;
    }
    return map;
}

// The attribute copy of one element: by position as text, or by name
// through the map (text or raw value), then the source's title.
void CopyAttributes(QemDb* to, int32_t dst, QemDb* from, int32_t src, bool byPosition, const FieldMap* map,
                    int32_t titleField, const QString& title)
{
    if (!to || !from) return;
    if (byPosition) {
        const int32_t n = std::min(from->GetFieldCount(), to->GetFieldCount());
        for (int32_t f = 0; f < n; ++f) {
            if (IsCalculated(*to, f)) continue;
            to->SetValueText(f, dst, from->GetValueText(f, src, 0));
        }
        return;
    }
    if (!map) return;
    for (size_t f = 0; f < map->to.size(); ++f) {
        const int32_t j = map->to[f];
        if (j < 0) continue;
        const int32_t field = static_cast<int32_t>(f);
        if (map->text[f]) {
            to->SetValueText(j, dst, from->GetValueText(field, src, 0));
            continue;
        }
        // An absent value is stored as the empty value.
        if (const void* value = from->GetValuePtr(field, src, 0))
            to->SetValue(j, dst, value, 0);
        else
            to->SetValueText(j, dst, QString());
    }
    if (titleField >= 0) to->SetValueText(titleField, dst, title);
}

// The one change time of an append given to the attribute records it
// writes (QemDb::SetChangeTime); each database's own setting comes back
// when the append ends, however it ends.
class ChangeTimeScope {
public:
    ChangeTimeScope(const QemLayer& layer, int64_t now)
    {
        for (int kind : {kElmNode, kElmArc, kElmPol, kElmPnt, kElmCell})
            if (QemDb* db = layer.GetElmDb(kind)) {
                saved_.push_back({db, db->GetChangeTime()});
                db->SetChangeTime(now);
            }
    }
    ~ChangeTimeScope()
    {
        for (const auto& [db, time] : saved_) db->SetChangeTime(time);
    }
    ChangeTimeScope(const ChangeTimeScope&) = delete;
    ChangeTimeScope& operator=(const ChangeTimeScope&) = delete;

private:
    std::vector<std::pair<QemDb*, int64_t>> saved_;
};

}  // namespace

int32_t QemLayer::EnsureLayerTitleField(int type)
{
    QemDb* db = GetElmDb(type);
    if (!db) return -1;
    for (int32_t j = 0; j < db->GetFieldCount(); ++j)
        if (const QemDbField* f = db->GetField(j); f && f->GetName() == kLayerTitleField) return j;
    if (!db->AddNamedField(kFieldString, kLayerTitleField, 0, 0)) return -1;
    const int32_t field = db->GetFieldCount() - 1;
    const QString title = GetTitle();
    for (int32_t r = db->GetCount(0); r >= 1; --r) db->SetValueText(field, r, title);
    return field;
}

int QemLayer::AppendLayer(QemLayer* source, uint32_t options, uint32_t treeOptions, ZuProgress* progress)
{
    if (!source) return 0;
    if (options == 0xFFFFFFFFu) options = 0x7FFFFFFF;

    // The check may repair what it reads: a source it would change is
    // checked on a copy, never on the caller's layer; a sound one is read
    // as it is (a copy of a large layer cost as much as the append).
    source->LoadDeferred(0, nullptr);
    std::unique_ptr<QemLayer> copy;
    if (source == this || !source->IsTopologySound(3)) {
        copy = source->Dup(1 | 0x1000 | 0x2000 | 0x8000);
        if (!copy) return 0;
        // Rebuilt nodes end the check before its polygon pass: once more.
        if (copy->CheckTopology(3, nullptr, progress)) {
            if (progress && progress->IsCancelled()) return 0;
            copy->CheckTopology(3, nullptr, progress);
        }
    }
    if (progress && progress->IsCancelled()) return 0;
    QemLayer& src = copy ? *copy : *source;
    const QString title = source->GetTitle();

    const int32_t srcNodes = src.nodes_.used, srcArcs = src.arcs_.used, srcPols = src.pols_.used,
                  srcPnts = src.pnts_.used;
    if (!ReserveNodes(nodes_.used + srcNodes + 10) || !ReserveArcs(arcs_.used + srcArcs + 10) ||
        !ReservePols(pols_.used + srcPols + 10) || !ReservePnts(pnts_.used + srcPnts + 10))
        return 0;

    FrameTransform xf(src, *this);

    // Options reduced to what the source holds.
    auto anyLive = [](const auto& table, auto extra) {
        for (int32_t i = 1; i <= table.used; ++i)
            if (table.IsLive(i) && extra(table.rec[static_cast<size_t>(i)])) return true;
        return false;
    };
    auto all = [](const auto&) { return true; };
    if (!anyLive(src.arcs_, all)) options &= ~0x1u;
    if (!(options & 0x1) || !anyLive(src.pols_, [](const LayerPol& p) { return !(p.Flag & kElmHolePol); }))
        options &= ~0x4u;
    if (!anyLive(src.pnts_, all)) options &= ~0x8u;
    bool hasCells = false;
    for (int32_t i = 1; i <= src.cells_.used && !hasCells; ++i)
        hasCells = src.cells_.rec[static_cast<size_t>(i)].col >= 0;
    if (src.gridColumns_ < 1 || src.gridRows_ < 1 || !hasCells) options &= ~0x1000u;
    if (!(options & 0x1)) options &= ~(0x10u | 0x20u | 0x10000u | 0x20000u);
    if (!(options & 0x4)) options &= ~(0x40u | 0x40000u);
    if (!(options & 0x8)) options &= ~(0x80u | 0x80000u);
    if (!(options & 0x1000)) options &= ~0x2000u;

    const bool noMatching = options & 0x80000000u;
    const bool sameType = treeOptions & 0x2;
    struct Slot {
        int kind;
        uint32_t byName, byPosition, addMissing;
    };
    const Slot kinds[] = {{kElmNode, 0x20, 0x20000, 0x200},
                          {kElmArc, 0x10, 0x10000, 0x100},
                          {kElmPol, 0x40, 0x40000, 0x400},
                          {kElmPnt, 0x80, 0x80000, 0x800},
                          {kElmCell, 0x2000, 0, 0x4000}};
    FieldMap maps[6];
    for (const Slot& s : kinds)
        if (options & s.byName)
            maps[s.kind] = BuildFieldMap(GetElmDb(s.kind), src.GetElmDb(s.kind), options & s.addMissing,
                                         noMatching, sameType);
    const bool withTitle = options & 0x40000000u;
    const bool copyFlag = options & 0x10000000u, copyTime = options & 0x20000000u;
    // The databases of each kind, found once: the copy asks per element.
    QemDb *toDb[6] = {}, *fromDb[6] = {};
    for (const Slot& s : kinds) toDb[s.kind] = GetElmDb(s.kind), fromDb[s.kind] = src.GetElmDb(s.kind);
    auto copyAttrs = [&](int kind, int32_t dst, int32_t from, int32_t titleField) {
        uint32_t byName = 0, byPosition = 0;
        for (const Slot& s : kinds)
            if (s.kind == kind) byName = s.byName, byPosition = s.byPosition;
        const bool position = byPosition && (options & byPosition);
        if (!position && !(options & byName)) return;
        CopyAttributes(toDb[kind], dst, fromDb[kind], from, position,
                       (options & byName) ? &maps[kind] : nullptr, titleField, title);
    };
    auto titleFieldFor = [&](int kind, uint32_t byName) {
        return withTitle && (options & byName) ? EnsureLayerTitleField(kind) : -1;
    };
    auto cancelled = [&](int32_t i, int32_t total, unsigned mask) {
        return progress && ZuProgress::IsReportRow(static_cast<unsigned>(i), mask) &&
               (progress->SetPos(i, total) || progress->IsCancelled());
    };

    std::vector<int32_t> nodeMap(static_cast<size_t>(srcNodes) + 10, 0),
        arcMap(static_cast<size_t>(srcArcs) + 10, 0), polMap(static_cast<size_t>(srcPols) + 10, 0),
        pntMap(static_cast<size_t>(srcPnts) + 10, 0);
    // The source's unions of a kind re-created over the mapped members.
    auto copyUnions = [&](int kind, const std::vector<int32_t>& map) {
        const int32_t n = src.GetUsedCount(20 + kind);
        for (int32_t u = 1; u <= n; ++u) {
            const LayerUnion* un = src.GetUnion(kind, u);
            if (!un || !un->Members || un->Count < 1) continue;
            std::vector<int32_t> members(static_cast<size_t>(un->Count), 0);
            for (int32_t m = 0; m < un->Count; ++m)
                members[static_cast<size_t>(m)] = MapId(map, un->Members[m]);
            const int32_t k = AddUnion(kind, 1, un->Count, members.data());
            if (k && un->Pilot > 0) SetUnionPilot(kind, k, un->Pilot, 1);
        }
    };

    const int32_t firstNode = nodes_.used + 1;
    // One change time for the whole append: the clock read per element
    // cost as much as copying its points.
    const int64_t now = NowTime();
    const ChangeTimeScope changeTime(*this, now);
    if (options & 0x1) {
        const int32_t nodeTitle = titleFieldFor(kElmNode, 0x20), arcTitle = titleFieldFor(kElmArc, 0x10);
        // The new nodes' lists and arcs' points carved from one block: an
        // allocation per list cost a large append a fifth of its time, and
        // freeing the layer as much again. Without the block, one each.
        const auto listOf = [](const LayerNode& node) { return node.A && node.Count > 0 ? node.Count : 0; };
        const auto pointsOf = [](const LayerArc& arc) { return arc.AP && arc.Count > 0 ? arc.Count : 0; };
        size_t pointBytes = 0, listBytes = 0;
        int32_t liveNodes = 0, liveArcs = 0;
        for (int32_t n = 1; n <= srcNodes; ++n)
            if (src.nodes_.IsLive(n)) {
                ++liveNodes;
                listBytes +=
                    sizeof(int32_t) * static_cast<size_t>(listOf(src.nodes_.rec[static_cast<size_t>(n)]));
            }
        for (int32_t a = 1; a <= srcArcs; ++a)
            if (src.arcs_.IsLive(a)) {
                ++liveArcs;
                pointBytes +=
                    sizeof(_FPOINT) * static_cast<size_t>(pointsOf(src.arcs_.rec[static_cast<size_t>(a)]));
            }
        auto* block =
            pointBytes + listBytes ? static_cast<uint8_t*>(AddListBlock(pointBytes + listBytes)) : nullptr;
        // Points first: the block's alignment suits them, and their bytes
        // keep the lists after them aligned.
        auto* nextPoints = block ? reinterpret_cast<_FPOINT*>(block) : nullptr;
        auto* nextList = block ? reinterpret_cast<int32_t*>(block + pointBytes) : nullptr;
        // New elements made as AddNodeRec and AddArcRec make them (the
        // room is reserved above), each database grown once for all of
        // them: growing it, reserving and marking the layer per element
        // cost a large append a fifth of its time. A database holding
        // records past the elements grows per element, as they would.
        const auto growOnce = [&](int slot, int32_t used, int32_t added) {
            QemDb* db = dbs_[static_cast<size_t>(slot)];
            return !db || (db->GetCount(0) <= used && db->SetRecordCount(used + added));
        };
        const auto newRecord = [&](auto& table, int slot, bool grown) {
            const int32_t index = table.used + 1;
            table.used = index;
            if (QemDb* db = dbs_[static_cast<size_t>(slot)]) {
                if (!grown) db->SetRecordCount(index);
                db->CopyRecordEx(index, 0, 1);
            }
            return index;
        };
        bool marked = false;
        const auto markModified = [&] {
            if (marked) return;
            SetModified(true);
            marked = true;
        };
        const bool nodeDbGrown = growOnce(kSlotNode, nodes_.used, liveNodes);
        for (int32_t n = 1; n <= srcNodes; ++n) {
            if (!src.nodes_.IsLive(n)) continue;
            const LayerNode& node = src.nodes_.rec[static_cast<size_t>(n)];
            const int32_t k = newRecord(nodes_, kSlotNode, nodeDbGrown);
            {
                LayerNode& made = nodes_.rec[static_cast<size_t>(k)];
                made = LayerNode{};
                made.Status = 1;
                made.P = xf(node.P);
                SetElmTime(made, now);
                markModified();
            }
            if (const int32_t count = listOf(node); nextList && count > 0) {
                LayerNode& added = *GetNode(k);
                std::memcpy(nextList, node.A, sizeof(int32_t) * static_cast<size_t>(count));
                added.A = nextList;
                added.Count = count;
                nextList += count;
            } else {
                SetNodeArcs(*GetNode(k), node.A, count);
            }
            nodeMap[static_cast<size_t>(n)] = k;
            LayerNode& added = *GetNode(k);
            if (copyFlag) added.Flag = node.Flag;
            copyAttrs(kElmNode, k, n, nodeTitle);
            if (copyTime) added.TM = node.TM;
        }

        if (progress) progress->RestartClock(0);
        bool stop = false;
        const bool arcDbGrown = growOnce(kSlotArc, arcs_.used, liveArcs);
        for (int32_t a = 1; a <= srcArcs; ++a) {
            if (cancelled(a, srcArcs, 0xFF)) {
                stop = true;
                break;
            }
            if (!src.arcs_.IsLive(a)) continue;
            const LayerArc& arc = src.arcs_.rec[static_cast<size_t>(a)];
            const int32_t k = newRecord(arcs_, kSlotArc, arcDbGrown);
            LayerArc& added = arcs_.rec[static_cast<size_t>(k)];
            LayerArc::Clear(added);
            added.Status = 1;
            added.N1 = MapId(nodeMap, arc.N1);
            added.N2 = MapId(nodeMap, arc.N2);
            SetElmTime(added, now);
            markModified();
            if (const int32_t count = pointsOf(arc); nextPoints && count > 0) {
                if (xf.IsActive())
                    for (int32_t i = 0; i < count; ++i) nextPoints[i] = xf(arc.AP[i]);
                else
                    std::memcpy(nextPoints, arc.AP, sizeof(_FPOINT) * static_cast<size_t>(count));
                added.AP = nextPoints;
                added.Count = count;
                nextPoints += count;
                added.CP = xf(arc.CP);
            } else if (xf.IsActive()) {
                std::vector<_FPOINT> points(arc.AP, arc.AP + (arc.AP ? arc.Count : 0));
                for (_FPOINT& p : points) p = xf(p);
                SetArcPoints(added, points.data(), static_cast<int32_t>(points.size()));
                added.CP = xf(arc.CP);
            } else {
                SetArcPoints(added, arc.AP, arc.AP ? arc.Count : 0);
                added.CP = arc.CP;
            }
            arcMap[static_cast<size_t>(a)] = k;
            if (copyFlag) added.Flag = arc.Flag;
            copyAttrs(kElmArc, k, a, arcTitle);
            if (copyTime) added.TM = arc.TM;
            UpdateArcExtent(&added);
            // The clone carries the new arc's time, so the next purge of
            // this layer keeps it.
            // Only a record that a purge of the source would keep.
            if (const SplineFit* fit = src.GetArcExts().Lookup(a);
                fit && fit->IsValid() && fit->Time >= arc.TM) {
                std::unique_ptr<SplineFit> clone = fit->Clone();
                clone->Arc = k;
                clone->Time = added.TM;
                if (xf.IsActive())
                    for (int i = 0; i < clone->Points.GetSize(); ++i) clone->Points[i] = xf(clone->Points[i]);
                GetArcExts().Add(std::move(clone));
            }
        }
        if (stop) {
            // The records of the arcs never made go again.
            if (QemDb* db = dbs_[kSlotArc]; db && arcDbGrown) db->SetRecordCount(arcs_.used);
            return 0;
        }
        for (int32_t n = firstNode; n <= nodes_.used; ++n) {
            LayerNode* node = GetNode(n);
            if (!node) continue;
            for (int32_t i = 0; node->A && i < node->Count; ++i) node->A[i] = MapId(arcMap, node->A[i]);
        }
        copyUnions(kElmArc, arcMap);
        copyUnions(kElmNode, nodeMap);
    }

    if (options & 0x4) {
        const int32_t polTitle = titleFieldFor(kElmPol, 0x40);
        const bool hadPols = [&] {
            for (int32_t p = 1; p <= pols_.used; ++p)
                if (pols_.IsLive(p)) return true;
            return false;
        }();
        const int resultType = hadPols ? (PolType == 1 && src.PolType == 1 ? 1 : 0) : src.PolType;
        const bool keepTree = treeOptions & 0x1;
        const int32_t firstPol = pols_.used + 1;
        if (progress) progress->RestartClock(0);
        bool stop = false;
        for (int32_t p = 1; p <= srcPols; ++p) {
            if (cancelled(p, srcPols, 0xFF)) {
                stop = true;
                break;
            }
            if (!src.pols_.IsLive(p)) continue;
            const LayerPol& q = src.pols_.rec[static_cast<size_t>(p)];
            std::vector<int32_t> ring;
            for (int32_t b = 0; q.PBA && b < q.BoundaryCount; ++b) ring.push_back(MapId(arcMap, q.PBA[b]));
            const int32_t k = AddPol(ring.data(), static_cast<int32_t>(ring.size()), 0, -1);
            if (!k) continue;
            LayerPol& added = *GetPol(k);
            // AddPol stores the ring clockwise; the source's order is kept
            // as it was, which its tree and sides rely on.
            SetPolBoundary(added, ring.data(), static_cast<int32_t>(ring.size()));
            added.Flag = copyFlag ? q.Flag : 0;
            if (q.Flag & kElmHolePol)
                added.Flag |= kElmHolePol;
            else
                added.TM = static_cast<int32_t>(now);
            added.CP = xf.IsActive() ? _FPOINT(xf(q.CP).x, xf(q.CP).y, q.CP.z) : q.CP;
            if (keepTree) {
                added.PAR = q.PAR;
                SetPolChildren(added, q.PCH, q.PCH ? q.ChildCount : 0);
            } else {
                SetPolChildren(added, nullptr, 0);
            }
            polMap[static_cast<size_t>(p)] = k;
            copyAttrs(kElmPol, k, p, polTitle);
            if (copyTime) added.TM = q.TM;
        }
        if (QemDb* db = GetElmDb(kElmPol)) db->SetRecordCount(pols_.used);
        if (stop) return 0;
        if (pols_.used >= firstPol) {
            if (keepTree) {
                LayerPol& root = pols_.rec[0];
                std::vector<int32_t> tops(root.PCH, root.PCH + (root.PCH ? root.ChildCount : 0));
                for (int32_t k = firstPol; k <= pols_.used; ++k) {
                    LayerPol* pol = GetPol(k);
                    if (!pol) continue;
                    if (pol->PAR < 1)
                        tops.push_back(k);
                    else
                        pol->PAR = MapId(polMap, pol->PAR);
                    for (int32_t c = 0; pol->PCH && c < pol->ChildCount; ++c)
                        pol->PCH[c] = MapId(polMap, pol->PCH[c]);
                }
                SetPolChildren(root, tops.data(), static_cast<int32_t>(tops.size()));
            } else {
                for (int32_t k = 0; k <= pols_.used; ++k) {
                    LayerPol& pol = pols_.rec[static_cast<size_t>(k)];
                    SetPolChildren(pol, nullptr, 0);
                    if (k >= 1) pol.PAR = 0;
                }
                LayerPol& root = pols_.rec[0];
                root.Extent = FRect();
                root.CP = _FPOINT();
                UpdateAllExtents();
                PolType = resultType;
                if (!RebuildPolTree(progress)) return 0;
            }
            PolType = resultType;
            RebuildArcPolLinks(false);
            copyUnions(kElmPol, polMap);
            UpdateAllExtents();
        }
    }

    if (options & 0x8) {
        const int32_t pntTitle = titleFieldFor(kElmPnt, 0x80);
        for (int32_t i = 1; i <= srcPnts; ++i) {
            if (cancelled(i, srcPnts, 0x3FF)) return 0;
            if (!src.pnts_.IsLive(i)) continue;
            const LayerPnt& pnt = src.pnts_.rec[static_cast<size_t>(i)];
            const _FPOINT at = xf(pnt.P);
            const int32_t k = AddPnt(1, &at, 0);
            if (!k) return 0;
            pntMap[static_cast<size_t>(i)] = k;
            LayerPnt& added = *GetPnt(k);
            if (copyFlag) added.Flag = pnt.Flag;
            copyAttrs(kElmPnt, k, i, pntTitle);
            if (copyTime) added.TM = pnt.TM;
        }
        copyUnions(kElmPnt, pntMap);
    }

    if (options & 0x1000) {
        // The destination's frame stays, so its own cells stay where they
        // are; a layer without a grid takes the source's cell size.
        FRect srcFrame, dstFrame;
        src.GetExtent(srcFrame);
        CoordInfo::GetExtent(dstFrame);
        if (gridColumns_ < 1 || gridRows_ < 1) {
            const double w = srcFrame.Width() / src.gridColumns_, h = srcFrame.Height() / src.gridRows_;
            const double cols = w > 0 ? std::floor(dstFrame.Width() / w + 0.5) : 0;
            const double rows = h > 0 ? std::floor(dstFrame.Height() / h + 0.5) : 0;
            if (std::isfinite(cols) && std::isfinite(rows) && cols >= 1 && rows >= 1 && cols < INT32_MAX &&
                rows < INT32_MAX)
                SetGrid(static_cast<int32_t>(cols), static_cast<int32_t>(rows));
        }
        if (gridColumns_ >= 1 && gridRows_ >= 1) {
            const int32_t cellTitle = -1;
            const int32_t n = src.cells_.used;
            ReserveCells(cells_.used + n + 10);
            const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(n)) : 0;
            for (int32_t i = 1; i <= n; ++i) {
                if (cancelled(i, n, mask)) return 0;
                const LayerCell& c = src.cells_.rec[static_cast<size_t>(i)];
                if (c.col < 0) continue;
                _FPOINT centre;
                src.GetCellCentreIn(c, centre, srcFrame);
                LayerCell cell;
                PointToCellIn(xf(centre), cell, dstFrame);
                if (cell.col < 0 || cell.row < 0 || cell.col >= gridColumns_ || cell.row >= gridRows_)
                    continue;
                const int32_t k = AddCell(&cell);
                if (k && (options & 0x2000)) {
                    if (QemDb* db = GetElmDb(kElmCell)) db->CopyRecordEx(k, 0, 0);
                    copyAttrs(kElmCell, k, i, cellTitle);
                }
            }
            SortCells();
            PurgeCells(nullptr);
        }
    }

    RecalcAll(0);
    SetModified(true);
    return 1;
}
