/*
 * Builds a region quadtree over the extents of a layer's polygons and answers point and rectangle
 * queries from it. Build must come first; it also remembers the polygon count and the root's child
 * list, which later queries compare with the layer to see whether the tree still fits. A point
 * query collects the candidates, marks them, and lets the layer descend into the marked polygons
 * alone. The mark bytes and scratch lists belong to the tree and are shared by its queries, so one
 * tree cannot serve two threads at once. Between queries on the tree's own marks the bytes are
 * zero again.
 */
#include "engine/layer/qem_layer_cover_quad.h"

#include <algorithm>
#include <cstring>

#include "engine/layer/qem_layer.h"
#include "util/gfx/zu_geom.h"

void QemLayerCoverQuad::Build(QemLayer* layer, int flaggedOnly)
{
    if (!layer) return;
    layer_ = layer;
    FRect extent;
    int32_t merged = 0;
    layer->GetExtent(kElmPol, flaggedOnly, merged, extent);
    const int32_t count = layer->GetUsedCount(kElmPol);
    const double m = layer->GetTolerance();
    // The root covers the widened extents too.
    extent.x0 -= m;
    extent.y0 -= m;
    extent.x1 += m;
    extent.y1 += m;
    ZuCoverQuad::Build(extent, count + 1);
    for (int32_t i = 1; i <= count; ++i) {
        const LayerPol* pol = layer->GetPol(i);
        if (!pol) continue;
        // A polygon is taken when it is selected itself or when its direct parent is. PAR 0 means
        // top level, so no parent is looked up for it.
        if (flaggedOnly) {
            const LayerPol* parent = pol->PAR > 0 ? layer->GetPol(pol->PAR, 1) : nullptr;
            if (!(pol->Flag & kElmSelected) && !(parent && (parent->Flag & kElmSelected))) continue;
        }
        FRect r = pol->Extent;
        // Extents narrower than the tolerance m are widened on both sides, so a polygon of no
        // width still covers an area: with m = 0.5, x from 3 to 3 becomes 2.5 to 3.5. Wider
        // extents go in unchanged.
        if (r.x1 - r.x0 < m) {
            r.x0 -= m;
            r.x1 += m;
        }
        if (r.y1 - r.y0 < m) {
            r.y0 -= m;
            r.y1 += m;
        }
        Insert(i, r);
    }
    marks_.assign(static_cast<size_t>(count) + 255, 0);
    type_ = kElmPol;
    builtCount_ = count;
    const LayerPol* root = layer->GetPol(0, 1);
    tops_ = root ? root->PCH : nullptr;
    // Without a child list the count is -1, so the loop below does not run and no polygon gets a
    // place.
    topCount_ = root && root->PCH ? root->ChildCount : -1;
    topPlace_.assign(static_cast<size_t>(count) + 1, -1);
    for (int32_t k = 0; k < topCount_; ++k) {
        const int32_t top = tops_[k];
        // The first place wins if a polygon is listed twice, which is the place where a walk along
        // the list would meet it.
        if (top >= 1 && top <= count && topPlace_[static_cast<size_t>(top)] < 0)
            topPlace_[static_cast<size_t>(top)] = k;
    }
}

namespace {

// The items whose bounds hold p, from every leaf that holds it (an item in
// several leaves comes several times): the items a point query marks.
void CollectAt(const ZuCoverQuadNode& node, const _FPOINT& p, std::vector<int32_t>& out)
{
    // An out code of 0 means that the point lies in or on the rectangle. Bounds that miss the
    // point end the descent for the whole branch.
    if (ZuGeom::PointOutCode(p, node.bounds) != 0) return;
    if (!node.IsLeaf()) {
        for (const auto& c : node.children) CollectAt(*c, p, out);
        return;
    }
    for (const ZuCoverQuadItem& item : node.items)
        if (ZuGeom::PointOutCode(p, item.bounds) == 0) out.push_back(item.index);
}

void CollectIn(const ZuCoverQuadNode& node, const FRect& r, std::vector<int32_t>& out)
{
    if (ZuGeom::RectOutside(node.bounds, r)) return;
    if (!node.IsLeaf()) {
        for (const auto& c : node.children) CollectIn(*c, r, out);
        return;
    }
    for (const ZuCoverQuadItem& item : node.items)
        if (!ZuGeom::RectOutside(item.bounds, r)) out.push_back(item.index);
}

}  // namespace

