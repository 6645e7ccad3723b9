// The network as a topological layer: every point a node, every distinct
// triangle edge an arc of two points, every triangle a polygon of three
// arcs. The build re-enters a fresh triangulation through it.
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/db/qem_db.h"
#include "engine/geo/quad_tree.h"
#include "engine/layer/qem_layer.h"
#include "engine/relief/qem_tin.h"
#include "util/core/zu_progress.h"

namespace {

// Takes the ends in either order, so an arc's direction does not matter; a vertical or horizontal
// arc gets a box of zero width or height.
FRect BoxOf(const _FPOINT& p, const _FPOINT& q)
{
    return FRect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y));
}

// What both ways finish with: tables sized, times, title.
void FinishLayer(QemLayer& layer, const QemTin& tin, int32_t arcs, int32_t pols)
{
    if (QemDb* db = layer.GetElmDb(kElmArc)) db->SetRecordCount(arcs);
    if (QemDb* db = layer.GetElmDb(kElmPol)) db->SetRecordCount(pols);
    layer.SetElmTimeAllKinds(0);
    layer.SetTitle(QStringLiteral("TinLayer[%1]").arg(tin.GetTitle()));
}

// The polygons' root: live, with every triangle polygon as its child.
bool SetRoot(QemLayer& layer, int32_t n)
{
    // Polygon 0 is the root and the triangles' polygons count from 1, so n = 3 gives the children
    // 1, 2, 3.
    LayerPol* root = layer.GetPol(0, 1);
    if (!root) return false;
    LayerPol::Clear(*root);
    root->Status = 1;
    std::vector<int32_t> children(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) children[static_cast<size_t>(i)] = i + 1;
    return layer.SetPolChildren(*root, children.data(), n);
}

// The fallback way's builder: arcs found again through a map of point pairs.
class TriangleLayerBuilder {
public:
    // Both pointers are borrowed: the layer and the points must outlive the builder.
    void Init(QemLayer* layer, const std::vector<_FPOINT>* points)
    {
        layer_ = layer;
        points_ = points;
    }
    // Returns the arc's number, negative when the stored arc runs from b to a, and 0 on failure,
    // which is free because arcs count from 1. After triangle 1-2-3 has made arcs 1, 2 and 3,
    // triangle 1-3-4 asks for 1-3, finds 3-1 and gets -3, then adds arcs 4 and 5.
    int32_t FindOrAddArc(int32_t a, int32_t b)
    {
        if (auto it = arcs_.find({b, a}); it != arcs_.end()) return -it->second;
        if (auto it = arcs_.find({a, b}); it != arcs_.end()) return it->second;
        const int32_t n = ++arcCount_;
        LayerArc* arc = layer_->GetArc(n, 1);
        if (!arc) return 0;
        LayerArc::Clear(*arc);
        arc->Status = 1;
        const _FPOINT two[2] = {(*points_)[static_cast<size_t>(a)], (*points_)[static_cast<size_t>(b)]};
        if (!layer_->SetArcPoints(*arc, two, 2)) return 0;
        arc->Extent = BoxOf(two[0], two[1]);
        arcs_.emplace(std::make_pair(a, b), n);
        layer_->SetUsedCount(kElmArc, n);
        return n;
    }
    bool AddTriangle(int32_t a, int32_t b, int32_t c)
    {
        // A braced list is evaluated left to right, so new arcs are numbered in the order a-b,
        // b-c, c-a.
        const int32_t list[3] = {FindOrAddArc(a, b), FindOrAddArc(b, c), FindOrAddArc(c, a)};
        if (!list[0] || !list[1] || !list[2]) return false;
        // Polygons are numbered as they are added, so a skipped triangle leaves no gap: with slot
        // 2 dead, slot 3 becomes polygon 2.
        LayerPol* pol = layer_->GetPol(++polCount_, 1);
        if (!pol) return false;
        LayerPol::Clear(*pol);
        pol->Status = 1;
        layer_->SetUsedCount(kElmPol, polCount_);
        if (!layer_->SetPolBoundary(*pol, list, 3)) return false;
        layer_->UpdatePolExtent(pol);
        return true;
    }
    bool Finish()
    {
        layer_->SetUsedCount(kElmArc, arcCount_);
        layer_->SetUsedCount(kElmPol, polCount_);
        if (!SetRoot(*layer_, polCount_)) return false;
        // The builder writes no nodes itself, so this runs last, once the arcs, polygons and root
        // are in place.
        return layer_->RebuildNodeLinks(1, nullptr);
    }
    int32_t ArcCount() const { return arcCount_; }
    int32_t PolCount() const { return polCount_; }

private:
    QemLayer* layer_ = nullptr;
    const std::vector<_FPOINT>* points_ = nullptr;
    // Keyed by start and end point in the direction the edge was first met; the reverse pair is
    // never entered beside it.
    std::map<std::pair<int32_t, int32_t>, int32_t> arcs_;
    int32_t arcCount_ = 0;
    int32_t polCount_ = 0;
};

}  // namespace

