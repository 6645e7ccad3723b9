// The arc-node topology kept sound: the check after a load or a bulk
// change, nodes relinked from the arc ends by position through a hash of
// snapped positions, and arcs joined at every node of degree two.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/qem_routines.h"
#include "engine/layer/qem_layer.h"
#include "util/core/zu_profile.h"
#include "util/core/zu_progress.h"
#include "util/gfx/zu_geom.h"

namespace {

int32_t AbsId(int32_t id) { return id < 0 ? -id : id; }

constexpr int32_t kMinBuckets = 4096;
constexpr int32_t kMaxGrowBuckets = 60000;

// Sums in unsigned arithmetic: far-off positions wrap instead of overflowing.
uint32_t GridKey(const _FPOINT& p, uint32_t mask, double step, double scale)
{
    const uint64_t x = static_cast<uint64_t>(ZuGeom::RoundToInt(scale * SnapToGrid(p.x, step)));
    const uint64_t y = static_cast<uint64_t>(ZuGeom::RoundToInt(scale * SnapToGrid(p.y, step)));
    return static_cast<uint32_t>((x + y) & mask);
}

bool Reports(ZuProgress* progress, int32_t item, unsigned mask)
{
    return progress && ZuProgress::IsReportRow(static_cast<unsigned>(item), mask);
}

}  // namespace

double SnapToGrid(double v, double step)
{
    if (!(step > 0) || !std::isfinite(v)) return v;
    const int64_t n = ZuGeom::RoundToInt(v / step);
    if (n == INT64_MIN) return v;
    return ZuGeom::RoundDecimal(static_cast<double>(n) * step);
}

uint32_t NodeHashKey(const _FPOINT& p, uint32_t mask, double step) { return GridKey(p, mask, step, 100); }

uint32_t NodeHashKeyDeg(const _FPOINT& p, uint32_t mask, double step)
{
    return GridKey(p, mask, step, 36000);
}

int32_t NodeHashTableSize(int32_t arcs)
{
    int32_t size = kMinBuckets;
    while (size < arcs / 10 && size <= kMaxGrowBuckets) size *= 2;
    return size;
}

// ---- Relinking nodes ----

void QemLayer::LinkArcEnd(int32_t id, std::vector<NodeHashBucket>& table, int is3d)
{
    const int32_t k = AbsId(id);
    if (k < 1 || !arcs_.InRange(k) || table.empty()) return;
    LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
    if (!IsLiveRecord(arc) || !arc.AP || arc.Count < 1) {
        SetArcPoints(arc, nullptr, 0);
        arc.Status = 0;
        return;
    }
    const _FPOINT end = id < 0 ? arc.AP[arc.Count - 1] : arc.AP[0];
    const uint32_t mask = static_cast<uint32_t>(table.size() - 1);
    // A frame of unset type keys like a plane one, in both passes.
    const uint32_t key =
        IsDegree() ? NodeHashKeyDeg(end, mask, GetTolerance()) : NodeHashKey(end, mask, GetTolerance());
    NodeHashBucket& bucket = table[key];
    int32_t found = 0;
    for (int32_t i = 0; i < bucket.count && !found; ++i) {
        const int32_t n = bucket.nodes[static_cast<size_t>(i)];
        const _FPOINT& at = nodes_.rec[static_cast<size_t>(n)].P;
        if (is3d ? IsSamePoint3D(at, end) : IsSamePoint(at, end)) found = n;
    }
    if (found) {
        LayerNode& node = nodes_.rec[static_cast<size_t>(found)];
        const int32_t count = std::max(node.Count, 0);
        void* grown = ReallocList(node.A, sizeof(int32_t) * static_cast<size_t>(count),
                                  sizeof(int32_t) * (static_cast<size_t>(count) + 1));
        if (!grown) return;
        node.A = static_cast<int32_t*>(grown);
        node.A[count] = id;
        node.Count = count + 1;
    } else {
        found = AddNodeRec(1, 1, &end, 0);
        if (!found) return;
        nodes_.rec[static_cast<size_t>(found)].A[0] = id;
        if (bucket.count >= bucket.capacity) {
            bucket.capacity = bucket.capacity * 2 + 10;
            bucket.nodes.resize(static_cast<size_t>(bucket.capacity));
        }
        bucket.nodes[static_cast<size_t>(bucket.count++)] = found;
    }
    LayerArc& again = arcs_.rec[static_cast<size_t>(k)];
    (id > 0 ? again.N1 : again.N2) = found;
}

