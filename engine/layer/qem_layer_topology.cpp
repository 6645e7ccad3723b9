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

// The nodes an arc end may join. An end joins the first node, in node
// order, of its position's bucket that is the same point within the
// tolerance. Buckets hold many nodes (their count is capped, and their key
// x + y puts whole diagonals of a regular grid into one), so beside them
// the nodes sit in a grid of cells at least sixteen tolerances wide: each
// node in every cell its tolerance square touches. The one cell of an end
// then lists every node that can be the same point, and a node's bucket
// key, kept beside it, tells whether the bucket walk would have seen it.
// Frames the grid cannot hold (no positive tolerance, coordinates too far
// out for the cell index to keep the tolerance) walk the buckets.
class NodeLinkIndex {
public:
    NodeLinkIndex(int32_t buckets, bool degree, double tolerance)
        : mask_(static_cast<uint32_t>(buckets - 1)), degree_(degree), tolerance_(tolerance)
    {
    }

    // Switches to the cells for the finite points within the box; false
    // (the buckets stay) when the box is too far out for the tolerance.
    bool UseCells(const FRect& box, size_t nodes)
    {
        const double limit = tolerance_ * 1099511627776.0;  // 2^40 tolerances
        if (!(tolerance_ > 0) || !std::isfinite(limit) || !(box.x0 <= box.x1 && box.y0 <= box.y1))
            return false;
        for (const double v : {box.x0, box.x1, box.y0, box.y1})
            if (!(std::fabs(v) < limit)) return false;
        const double span = std::max(box.Width(), box.Height());
        // Cell numbers, past the box by a cell on each side, fit 31 bits.
        cell_ = std::max(16 * tolerance_, span / 1073741824.0);
        originX_ = box.x0 - 2 * cell_;
        originY_ = box.y0 - 2 * cell_;
        size_t capacity = 1024;
        while (capacity < nodes * 3) capacity *= 2;
        slots_.assign(capacity, Slot{});
        entries_.reserve(nodes + nodes / 2);
        return true;
    }

    uint32_t Key(const _FPOINT& p) const
    {
        return degree_ ? NodeHashKeyDeg(p, mask_, tolerance_) : NodeHashKey(p, mask_, tolerance_);
    }

    void Add(int32_t node, const _FPOINT& p)
    {
        const uint32_t key = Key(p);
        if (slots_.empty()) {
            if (buckets_.empty()) buckets_.resize(static_cast<size_t>(mask_) + 1);
            NodeHashBucket& bucket = buckets_[key];
            if (bucket.count >= bucket.capacity) {
                bucket.capacity = bucket.capacity * 2 + 10;
                bucket.nodes.resize(static_cast<size_t>(bucket.capacity));
            }
            bucket.nodes[static_cast<size_t>(bucket.count++)] = node;
            return;
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        // A margin past the tolerance, so rounding in the bounds never
        // leaves out a cell that a point within the tolerance falls in.
        const double reach = tolerance_ * 1.01;
        const uint64_t x0 = Column(p.x - reach), x1 = Column(p.x + reach);
        const uint64_t y0 = Row(p.y - reach), y1 = Row(p.y + reach);
        for (uint64_t y = y0; y <= y1; ++y)
            for (uint64_t x = x0; x <= x1; ++x) Prepend(x << 32 | y, node, key);
    }

    // The first node in node order of p's bucket that same(node) accepts.
    template <class Same>
    int32_t Find(const _FPOINT& p, Same same) const
    {
        const uint32_t key = Key(p);
        if (slots_.empty()) {
            if (buckets_.empty()) return 0;
            const NodeHashBucket& bucket = buckets_[key];
            for (int32_t i = 0; i < bucket.count; ++i)
                if (same(bucket.nodes[static_cast<size_t>(i)])) return bucket.nodes[static_cast<size_t>(i)];
            return 0;
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 0;
        const Slot& slot = slots_[Probe(Column(p.x) << 32 | Row(p.y))];
        // Later nodes come first in a cell's list: the last match is the first node.
        int32_t found = 0;
        for (int32_t e = slot.head; e >= 0; e = entries_[static_cast<size_t>(e)].next) {
            const Entry& entry = entries_[static_cast<size_t>(e)];
            if (entry.key == key && same(entry.node)) found = entry.node;
        }
        return found;
    }

private:
    struct Entry {
        int32_t node;
        uint32_t key;
        int32_t next;
    };
    static constexpr uint64_t kFree = ~uint64_t{0};
    struct Slot {
        uint64_t cell = kFree;  // column << 32 | row
        int32_t head = -1;
    };

    uint64_t Column(double x) const { return static_cast<uint64_t>(std::floor((x - originX_) / cell_)); }
    uint64_t Row(double y) const { return static_cast<uint64_t>(std::floor((y - originY_) / cell_)); }

    static size_t Hash(uint64_t cell)
    {
        cell ^= cell >> 31;
        cell *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(cell ^ (cell >> 29));
    }

    // The slot of a cell, or the free slot where it would go.
    size_t Probe(uint64_t cell) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(cell) & mask;; i = (i + 1) & mask)
            if (slots_[i].cell == cell || slots_[i].cell == kFree) return i;
    }

