// The segment tree: deduplicates segments between deduplicated points and
// finds the segments that end at a point.

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/geo/quad_tree.h"

// The destructor frees the point tree and, when Build allocated it, the segment array. The points,
// and segments handed in by the caller, stay the caller's and must outlive the tree.
LINEQuadTree::~LINEQuadTree()
{
    delete pointTree_;
    if (ownsSegments_) delete[] segments_;
}

// The key gives the same midpoint whichever end comes first, so both directions of a segment lead
// to the same leaf. Ends (0,0) and (10,0) give x 5, y 0 and extent 5.
ItemKey LINEQuadTree::SegmentKey(const _FPOINT& p1, const _FPOINT& p2)
{
    return ItemKey{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, 0, std::hypot(p2.x - p1.x, p2.y - p1.y) / 2};
}

// The point tree indexes the line tree's own point array when it has one,
// so its indices and the array's agree; before the point tree exists the
// array answers for it.
const _FPOINT* LINEQuadTree::EndPoint(int32_t index) const
{
    if (pointTree_) return pointTree_->GetPoint(index);
    if (!points_ || index < 0 || index >= pointCount_) return nullptr;
    return &points_[index];
}

// The bound is the count in use, not the capacity, so a record becomes visible to the lookups only
// once segmentCount_ covers it.
const LineSegmentRec* LINEQuadTree::GetSegmentAt(int32_t index) const
{
    if (!segments_ || index < 0 || index >= segmentCount_) return nullptr;
    return &segments_[index];
}

int LINEQuadTree::GetItemSegment(const QuadItem* item, _FPOINT* p1, _FPOINT* p2, ItemKey* key)
{
    return item ? GetSegment(item->index, p1, p2, key) : 0;
}

int LINEQuadTree::GetSegment(int32_t index, _FPOINT* p1, _FPOINT* p2, ItemKey* key)
{
    const LineSegmentRec* s = GetSegmentAt(index);
    if (!s) return 0;
    const _FPOINT* a = EndPoint(s->first);
    const _FPOINT* b = EndPoint(s->second);
    // Both ends are resolved before anything is written, so on failure the outputs keep their old
    // values.
    if (!a || !b) return 0;
    if (p1) *p1 = *a;
    if (p2) *p2 = *b;
    if (key) *key = s->key;
    return 1;
}

int LINEQuadTree::GetItemBox(const QuadItem* item, FRect* box)
{
    // This answers whether the tree keeps boxes, so it comes before the check that a box was
    // passed.
    if (!item) return 1;
    _FPOINT a, b;
    if (!box || !GetItemSegment(item, &a, &b, nullptr)) return 0;
    *box = FRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return 1;
}

QuadNode* LINEQuadTree::FindNodeForItem(QuadItem* item, QuadNode* start)
{
    const LineSegmentRec* s = item ? GetSegmentAt(item->index) : nullptr;
    return s ? FindNodeAtPoint(_FPOINT(s->key.x, s->key.y), start) : nullptr;
}

QuadNode* LINEQuadTree::FindNodeAtPoint(const _FPOINT& point, QuadNode* start)
{
    return NodeAtPoint(point, start);
}

QuadNode* LINEQuadTree::FindNodeForItemByBox(QuadItem* item, QuadNode* start)
{
    const LineSegmentRec* s = item ? GetSegmentAt(item->index) : nullptr;
    return s ? FindNodeByBox(s->key, start) : nullptr;
}

// Only the key's position is used; its extent plays no part in the descent.
QuadNode* LINEQuadTree::FindNodeByBox(const ItemKey& key, QuadNode* start)
{
    return NodeByBox(_FPOINT(key.x, key.y), start);
}

int LINEQuadTree::Build(int32_t pointCount, _FPOINT* points, int32_t segmentCount, LineSegmentRec* segments,
                        int32_t itemLimit)
{
    if (pointCount <= 0 || !points || segmentCount <= 0 || root_) return 0;
    FRect bounds;
    FiniteBounds(points, 0, pointCount - 1, bounds);
    if (!CreateRoot(bounds.x0, bounds.y0, bounds.x1, bounds.y1, segmentCount + 10, itemLimit)) return 0;
    pointCount_ = pointCount;
    points_ = points;
    bounds_ = bounds;
    if (segments) {
        segments_ = segments;
        ownsSegments_ = 0;
        // The count is set before the loop because FindNodeForItem goes through GetSegmentAt,
        // which refuses an index at or past the count.
        segmentCapacity_ = segmentCount_ = segmentCount;
        for (int32_t i = 0; i < segmentCount; ++i) {
            const _FPOINT* a = EndPoint(segments[i].first);
            const _FPOINT* b = EndPoint(segments[i].second);
            if (!a || !b) continue;  // a record that names no points stays unindexed
            segments[i].key = SegmentKey(*a, *b);
            // Only a negative result, failed memory, stops the build; a segment whose key lies
            // outside the root cell is passed over.
            if (Insert(i) < 0) return 0;
        }
        return 1;
    }
    segments_ = new (std::nothrow) LineSegmentRec[static_cast<size_t>(segmentCount) + 10]();
    if (!segments_) return 0;
    ownsSegments_ = 1;
    segmentCapacity_ = segmentCount + 10;
    segmentCount_ = 0;
    return 1;
}

