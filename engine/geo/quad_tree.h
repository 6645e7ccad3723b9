#pragma once

// Region quadtrees over plane points, line segments and triangles. Each
// node holds a list of items; a node with more items than its limit splits
// into four quarters (cells no smaller than 0.001 units), and an element
// goes to the leaf whose cell holds its key point. The line and triangle
// trees also keep, per node, a box grown over the elements of its subtree,
// so that box searches reach elements that stick out of their cell.
//
// Items and nodes come from chunked pools reserved at creation (at least
// 100000 records each), so nothing moves and a build makes no allocation
// per element; records are freed only with the tree. A tree belongs to one
// thread.

#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

struct QuadItem;

// One cell of a tree. Also used, with only count, first and last, as the
// head of a result list (zero it before each query).
struct QuadNode {
    QuadNode* parent;
    int32_t count;
    QuadItem* first;
    QuadItem* last;
    QuadNode* child[4];  // all null for a leaf
    FRect box;           // the cell grown over the boxes of the subtree's items
    FRect cell;          // the fixed region of the node
};

// One stored element.
struct QuadItem {
    QuadItem* next;  // in its node's list
    QuadItem* prev;
    QuadItem* nextResult;  // in a result list
    QuadItem* prevResult;
    QuadNode* owner;
    int32_t index;  // point index, segment index or triangle number
};

// A key point and an extent: for a segment its midpoint and half its
// length, for a triangle the centre of its box and the distance from there
// to the box's minimum corner; for a query the point and a search radius.
struct ItemKey {
    double x = 0;
    double y = 0;
    double z = 0;
    double extent = 0;
};

// Fixed-size records in chunks that are never reallocated. The first chunk
// holds max(requested, 100000) records (halved while above 10000 when that
// much memory cannot be had), each later chunk half as many.
template <class T>
class QuadPool {
public:
    QuadPool() = default;
    QuadPool(const QuadPool&) = delete;
    QuadPool& operator=(const QuadPool&) = delete;
    ~QuadPool();

    bool Create(int64_t requested);
    bool IsCreated() const { return !chunks_.empty(); }
    // A zeroed record, or null when no memory can be had.
    T* Alloc();
    int64_t GetCapacity() const;

private:
    bool AddChunk(int64_t size);

    std::vector<T*> chunks_;
    std::vector<int64_t> sizes_;
    int64_t firstSize_ = 0;
    int64_t used_ = 0;  // records handed out of the last chunk
};

// The box of points[first..last] that are finite; false (out untouched)
// when none is.
bool FiniteBounds(const _FPOINT* points, int32_t first, int32_t last, FRect& out);

class TreeBase {
public:
    TreeBase() = default;
    TreeBase(const TreeBase&) = delete;
    TreeBase& operator=(const TreeBase&) = delete;
    virtual ~TreeBase() = default;

    virtual void UpdateNodeBox(QuadNode* node, QuadItem* item, int grow);
    virtual int SplitNode(QuadNode* node);

    // Pools for itemCount items and itemCount / itemLimit * 2 + 10 nodes,
    // and a root over the bounds grown by 1% on each side. The argument
    // becomes the node limit only when it is at most 10 (else 50 stays).
    // 0 when a root exists, itemLimit is not positive or memory fails.
    int CreateRoot(double minx, double miny, double maxx, double maxy, int32_t itemCount, int32_t itemLimit);
    QuadItem* AllocItem();
    QuadNode* AllocNode();
    int SetRoot(QuadNode* node);
    static QuadItem* NextItem(const QuadItem* item) { return item ? item->next : nullptr; }
    int AddItemToNode(QuadNode* node, QuadItem* item, int updateBox, int allowSplit);
    int RemoveItemFromNode(QuadNode* node, QuadItem* item);
    // 1 when the point lies in the rectangle within 1e-10, else -1.
    static int PointInCell(const _FPOINT& point, const FRect& rect);
    static QuadItem* NextResult(const QuadItem* item) { return item ? item->nextResult : nullptr; }
    static QuadItem* QuadResultNext(const QuadItem* item) { return NextResult(item); }