    void Prepend(uint64_t cell, int32_t node, uint32_t key)
    {
        size_t i = Probe(cell);
        if (slots_[i].cell == kFree) {
            if (10 * (used_ + 1) > 6 * slots_.size()) {
                Grow();
                i = Probe(cell);
            }
            ++used_;
            slots_[i].cell = cell;
        }
        entries_.push_back(Entry{node, key, slots_[i].head});
        slots_[i].head = static_cast<int32_t>(entries_.size() - 1);
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.cell != kFree) slots_[Probe(s.cell)] = s;
    }

    uint32_t mask_;
    bool degree_;
    double tolerance_;
    double cell_ = 0, originX_ = 0, originY_ = 0;
    std::vector<NodeHashBucket> buckets_;
    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    size_t used_ = 0;
};

int32_t QemLayer::LinkArcEnd(int32_t id, NodeLinkIndex& index, int is3d)
{
    const int32_t k = AbsId(id);
    if (k < 1 || !arcs_.InRange(k)) return 0;
    LayerArc& arc = arcs_.rec[static_cast<size_t>(k)];
    if (!IsLiveRecord(arc) || !arc.AP || arc.Count < 1) {
        SetArcPoints(arc, nullptr, 0);
        arc.Status = 0;
        return 0;
    }
    const _FPOINT end = id < 0 ? arc.AP[arc.Count - 1] : arc.AP[0];
    // IsSamePoint and IsSamePoint3D, written out: this runs for every
    // candidate of every arc end.
    const double t = GetTolerance();
    int32_t found = index.Find(end, [&](int32_t n) {
        const _FPOINT& at = nodes_.rec[static_cast<size_t>(n)].P;
        return std::fabs(at.x - end.x) <= t && std::fabs(at.y - end.y) <= t &&
               (!is3d || std::fabs(at.z - end.z) < t);
    });
    if (!found) {
        found = AddNodeRec(1, 0, &end, 0);
        if (!found) return 0;
        index.Add(found, end);
    }
    LayerArc& again = arcs_.rec[static_cast<size_t>(k)];
    (id > 0 ? again.N1 : again.N2) = found;
    return found;
}

