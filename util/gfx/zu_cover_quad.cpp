/*
 * Files items by descending from the root into each quarter their bounds touch, and answers
 * queries by the same descent, skipping subtrees whose bounds lie outside. Build has to run first,
 * as inserts and queries return 0 without a root. Queries given no array share one mark buffer, so
 * the next such query wipes the previous marks.
 */
#include "util/gfx/zu_cover_quad.h"

#include <algorithm>

#include "util/gfx/zu_geom.h"

namespace {

int InsertInto(ZuCoverQuadNode& node, int32_t index, const FRect& b)
{
    if (ZuGeom::RectOutside(node.bounds, b)) return 0;
    if (!node.IsLeaf()) {
        // The children's results are dropped: each child rejects what misses it, and touching this
        // node already counts as success.
        for (auto& c : node.children) InsertInto(*c, index, b);
        return 1;
    }
    node.items.push_back(ZuCoverQuadItem{index, b});
    // The item is stored before the test, so the 33rd triggers the split; at depth 8 a leaf grows
    // without limit.
    if (node.depth >= ZuCoverQuad::kMaxDepth || int(node.items.size()) <= ZuCoverQuad::kMaxItems) return 1;
    const FRect& r = node.bounds;
    const double w = r.Width() / 2;
    const double h = r.Height() / 2;
    // Neighbouring quarters share their split edge, leaving no gap between them for an item or
    // point to fall through.
    const FRect quarters[4] = {
        FRect().SetBounds(r.x0, r.y0, r.x0 + w, r.y0 + h),
        FRect().SetBounds(r.x0, r.y0 + h, r.x0 + w, r.y1),
        FRect().SetBounds(r.x0 + w, r.y0, r.x1, r.y0 + h),
        FRect().SetBounds(r.x0 + w, r.y0 + h, r.x1, r.y1),
    };
    QuadItemVector items;
    // Emptying the node first keeps items in leaves only; queries never look at an inner node's
    // own list.
    items.swap(node.items);
    for (int k = 0; k < 4; ++k) {
        node.children[k] = std::make_unique<ZuCoverQuadNode>();
        node.children[k]->bounds = quarters[k];
        node.children[k]->depth = node.depth + 1;
    }
    for (auto& c : node.children)
        for (auto it = items.rbegin(); it != items.rend(); ++it) InsertInto(*c, it->index, it->bounds);
    return 1;
}

void Mark(uint8_t* marks, size_t size, int32_t index)
{
    if (marks && index >= 0 && size_t(index) < size) marks[index] = 1;
}

template <typename Outside>
int QueryNode(const ZuCoverQuadNode& node, Outside outside, uint8_t* marks, size_t size)
{
    if (outside(node.bounds)) return 0;
    if (!node.IsLeaf()) {
        int n = 0;
        for (const auto& c : node.children) n += QueryNode(*c, outside, marks, size);
        return n;
    }
    int n = 0;
    for (auto it = node.items.rbegin(); it != node.items.rend(); ++it) {
        if (outside(it->bounds)) continue;
        Mark(marks, size, it->index);
        ++n;
    }
    return n;
}

}  // namespace

void ZuCoverQuad::Build(const FRect& bounds, int32_t itemCount)
{
    root_ = std::make_unique<ZuCoverQuadNode>();
    root_->bounds = bounds;
    root_->depth = 0;
    marks_.resize(size_t(std::max(itemCount, 0)), 0);
}

int ZuCoverQuad::Insert(int32_t index, const FRect& bounds)
{
    if (!root_) return 0;
    return InsertInto(*root_, index, bounds);
}

// A caller's array is not cleared, so marks from successive queries accumulate in it.
uint8_t* ZuCoverQuad::MarksFor(uint8_t* given)
{
    if (given) return given;
    if (marks_.empty()) return nullptr;
    std::fill(marks_.begin(), marks_.end(), 0);
    return marks_.data();
}

// A caller's array is trusted to hold a byte for every inserted index, as
// the interface requires; the tree's own array is bounded by its size.
int ZuCoverQuad::QueryPoint(const _FPOINT& p, uint8_t* marks)
{
    if (!root_) return 0;
    uint8_t* m = MarksFor(marks);
    const size_t size = marks ? SIZE_MAX : marks_.size();
    return QueryNode(
        *root_, [&p](const FRect& r) { return ZuGeom::PointOutCode(p, r) != 0; }, m, size);
}

int ZuCoverQuad::Query(const FRect& q, uint8_t* marks)
{
    if (!root_) return 0;
    uint8_t* m = MarksFor(marks);
    const size_t size = marks ? SIZE_MAX : marks_.size();
    return QueryNode(
        *root_, [&q](const FRect& r) { return ZuGeom::RectOutside(r, q) != 0; }, m, size);
}