void QemLayerCoverQuad::CollectIn(const FRect& r, std::vector<int32_t>& out)
{
    out.clear();
    if (!Root()) return;
    ::CollectIn(*Root(), r, out);
    // An item in several leaves comes several times; the own marks drop
    // the repeats and are cleared again, entry by entry.
    size_t kept = 0;
    for (const int32_t i : out) {
        // For 3, 5, 3 the second 3 finds its mark set and is dropped, leaving 3, 5. Indices
        // outside the mark array are dropped too.
        if (i < 0 || static_cast<size_t>(i) >= marks_.size() || marks_[static_cast<size_t>(i)]) continue;
        marks_[static_cast<size_t>(i)] = 1;
        out[kept++] = i;
    }
    out.resize(kept);
    for (const int32_t i : out) marks_[static_cast<size_t>(i)] = 0;
}

// Compares just the polygon count, so an edit that leaves the count alone is not noticed here;
// that case rests on the layer dropping its tree.
bool QemLayerCoverQuad::IsValidFor(int kind) const
{
    return layer_ && kind == type_ && layer_->GetUsedCount(kElmPol) == builtCount_;
}

int32_t QemLayerCoverQuad::FindPolAt(const _FPOINT& p, uint8_t* marks, int flags)
{
    if (!layer_ || !IsValidFor(kElmPol) || builtCount_ <= 0) return 0;
    const LayerPol* top = layer_->GetPol(0, 1);
    // The short way needs the tree's own marks and the same child list, by address and length, as
    // at build time. Otherwise the places noted then may no longer hold.
    if (!marks && Root() && top && top->PCH == tops_ && top->ChildCount == topCount_) {
        // Only the polygons at the point are marked, and only the top-level
        // ones among them descended, in child-list order as the walk below
        // meets them; the marks are cleared again for the next point.
        found_.clear();
        places_.clear();
        CollectAt(*Root(), p, found_);
        bool stale = false;
        for (const int32_t i : found_) {
            if (i < 0 || static_cast<size_t>(i) >= marks_.size()) continue;
            marks_[static_cast<size_t>(i)] = 1;
            if (i < 1 || i > builtCount_) continue;
            const int32_t k = topPlace_[static_cast<size_t>(i)];
            if (k < 0) continue;
            // The list can have been rewritten in place at the same address. A different polygon
            // at the noted place gives that away, and the full walk below answers instead.
            if (tops_[k] != i) stale = true;
            places_.push_back(k);
        }
        // Sorting the places restores child-list order, as the quadtree delivers its items in leaf
        // order: places 4, 1, 4 become 1, 4. The order matters because the first positive answer
        // wins.
        std::sort(places_.begin(), places_.end());
        places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
        int32_t answer = 0;
        for (size_t j = 0; !stale && j < places_.size() && answer <= 0; ++j)
            answer = layer_->FindDeepestPolAtMasked(p, tops_[places_[j]], flags, marks_.data());
        // The marks are cleared before the stale test too, so the next query finds zeros whichever
        // way this one leaves.
        for (const int32_t i : found_)
            if (i >= 0 && static_cast<size_t>(i) < marks_.size()) marks_[static_cast<size_t>(i)] = 0;
        if (!stale) return answer > 0 ? answer : 0;
    }
    uint8_t* m = marks ? marks : marks_.data();
    // Index 0 up to the polygon count is cleared, so marks passed in by a caller must hold at
    // least builtCount_ + 1 bytes.
    std::memset(m, 0, static_cast<size_t>(builtCount_) + 1);
    QueryPoint(p, m);
    const LayerPol* root = layer_->GetPol(0, 1);
    for (int32_t k = 0; root && root->PCH && k < root->ChildCount; ++k) {
        const int32_t top = root->PCH[k];
        if (top < 1 || top > builtCount_ || !m[top]) continue;
        const int32_t r = layer_->FindDeepestPolAtMasked(p, top, flags, m);
        if (r > 0) return r;
    }
    return 0;
}