bool QemLayer::RebuildNodeLinks(int flags, ZuProgress* progress)
{
    const unsigned every = 255;
    auto cancelled = [progress] { return progress && progress->IsCancelled(); };
    const int32_t nodeCount = std::min(nodes_.used, nodes_.Capacity() - 1);
    const int32_t arcCount = std::min(arcs_.used, arcs_.Capacity() - 1);

    // A frame of unset type keys like a plane one, in both passes.
    NodeLinkIndex index(NodeHashTableSize(arcs_.used), IsDegree(), GetTolerance());
    {
        // The finite nodes and arc ends; empty (reversed) when there are none.
        FRect box(INFINITY, INFINITY, -INFINITY, -INFINITY);
        const auto take = [&box](const _FPOINT& p) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            box.x0 = std::min(box.x0, p.x);
            box.y0 = std::min(box.y0, p.y);
            box.x1 = std::max(box.x1, p.x);
            box.y1 = std::max(box.y1, p.y);
        };
        for (int32_t i = 1; i <= nodeCount; ++i)
            if (IsLiveRecord(nodes_.rec[static_cast<size_t>(i)])) take(nodes_.rec[static_cast<size_t>(i)].P);
        for (int32_t a = 1; a <= arcCount; ++a) {
            const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (!arcs_.IsLive(a) || !arc.AP || arc.Count < 1) continue;
            take(arc.AP[0]);
            take(arc.AP[arc.Count - 1]);
        }
        index.UseCells(box, static_cast<size_t>(std::max(nodeCount, 0)));
    }

    for (int32_t i = 1; i <= nodeCount; ++i) {
        if (Reports(progress, i, every) && progress->SetPos(i, nodeCount)) break;
        LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
        if (!IsLiveRecord(node)) continue;
        index.Add(i, node.P);
        SetNodeArcs(node, nullptr, 0);
    }
    if (cancelled()) return false;

    // Each node's arcs in the order their ends were linked, gathered first
    // so that every list is allocated once.
    std::vector<std::pair<int32_t, int32_t>> joined;  // node, arc end
    joined.reserve(2 * static_cast<size_t>(std::max(arcCount, 0)));
    for (int32_t a = 1; a <= arcCount; ++a) {
        if (Reports(progress, a, every) && progress->SetPos(a, arcCount)) break;
        if (!arcs_.IsLive(a)) continue;
        for (const int32_t id : {a, -a})
            if (const int32_t node = LinkArcEnd(id, index, flags & 0x1)) joined.emplace_back(node, id);
    }
    std::vector<int32_t> first(static_cast<size_t>(nodes_.used) + 2, 0);
    for (const auto& [node, id] : joined) ++first[static_cast<size_t>(node) + 1];
    for (size_t n = 1; n < first.size(); ++n) first[n] += first[n - 1];
    std::vector<int32_t> lists(joined.size());
    {
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (const auto& [node, id] : joined)
            lists[static_cast<size_t>(fill[static_cast<size_t>(node)]++)] = id;
    }
    for (int32_t n = 1; n <= nodes_.used; ++n) {
        const int32_t from = first[static_cast<size_t>(n)], count = first[static_cast<size_t>(n) + 1] - from;
        if (count <= 0) continue;
        LayerNode& node = nodes_.rec[static_cast<size_t>(n)];
        if (SetNodeArcs(node, lists.data() + from, count)) continue;
        // Out of memory: the node goes below, and its ends with it.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t e = lists[static_cast<size_t>(from + i)];
            LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(e))];
            (e > 0 ? arc.N1 : arc.N2) = 0;
        }
    }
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

int32_t QemLayer::CheckMaxArcPoints(int flags)
{
    return (flags & 0x100)
               ? ZuProfile::GetInt(QStringLiteral("SystemEnvMgr"), QStringLiteral("CheckMaxArcPos"), 0)
               : 0;
}

int QemLayer::NodeEndFault(int32_t node, int32_t end) const
{
    const int32_t a = AbsId(end);
    if (a < 1 || !arcs_.IsLive(a)) return 1;
    const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
    if (!arc.AP || arc.Count < 2) return 2;
    const _FPOINT& at = end > 0 ? arc.AP[0] : arc.AP[arc.Count - 1];
    return (end > 0 ? arc.N1 : arc.N2) != node || !IsSamePoint(at, nodes_.rec[static_cast<size_t>(node)].P);
}

bool QemLayer::ArcEndSound(int32_t end) const
{
    const LayerArc& arc = arcs_.rec[static_cast<size_t>(AbsId(end))];
    const int32_t n = end > 0 ? arc.N1 : arc.N2;
    const LayerNode* node = n >= 1 && nodes_.IsLive(n) ? &nodes_.rec[static_cast<size_t>(n)] : nullptr;
    return node && arc.AP && arc.Count > 0 &&
           IsSamePoint(end > 0 ? arc.AP[0] : arc.AP[arc.Count - 1], node->P) && node->A &&
           std::find(node->A, node->A + node->Count, end) != node->A + node->Count;
}

bool QemLayer::PolBoundarySound(const LayerPol& pol) const
{
    if (!pol.PBA || pol.BoundaryCount <= 0) return false;
    for (int32_t b = 0; b < pol.BoundaryCount; ++b) {
        const int32_t a = AbsId(pol.PBA[b]);
        if (a < 1 || !arcs_.IsLive(a) || !arcs_.rec[static_cast<size_t>(a)].AP ||
            arcs_.rec[static_cast<size_t>(a)].Count <= 0)
            return false;
    }
    const int32_t first = pol.PBA[0], last = pol.PBA[pol.BoundaryCount - 1];
    const LayerArc& f = arcs_.rec[static_cast<size_t>(AbsId(first))];
    const LayerArc& l = arcs_.rec[static_cast<size_t>(AbsId(last))];
    const _FPOINT& start = first > 0 ? f.AP[0] : f.AP[f.Count - 1];
    const _FPOINT& end = last > 0 ? l.AP[l.Count - 1] : l.AP[0];
    return IsSamePoint(start, end);
}