    QuadNode* GetRoot() const { return root_; }
    int32_t GetItemLimit() const { return itemLimit_; }
    // Records reserved so far in the two pools.
    int64_t GetItemCapacity() const { return items_.GetCapacity(); }
    int64_t GetNodeCapacity() const { return nodes_.GetCapacity(); }
    double GetTolerance() const { return tolerance_; }

protected:
    static void AppendResult(QuadNode& list, QuadItem* item);

    QuadPool<QuadItem> items_;
    QuadPool<QuadNode> nodes_;
    int32_t itemLimit_ = 50;
    QuadNode* root_ = nullptr;
    double tolerance_ = 1e-10;
};

class QuadTreeBase : public TreeBase {
public:
    void UpdateNodeBox(QuadNode* node, QuadItem* item, int grow) override;
    int SplitNode(QuadNode* node) override;
    virtual QuadNode* FindNodeForItem(QuadItem* item, QuadNode* start);
    // Without an item: non-zero when the tree keeps item boxes.
    virtual int GetItemBox(const QuadItem* item, FRect* box);

protected:
    // Allocates an item for the element and puts it in its leaf: 1, 0 when
    // the element's key lies outside the root cell, -1 when memory fails.
    int Insert(int32_t index);
    bool MaintainsBoxes();
    // Deepest node whose cell holds the point, the first child winning on
    // a dividing line; null outside the start's cell.
    QuadNode* NodeAtPoint(const _FPOINT& point, QuadNode* start) const;
    // Deepest node whose box holds the point where exactly one child's
    // subtree answers; null outside the start's box.
    QuadNode* NodeByBox(const _FPOINT& point, QuadNode* start) const;
    void PropagateBox(QuadNode* node);

private:
    int boxMode_ = -1;  // -1 not asked yet
};

class FPOINTQuadTree : public QuadTreeBase {
public:
    ~FPOINTQuadTree() override;

    QuadNode* FindNodeForItem(QuadItem* item, QuadNode* start) override;
    // The item's point; null when its index lies outside 0..count-1.
    virtual const _FPOINT* GetItemPoint(const QuadItem* item) const;
    virtual QuadNode* FindNodeAtPoint(const _FPOINT& point, QuadNode* start);

    // Indexes count points of an external array (not owned, full).
    int Build(int32_t count, _FPOINT* points, int32_t itemLimit);
    // An owned, empty array for capacity points over the bounds.
    int InitEmpty(const FRect& bounds, int32_t capacity, int32_t itemLimit);
    // Index of the stored point within the tolerance, else of the point
    // appended; -1 when full, outside the root cell or out of memory.
    int32_t AddPoint(const _FPOINT& point);
    // Looks only in the leaf that holds the point.
    int32_t FindPoint(const _FPOINT& point);
    // With detach = 1 the tree forgets the array and its count; an owned
    // array then belongs to the caller (delete[]).
    _FPOINT* GetPoints(int detach);
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    // Point i of 0..count-1, or null.
    const _FPOINT* GetPoint(int32_t i) const { return i >= 0 && i < count_ ? &points_[i] : nullptr; }

private:
    int32_t capacity_ = 0;
    int32_t count_ = 0;
    _FPOINT* points_ = nullptr;
    int32_t ownsArray_ = 0;
};

// A segment between two points of the line tree's point tree.
struct LineSegmentRec {
    int32_t first;
    int32_t second;
    ItemKey key;
};

class LINEQuadTree : public QuadTreeBase {
public:
    ~LINEQuadTree() override;

    QuadNode* FindNodeForItem(QuadItem* item, QuadNode* start) override;
    int GetItemBox(const QuadItem* item, FRect* box) override;
    virtual int GetItemSegment(const QuadItem* item, _FPOINT* p1, _FPOINT* p2, ItemKey* key);
    virtual QuadNode* FindNodeAtPoint(const _FPOINT& point, QuadNode* start);
    virtual QuadNode* FindNodeForItemByBox(QuadItem* item, QuadNode* start);
    virtual QuadNode* FindNodeByBox(const ItemKey& key, QuadNode* start);