bool QemLayer::RebuildNodeLinks(int flags, ZuProgress* progress)
{
    std::vector<NodeHashBucket> table(static_cast<size_t>(NodeHashTableSize(arcs_.used)));
    const uint32_t mask = static_cast<uint32_t>(table.size() - 1);
    const unsigned every = 255;
    auto cancelled = [progress] { return progress && progress->IsCancelled(); };

    const int32_t nodeCount = std::min(nodes_.used, nodes_.Capacity() - 1);
    for (int32_t i = 1; i <= nodeCount; ++i) {
        if (Reports(progress, i, every) && progress->SetPos(i, nodeCount)) break;
        LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(node)) continue;
        const uint32_t key = IsDegree() ? NodeHashKeyDeg(node.P, mask, GetTolerance())
                                        : NodeHashKey(node.P, mask, GetTolerance());
        NodeHashBucket& bucket = table[key];
        if (bucket.count >= bucket.capacity) {
            bucket.capacity = bucket.capacity * 2 + 10;
            bucket.nodes.resize(static_cast<size_t>(bucket.capacity));
        }
        bucket.nodes[static_cast<size_t>(bucket.count++)] = i;
        SetNodeArcs(node, nullptr, 0);
    }
    if (cancelled()) return false;

    const int32_t arcCount = std::min(arcs_.used, arcs_.Capacity() - 1);
    for (int32_t a = 1; a <= arcCount; ++a) {
        if (Reports(progress, a, every) && progress->SetPos(a, arcCount)) break;
        if (!arcs_.IsLive(a)) continue;
        LinkArcEnd(a, table, flags & 0x1);
        LinkArcEnd(-a, table, flags & 0x1);
    }
    table.clear();
    if (cancelled()) return false;

    const int32_t nodesNow = std::min(nodes_.used, nodes_.Capacity() - 1);
    for (int32_t i = 1; i <= nodesNow; ++i) {
        if (Reports(progress, i, every) && progress->SetPos(i, nodesNow)) break;
        LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(node)) continue;
        if (node.Count <= 0) {
            SetNodeArcs(node, nullptr, 0);
            node.Status = 0;
            continue;
        }
        // Arc ends sit exactly on their nodes.
        for (int32_t k = 0; k < node.Count; ++k) {
            const int32_t e = node.A[k];
            LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(e))];
            if (arc.AP && arc.Count > 0) (e > 0 ? arc.AP[0] : arc.AP[arc.Count - 1]) = node.P;
        }
    }
    if (!(flags & 0x10) && EnableProjectUndo(0)) EnableProjectUndo(1);
    return true;
}

// ---- The check ----