bool QemLayer::IsTopologySound(int flags) const
{
    const int32_t arcCount = std::min(arcs_.used, arcs_.Capacity() - 1);
    int64_t liveArcs = 0;
    if (flags & 0x1) {
        const int32_t maxPoints = CheckMaxArcPoints(flags);
        const double eps = std::min(GetTolerance() / 10, 1e-13);
        for (int32_t a = 1; a <= arcCount; ++a) {
            if (!arcs_.IsLive(a)) continue;
            ++liveArcs;
            const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (!arc.AP || arc.Count < 2 || (maxPoints > 0 && arc.Count > maxPoints)) return false;
            // PointsNear3D written out: the call per point pair cost the
            // append of a large layer a fifth of its time.
            for (int32_t i = 1; i < arc.Count; ++i) {
                const _FPOINT &p = arc.AP[i - 1], &q = arc.AP[i];
                if (std::fabs(p.x - q.x) <= eps && std::fabs(p.y - q.y) <= eps && std::fabs(p.z - q.z) < eps)
                    return false;
            }
            // The ends while the arc's points are at hand: a pass of its
            // own read every arc and its end points from memory again.
            if (!ArcEndSound(a) || !ArcEndSound(-a)) return false;
        }
    }
    const int32_t nodeCount = std::min(nodes_.used, nodes_.Capacity() - 1);
    // After the arc pass every arc end stands in the list of the live node
    // it names. Lists holding no more entries than there are arc ends hold
    // just those, each once, and each such entry is sound: the lists need
    // no second read (a large layer's lists are scattered in memory).
    if (flags & 0x1) {
        int64_t entries = 0;
        for (int32_t i = 1; i <= nodeCount; ++i) {
            if (!nodes_.IsLive(i)) continue;
            const LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
            if (node.Count <= 0 || !node.A) return false;
            entries += node.Count;
        }
        if (entries == 2 * liveArcs) return (flags & 0x2) == 0 || PolsSound();
    }
    for (int32_t i = 1; i <= nodeCount; ++i) {
        if (!nodes_.IsLive(i)) continue;
        const LayerNode& node = nodes_.rec[static_cast<size_t>(i)];
        if (node.Count <= 0 || !node.A) return false;
        // NodeEndFault without its point test: an arc end that names this
        // node has its point checked against it by ArcEndSound, and
        // the second read of both points cost the append a tenth.
        for (int32_t k = 0; k < node.Count; ++k) {
            const int32_t end = node.A[k], a = AbsId(end);
            if (a < 1 || !arcs_.IsLive(a)) return false;
            const LayerArc& arc = arcs_.rec[static_cast<size_t>(a)];
            if (!arc.AP || arc.Count < 2 || (end > 0 ? arc.N1 : arc.N2) != i) return false;
        }
    }
    for (int32_t a = 1; !(flags & 0x1) && a <= arcCount; ++a)
        if (arcs_.IsLive(a) && (!ArcEndSound(a) || !ArcEndSound(-a))) return false;
    return (flags & 0x2) == 0 || PolsSound();
}

bool QemLayer::PolsSound() const
{
    // The check also writes each child's parent from the lists.
    const int32_t polCount = std::min(pols_.used, pols_.Capacity() - 1);
    for (int32_t i = 1; i <= polCount; ++i) {
        if (!pols_.IsLive(i)) continue;
        const LayerPol& pol = pols_.rec[static_cast<size_t>(i)];
        if (!PolBoundarySound(pol)) return false;
        for (int32_t c = 0; pol.PCH && c < pol.ChildCount; ++c)
            if (const LayerPol* child = GetPol(pol.PCH[c]); child && child->PAR != i) return false;
    }
    return true;
}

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
        const int32_t maxPoints = CheckMaxArcPoints(flags);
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
            const int fault = NodeEndFault(i, node.A[k]);
            if (fault == 2) kill(arcs_.rec[static_cast<size_t>(AbsId(node.A[k]))]);
            if (fault) ++st.nodeErrors;
        }
    }

    if (st.nodeErrors == 0) {
        restart(arcCount);
        for (int32_t a = 1; a <= arcCount; ++a) {
            if (stop(a, arcCount)) return 0;
            if (!arcs_.IsLive(a)) continue;
            for (int32_t e : {a, -a})
                if (!ArcEndSound(e)) ++st.arcEndErrors;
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
            if (!PolBoundarySound(pols_.rec[static_cast<size_t>(i)]) && DeletePol(i)) ++st.polsRemoved;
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