int32_t LINEQuadTree::FindSegment(const _FPOINT& p1, const _FPOINT& p2)
{
    const ItemKey key = SegmentKey(p1, p2);
    const QuadNode* node = FindNodeAtPoint(_FPOINT(key.x, key.y), nullptr);
    if (!node) return -1;
    const double t = tolerance_;
    auto near = [t](const _FPOINT& a, const _FPOINT& b) {
        return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
    };
    for (const QuadItem* i = node->first; i; i = i->next) {
        _FPOINT a, b;
        if (!GetSegment(i->index, &a, &b, nullptr)) continue;
        // Either pairing of the ends counts as a match, so a segment stored as A-B also answers
        // for B-A.
        if ((near(a, p1) && near(b, p2)) || (near(a, p2) && near(b, p1))) return i->index;
    }
    return -1;
}

int32_t LINEQuadTree::AddSegment(const _FPOINT& p1, const _FPOINT& p2)
{
    // Searching first means a stored segment is still answered when the array is full.
    const int32_t found = FindSegment(p1, p2);
    if (found >= 0) return found;
    if (!root_ || !segments_) return -1;
    // The point tree is made on the first add that finds no match. It is kept only once built, so
    // after a failure EndPoint goes on reading the array and the next add tries again.
    if (!pointTree_) {
        auto* tree = new (std::nothrow) FPOINTQuadTree;
        if (!tree) return -1;
        const int ok =
            points_ ? tree->Build(pointCount_, points_, 50) : tree->InitEmpty(bounds_, pointCount_, 50);
        if (!ok) {
            delete tree;
            return -1;
        }
        pointTree_ = tree;
    }
    // One slot stays unused: Build with segmentCount 1 gives capacity 11, so the tenth segment is
    // taken (9 + 1 < 11) and the eleventh refused. A caller's array starts with count equal to
    // capacity and takes none.
    if (segmentCount_ + 1 >= segmentCapacity_) return -1;
    // The point tree over the caller's array is full, so AddPoint can only return the index of a
    // point already there, or -1.
    const int32_t first = pointTree_->AddPoint(p1);
    const int32_t second = pointTree_->AddPoint(p2);
    if (first < 0 || second < 0) return -1;
    const int32_t index = segmentCount_;
    segments_[index] = LineSegmentRec{first, second, SegmentKey(p1, p2)};
    // The count must rise before Insert, or the new record could not be looked up for its key; it
    // is taken back if the insert fails.
    ++segmentCount_;
    if (Insert(index) <= 0) {
        --segmentCount_;
        return -1;
    }
    return index;
}

// A segment is stored once, in the leaf of its midpoint, yet is found from its ends because node
// boxes grow over whole segments. One from (0,0) to (100,0) sits in the leaf holding (50,0), whose
// box still reaches (0,0).
int32_t LINEQuadTree::CollectSegmentsAt(QuadNode* node, const ItemKey& query, QuadNode& list,
                                        double tolerance)
{
    if (!node) node = root_;
    if (!node) return 0;
    // The query square must reach every end point within the tolerance,
    // whatever radius the caller gave.
    const double r = std::max(query.extent, tolerance);
    const FRect& b = node->box;
    if (r <= 0) {
        if (PointInCell(_FPOINT(query.x, query.y), b) < 0) return 0;
    } else if (query.x + r < b.x0 || query.x - r > b.x1 || query.y + r < b.y0 || query.y - r > b.y1) {
        return 0;
    }
    if (node->child[0]) {
        // The null check matters: a null node means the root here, so passing one on would restart
        // the search from the top.
        for (QuadNode* child : node->child)
            if (child) CollectSegmentsAt(child, query, list, tolerance);
        return list.count;
    }
    for (QuadItem* i = node->first; i; i = i->next) {
        _FPOINT a, c;
        if (!GetSegment(i->index, &a, &c, nullptr)) continue;
        // The extent widens only the set of nodes visited. With extent 5 and tolerance 1, an end 3
        // units away in x is reached but not listed.
        const bool hitA = std::fabs(a.x - query.x) <= tolerance && std::fabs(a.y - query.y) <= tolerance;
        const bool hitC = std::fabs(c.x - query.x) <= tolerance && std::fabs(c.y - query.y) <= tolerance;
        // The result links live in the item itself, so a segment can be in one result list at a
        // time; read a list before running the next query.
        if (hitA || hitC) AppendResult(list, i);
    }
    return list.count;
}