int QemLayer::CheckTopology(int flags, CheckTopologyStats* statsOut, ZuProgress* progress)
{
    CheckTopologyStats local;
    CheckTopologyStats& st = statsOut ? *statsOut : local;
    st = CheckTopologyStats{};
    const bool wasModified = QemBase::IsModified();
    unsigned mask = 0;
    auto restart = [&](int32_t count) {
        if (!progress) return;
        mask = progress->GetUpdateMask(static_cast<unsigned>(std::max(count, 0)));
        progress->RestartClock(0);
    };
    auto stop = [&](int32_t item, int32_t count) {
        return Reports(progress, item, mask) && progress->SetPos(item, count);
    };
    auto kill = [this](LayerArc& arc) {
        SetArcPoints(arc, nullptr, 0);
        arc.Status = 0;
    };
    const int32_t arcCount = std::min(arcs_.used, arcs_.Capacity() - 1);

    if (flags & 0x1) {
        const int32_t maxPoints = (flags & 0x100) ? ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"),
                                                                      QStringLiteral("CheckMaxArcPos"), 0)
                                                  : 0;
        const double eps = std::min(GetTolerance() / 10, 1e-13);
        restart(arcCount);
        for (int32_t a = 1; a <= arcCount; ++a) {
            if (stop(a, arcCount)) return 0;
            if (!arcs_.IsLive(a)) continue;
            LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (maxPoints > 0 && arc.Count > maxPoints) {
                kill(arc);
                ++st.arcsRemoved;
                continue;
            }
            int32_t kept = arc.AP && arc.Count > 0 ? 1 : 0;
            for (int32_t i = 1; arc.AP && i < arc.Count; ++i) {
                if (PointsNear3D(arc.AP[kept - 1], arc.AP[i], eps)) {
                    ++st.verticesRemoved;
                    continue;
                }
                arc.AP[kept++] = arc.AP[i];
            }
            arc.Count = kept;
            if (kept < 2) {
                kill(arc);
                ++st.arcsRemoved;
            }
        }
    }

    const int32_t nodeCount = std::min(nodes_.used, nodes_.Capacity() - 1);
    restart(nodeCount);
    for (int32_t i = 1; i <= nodeCount; ++i) {
        if (stop(i, nodeCount)) return 0;
        if (!nodes_.IsLive(i)) continue;
        const LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
        if (node.Count <= 0 || !node.A) ++st.nodeErrors;
        for (int32_t k = 0; node.A && k < node.Count; ++k) {
            const int32_t e = node.A[k];
            const int32_t a = AbsId(e);
            if (a < 1 || !arcs_.IsLive(a)) {
                ++st.nodeErrors;
                continue;
            }
            LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (!arc.AP || arc.Count < 2) {
                kill(arc);
                ++st.nodeErrors;
                continue;
            }
            const _FPOINT& end = e > 0 ? arc.AP[0] : arc.AP[arc.Count - 1];
            if ((e > 0 ? arc.N1 : arc.N2) != i || !IsSamePoint(end, node.P)) ++st.nodeErrors;
        }
    }

    if (st.nodeErrors == 0) {
        restart(arcCount);
        for (int32_t a = 1; a <= arcCount; ++a) {
            if (stop(a, arcCount)) return 0;
            if (!arcs_.IsLive(a)) continue;
            const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            for (int32_t e : {a, -a}) {
                const int32_t n = e > 0 ? arc.N1 : arc.N2;
                const LayerNode* node =
                    n >= 1 && nodes_.IsLive(n) ? &nodes_.rec[static_cast<size_t>(n)] : nullptr;
                const bool ok = node && arc.AP && arc.Count > 0 &&
                                IsSamePoint(e > 0 ? arc.AP[0] : arc.AP[arc.Count - 1], node->P) && node->A &&
                                std::find(node->A, node->A + node->Count, e) != node->A + node->Count;
                if (!ok) ++st.arcEndErrors;
            }
        }
    }

    if (st.nodeErrors || st.arcEndErrors || st.arcsRemoved) {
        // Nodes still at an arc end keep their records and attributes; only
        // missing ends get new nodes.
        RebuildNodeLinks(0x1, nullptr);
        UpdateAllExtents();
        DropCoverTree(kElmAll);
        SetModified(true);
        return 1;
    }

    if (flags & 0x2) {
        RebuildArcPolLinks(false);
        const int32_t polCount = std::min(pols_.used, pols_.Capacity() - 1);
        restart(polCount);
        for (int32_t i = 1; i <= polCount; ++i) {
            if (stop(i, polCount)) return 0;
            if (!pols_.IsLive(i)) continue;
            const LayerPol& pol = pols_.rec[static_cast<size_t>(i)];
            bool sound = pol.PBA && pol.BoundaryCount > 0;
            for (int32_t b = 0; sound && b < pol.BoundaryCount; ++b) {
                const int32_t a = AbsId(pol.PBA[b]);
                sound = a >= 1 && arcs_.IsLive(a) && arcs_.rec[static_cast<size_t>(a)].AP &&
                        arcs_.rec[static_cast<size_t>(a)].Count > 0;
            }
            if (sound) {
                const int32_t first = pol.PBA[0], last = pol.PBA[pol.BoundaryCount - 1];
                const LayerArc& f = arcs_.rec[static_cast<size_t>(AbsId(first))];
                const LayerArc& l = arcs_.rec[static_cast<size_t>(AbsId(last))];
                const _FPOINT& start = first > 0 ? f.AP[0] : f.AP[f.Count - 1];
                const _FPOINT& end = last > 0 ? l.AP[l.Count - 1] : l.AP[0];
                sound = IsSamePoint(start, end);
            }
            if (!sound && DeletePol(i)) ++st.polsRemoved;
        }
        for (int32_t i = 1; i <= polCount; ++i) {
            if (!pols_.IsLive(i)) continue;
            const LayerPol& pol = pols_.rec[static_cast<size_t>(i)];
            for (int32_t c = 0; pol.PCH && c < pol.ChildCount; ++c)
                if (LayerPol* child = GetPol(pol.PCH[c])) child->PAR = i;
        }
    }

    UpdateAllExtents();
    const bool repaired = st.verticesRemoved || st.polsRemoved || st.arcsRemoved;
    if (repaired) {
        DropCoverTree(kElmAll);
        SetModified(true);
    } else {
        SetModified(wasModified);
    }
    return 0;
}

// ---- Joining ----

int32_t QemLayer::JoinArcsAtNodes(int flaggedArcs, int flaggedNodes, const std::vector<_FPOINT>* area,
                                  int mode, int updatePols, const std::vector<int32_t>* fields,
                                  const std::vector<int32_t>* texts)
{
    int32_t joined = 0;
    for (int32_t v = 1; v <= nodes_.used && v < nodes_.Capacity(); ++v) {
        if (!nodes_.IsLive(v)) continue;
        const LayerNode& node = nodes_.rec[static_cast<size_t>(v)];
        if (node.Count != 2 || !node.A || node.A[1] == -node.A[0]) continue;
        if (flaggedNodes && !(node.Flag & kElmSelected)) continue;
        if (flaggedArcs) {
            bool all = true;
            for (int32_t k = 0; k < 2 && all; ++k) {
                const int32_t a = AbsId(node.A[k]);
                if (a < 1 || !arcs_.InRange(a)) continue;
                all = arcs_.IsLive(a) && (arcs_.rec[static_cast<size_t>(a)].Flag & kElmSelected);
            }
            if (!all) continue;
        }
        if (area && PointInPolygon(node.P, *area) != 1) continue;
        if (JoinArcs(v, mode, updatePols, fields, texts) > 0) ++joined;
    }
    return joined;
}