    // Over pointCount points (not owned). With segments: indexes those
    // segmentCount records (not owned, full; their keys are recomputed from
    // the points). Without: an owned array with room for segmentCount + 9.
    int Build(int32_t pointCount, _FPOINT* points, int32_t segmentCount, LineSegmentRec* segments,
              int32_t itemLimit);
    int Init(int32_t pointCount, _FPOINT* points, int32_t segmentCount, LineSegmentRec* segments,
             int32_t itemLimit)
    {
        return Build(pointCount, points, segmentCount, segments, itemLimit);
    }
    // The segment joining the two points in either direction, added when
    // absent; -1 when full or an end is not a point of the tree.
    int32_t AddSegment(const _FPOINT& p1, const _FPOINT& p2);
    int32_t FindSegment(const _FPOINT& p1, const _FPOINT& p2);
    int GetSegment(int32_t index, _FPOINT* p1, _FPOINT* p2, ItemKey* key);
    int32_t GetSegmentCount() const { return segmentCount_; }
    const LineSegmentRec* GetSegmentAt(int32_t index) const;
    // Appends to the list the segments with an end within the tolerance of
    // the query point (x and y each), looking into every node whose box
    // meets the query square (radius = the query's extent, at least the
    // tolerance). A null node means the root. Returns the list's count.
    int32_t CollectSegmentsAt(QuadNode* node, const ItemKey& query, QuadNode& list, double tolerance);
    int32_t FindAtPoint(const _FPOINT& point, QuadNode& list, double tolerance)
    {
        return CollectSegmentsAt(nullptr, ItemKey{point.x, point.y, 0, 0}, list, tolerance);
    }
    const FPOINTQuadTree* GetPointTree() const { return pointTree_; }

private:
    static ItemKey SegmentKey(const _FPOINT& p1, const _FPOINT& p2);
    const _FPOINT* EndPoint(int32_t index) const;

    int32_t pointCount_ = 0;
    _FPOINT* points_ = nullptr;
    int32_t segmentCapacity_ = 0;
    int32_t segmentCount_ = 0;
    LineSegmentRec* segments_ = nullptr;
    FPOINTQuadTree* pointTree_ = nullptr;
    int32_t ownsSegments_ = 0;
    FRect bounds_;
};

// Where a triangle tree finds the network's triangles: record n (from 1)
// at base + n * stride, with three int32 vertex numbers at vertexOffset and
// the triangle's FRect bounding box at boxOffset; idOffset >= 0 names an
// int32 that is above 0 for live triangles (the others are not indexed).
struct QuadTriangleTable {
    const void* base = nullptr;
    int32_t stride = 0;
    int32_t vertexOffset = 0;
    int32_t boxOffset = 0;
    int32_t idOffset = -1;
};

class TRIANGLEQuadTree : public QuadTreeBase {
public:
    QuadNode* FindNodeForItem(QuadItem* item, QuadNode* start) override;
    int GetItemBox(const QuadItem* item, FRect* box) override;
    virtual QuadNode* FindNodeAtPoint(const _FPOINT& point, QuadNode* start);
    virtual QuadNode* FindNodeForItemByBox(QuadItem* item, QuadNode* start);
    virtual QuadNode* FindNodeByBox(const ItemKey& key, QuadNode* start);

    // Over the points 1..pointCount of points (element 0 unused) and the
    // triangles 1..triangleCount of the table; neither is owned. Triangles
    // with a vertex outside the points are left out. 0 for no points, no
    // triangles or a failed allocation.
    int Build(int32_t pointCount, const _FPOINT* points, int32_t triangleCount,
              const QuadTriangleTable& table, int32_t itemLimit);
    int GetTriangle(int32_t number, _FPOINT* a, _FPOINT* b, _FPOINT* c, ItemKey* key) const;
    // The triangle holding the point (> 0); -1 none, -2 no start node, -3
    // the point lies outside the start node's box.
    int32_t FindTriangle(const _FPOINT& point, QuadNode* start);

private:
    bool Vertices(int32_t number, const _FPOINT** v) const;
    FRect StoredBox(int32_t number) const;
    int32_t ItemKeyOf(const QuadItem* item, ItemKey& key) const;

    int32_t pointCount_ = 0;
    const _FPOINT* points_ = nullptr;
    int32_t triangleCount_ = 0;
    QuadTriangleTable table_;
};

// The triangle test of the triangulated networks: 1 when the point lies in
// the triangle A, B, C or on its border within the tolerance (a negative
// tolerance means 1e-10, a new coordinate frame's), else 0.
int TinPointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                       double tolerance);