// Tries the quad tree first and falls back to the map-based builder when that gives nothing. The
// result is nullptr when the table has no slots, a step fails, progress stops the work or memory
// runs out.
std::unique_ptr<QemLayer> QemTin::ToTriangleLayer(ZuProgress* progress)
{
    if (TriangleCount < 1) return nullptr;
    if (std::unique_ptr<QemLayer> layer = ToTriangleLayerByEdges(progress)) return layer;
    const int32_t n = TriangleCount;
    try {
        auto layer = std::make_unique<QemLayer>();
        layer->SetRecord(Rec());
        const unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(n)) : 0;
        // Room for three arcs a triangle, the most there can be, reached when no two triangles
        // share an edge.
        if (!layer->ReserveArcs(3 * n + 256) || !layer->ReservePols(n + 256)) return nullptr;
        TriangleLayerBuilder builder;
        builder.Init(layer.get(), &Points);
        for (int32_t i = 1; i <= n; ++i) {
            // Progress is asked only where the masked counter is 1: with a mask of 255, at 1, 257,
            // 513 and so on.
            if (progress && (static_cast<unsigned>(i) & mask) == 1 && progress->SetPos(i, n)) return nullptr;
            const TinTriangle& t = Triangles[static_cast<size_t>(i)];
            if (t.Id > 0 && !builder.AddTriangle(t.V[0], t.V[1], t.V[2])) return nullptr;
        }
        if (!builder.Finish()) return nullptr;
        FinishLayer(*layer, *this, builder.ArcCount(), builder.PolCount());
        return layer;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Enters the triangles' edges into a quad tree that keeps one segment per edge, then writes nodes,
// arcs and polygons from it in three passes. Node i is point i, arc j + 1 is segment j and polygon
// i is triangle slot i, so no lookup between the numberings is needed.
std::unique_ptr<QemLayer> QemTin::ToTriangleLayerByEdges(ZuProgress* progress)
{
    const int32_t n = TriangleCount;
    const int32_t p = PointCount;
    if (n < 1 || p < 1) return nullptr;
    try {
        auto tree = std::make_unique<LINEQuadTree>();
        auto layer = std::make_unique<QemLayer>();
        // Segment numbers of triangle i sit at 3 * i to 3 * i + 2; since i starts at 1, the first
        // three entries stay unused and the size is 3 * n + 3.
        std::vector<int32_t> table(3 * static_cast<size_t>(n) + 3, 0);
        layer->SetRecord(Rec());
        // A segment's point index k stands for point k + 1.
        if (!tree->Init(p, &Points[1], 3 * n + 1, nullptr, 50)) return nullptr;

        // The number of distinct edges is not known yet, so the total assumes 3 * n of them on top
        // of two passes over the triangles and one over the points.
        int64_t total = 5 * int64_t{n} + p;
        unsigned mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(total)) : 0;
        int64_t counter = 0;
        // Counts one unit of work and returns false when progress asks to stop. It captures total
        // and mask by reference, so the values set after the first pass take effect here.
        const auto step = [&]() {
            ++counter;
            return !progress || (static_cast<unsigned>(counter) & mask) != 1 ||
                   !progress->SetPos(static_cast<int>(counter), static_cast<int>(total));
        };
        for (int32_t i = 1; i <= n; ++i) {
            if (!step()) return nullptr;
            const TinTriangle& t = Triangles[static_cast<size_t>(i)];
            for (int k = 0; k < 3; ++k) {
                const int32_t a = t.V[k], b = t.V[(k + 1) % 3];
                // A corner outside 1 to p ends this way before Points is read with it; the caller
                // then turns to the builder, which skips slots whose Id is 0 or below.
                if (a < 1 || a > p || b < 1 || b > p) return nullptr;
                const int32_t segment =
                    tree->AddSegment(Points[static_cast<size_t>(a)], Points[static_cast<size_t>(b)]);
                if (segment < 0) return nullptr;
                // The segment may have been made by a neighbour and run the other way; the last
                // pass finds the direction by comparing its first point.
                table[3 * static_cast<size_t>(i) + static_cast<size_t>(k)] = segment;
            }
        }
        const int32_t segments = tree->GetSegmentCount();
        if (!layer->ReserveNodes(p) || !layer->ReserveArcs(segments) || !layer->ReservePols(n))
            return nullptr;
        // Now exact: two triangles sharing an edge have p = 4 and 5 segments, so 4 + 4 + 5 = 13
        // steps instead of the 14 assumed.
        total = p + 2 * int64_t{n} + segments;
        mask = progress ? progress->GetUpdateMask(static_cast<unsigned>(total)) : 0;

        for (int32_t i = 1; i <= p; ++i) {
            if (!step()) return nullptr;
            LayerNode* node = layer->GetNode(i, 1);
            *node = LayerNode{};
            QuadNode found{};
            // A point that no segment touches keeps a blank node without status, so later nodes
            // still carry their points' numbers.
            if (tree->FindAtPoint(Points[static_cast<size_t>(i)], found, 1e-10) <= 0) continue;
            node->Status = 1;
            node->P = Points[static_cast<size_t>(i)];
            std::vector<int32_t> arcs;
            for (QuadItem* item = found.first; item; item = QuadTreeBase::NextResult(item)) {
                const LineSegmentRec* s = tree->GetSegmentAt(item->index);
                // Positive where the arc starts at this node, negative where it ends: an arc 3
                // from point 3 to point 1 is listed as 3 at node 3 and as -3 at node 1.
                arcs.push_back(s && s->first + 1 == i ? item->index + 1 : -(item->index + 1));
            }
            if (!layer->SetNodeArcs(*node, arcs.data(), static_cast<int32_t>(arcs.size()))) return nullptr;
        }
        for (int32_t j = 0; j < segments; ++j) {
            if (!step()) return nullptr;
            const LineSegmentRec* s = tree->GetSegmentAt(j);
            LayerArc* arc = layer->GetArc(j + 1, 1);
            LayerArc::Clear(*arc);
            arc->Status = 1;
            arc->N1 = s->first + 1;
            arc->N2 = s->second + 1;
            // The node numbers serve as point numbers here, which holds because the previous pass
            // gave node i to point i.
            const _FPOINT two[2] = {Points[static_cast<size_t>(arc->N1)],
                                    Points[static_cast<size_t>(arc->N2)]};
            if (!layer->SetArcPoints(*arc, two, 2)) return nullptr;
            arc->Extent = BoxOf(two[0], two[1]);
            arc->CP =
                _FPOINT((two[0].x + two[1].x) / 2, (two[0].y + two[1].y) / 2, (two[0].z + two[1].z) / 2);
        }
        layer->SetUsedCount(kElmNode, p);
        layer->SetUsedCount(kElmArc, segments);
        layer->SetUsedCount(kElmPol, n);
        if (!SetRoot(*layer, n)) return nullptr;
        for (int32_t i = 1; i <= n; ++i) {
            if (!step()) return nullptr;
            const TinTriangle& t = Triangles[static_cast<size_t>(i)];
            LayerPol* pol = layer->GetPol(i, 1);
            LayerPol::Clear(*pol);
            pol->Status = 1;
            int32_t list[3];
            for (int k = 0; k < 3; ++k) {
                const int32_t segment = table[3 * static_cast<size_t>(i) + static_cast<size_t>(k)];
                LayerArc* arc = layer->GetArc(segment + 1, 1);
                // A triangle that walks the segment forward becomes its right polygon, one that
                // walks it backward its left. If segment 2 runs from point 3 to point 1, triangle
                // 1-2-3 lists 3 and sets RA, while triangle 1-3-4 lists -3 and sets LA. This
                // relies on neighbours walking a shared edge in opposite directions; otherwise the
                // later one overwrites the earlier.
                if (tree->GetSegmentAt(segment)->first + 1 != t.V[k]) {
                    list[k] = -(segment + 1);
                    arc->LA = i;
                } else {
                    list[k] = segment + 1;
                    arc->RA = i;
                }
            }
            if (!layer->SetPolBoundary(*pol, list, 3)) return nullptr;
            // Follows SetPolBoundary because the extent is that of the boundary just set, whose
            // arcs got their own boxes in the pass before.
            layer->UpdatePolExtent(pol);
        }
        FinishLayer(*layer, *this, segments, n);
        return layer;
    } catch (const std::bad_alloc&) {
        // The tree and the unfinished layer are held by unique_ptr, so both are already freed
        // here.
        return nullptr;
    }
}
