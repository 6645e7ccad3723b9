/*
 * Sorts indexed points into a tree of square or oblong cells, each splitting into four once its
 * item list grows past a limit. Items and nodes are drawn from chunked pools that release their
 * memory only when destroyed, so links between records are plain pointers. The root must exist
 * before an insert: the point tree sets it up from given or measured bounds, then descends by cell
 * to find the node for an index. Besides its fixed cell a node has a box that can grow beyond it,
 * kept up only when the derived class can supply item boxes.
 */
#include "engine/geo/quad_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

// --- pools ---------------------------------------------------------------------

namespace {

constexpr int64_t kPoolMinimum = 100000;
// Halving stops after the first failed size at or below this. From 100000 the tries are 50000,
// 25000, 12500 and 6250, then Create gives up.
constexpr int64_t kPoolRetryFloor = 10000;
constexpr double kCellTolerance = 1e-10;
constexpr double kMinHalfCell = 0.001;

FRect Union(const FRect& a, const FRect& b)
{
    return FRect(std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1));
}

bool Contains(const FRect& outer, const FRect& inner)
{
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

}  // namespace

// Both ends of the range are inclusive. Points with a NaN or infinite coordinate are skipped, and
// when none is left `out` stays untouched and the result is false.
bool FiniteBounds(const _FPOINT* points, int32_t first, int32_t last, FRect& out)
{
    bool any = false;
    for (int32_t i = first; i <= last; ++i) {
        const _FPOINT& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!any) {
            out = FRect(p.x, p.y, p.x, p.y);
            any = true;
        } else {
            out = Union(out, FRect(p.x, p.y, p.x, p.y));
        }
    }
    return any;
}

template <class T>
QuadPool<T>::~QuadPool()
{
    for (T* chunk : chunks_) std::free(chunk);
}

template <class T>
bool QuadPool<T>::AddChunk(int64_t size)
{
    // calloc: the records start zeroed, and pages of a large reservation
    // that are never used are never touched.
    T* chunk = static_cast<T*>(std::calloc(static_cast<size_t>(size), sizeof(T)));
    if (!chunk) return false;
    if (chunks_.size() == chunks_.capacity()) {
        chunks_.reserve(chunks_.size() + 64);
        sizes_.reserve(sizes_.size() + 64);
    }
    chunks_.push_back(chunk);
    sizes_.push_back(size);
    // The counter covers the newest chunk only, so a chunk should be added only once the previous
    // one is full, as Alloc does.
    used_ = 0;
    return true;
}

template <class T>
bool QuadPool<T>::Create(int64_t requested)
{
    if (IsCreated()) return true;
    int64_t size = std::max(requested, kPoolMinimum);
    while (!AddChunk(size)) {
        if (size <= kPoolRetryFloor) return false;
        size /= 2;
    }
    firstSize_ = size;
    return true;
}

template <class T>
T* QuadPool<T>::Alloc()
{
    if (!IsCreated()) return nullptr;
    if (used_ >= sizes_.back()) {
        // Later chunks are half the first one: after 100000 records come 50000 more, or 25000 if
        // that fails. Existing chunks never move, so pointers already handed out stay valid.
        const int64_t size = std::max<int64_t>(firstSize_ / 2, 1);
        if (!AddChunk(size) && !AddChunk(std::max<int64_t>(size / 2, 1))) return nullptr;
    }
    return chunks_.back() + used_++;
}

template <class T>
int64_t QuadPool<T>::GetCapacity() const
{
    int64_t n = 0;
    for (int64_t s : sizes_) n += s;
    return n;
}

template class QuadPool<QuadItem>;
template class QuadPool<QuadNode>;

// --- TreeBase -----------------------------------------------------------------

void TreeBase::UpdateNodeBox(QuadNode*, QuadItem*, int) {}

int TreeBase::SplitNode(QuadNode*) { return 1; }

int TreeBase::CreateRoot(double minx, double miny, double maxx, double maxy, int32_t itemCount,
                         int32_t itemLimit)
{
    if (root_ || itemLimit <= 0) return 0;
    // A limit above 10 leaves itemLimit_ as it was, though the node estimate below still divides
    // by the value passed in.
    if (itemLimit <= 10) itemLimit_ = itemLimit;
    const int64_t items = std::max<int64_t>(itemCount, 0);
    if (!items_.Create(items) || !nodes_.Create(items / itemLimit * 2 + 10)) return 0;
    QuadNode* root = AllocNode();
    if (!root) return 0;
    // A margin of 1% per side: 0..200 becomes -2..202. Bounds of zero width get no margin, and
    // such a root is never split.
    const double mx = (maxx - minx) / 100, my = (maxy - miny) / 100;
    root->cell = FRect(minx - mx, miny - my, maxx + mx, maxy + my);
    root->box = root->cell;
    root_ = root;
    return 1;
}

QuadItem* TreeBase::AllocItem() { return items_.Alloc(); }

QuadNode* TreeBase::AllocNode() { return nodes_.Alloc(); }

int TreeBase::SetRoot(QuadNode* node)
{
    if (root_) return 0;
    root_ = node;
    return 1;
}

// Appends at the tail and overwrites the item's links, so the item must not be in another node's
// list at the time. The split test comes after linking, so the new item is redistributed with the
// others.
int TreeBase::AddItemToNode(QuadNode* node, QuadItem* item, int updateBox, int allowSplit)
{
    item->next = nullptr;
    item->prev = node->last;
    if (node->last)
        node->last->next = item;
    else
        node->first = item;
    node->last = item;
    ++node->count;
    item->owner = node;
    if (updateBox == 1) UpdateNodeBox(node, item, 1);
    if (allowSplit == 1 && node->count > itemLimit_) return SplitNode(node);
    return 1;
}

// Membership is not checked: the item must really be in this node. The node's box is not shrunk.
int TreeBase::RemoveItemFromNode(QuadNode* node, QuadItem* item)
{
    if (!node || !item) return 0;
    if (item->prev)
        item->prev->next = item->next;
    else
        node->first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        node->last = item->prev;
    item->next = item->prev = nullptr;
    item->owner = nullptr;
    --node->count;
    return 1;
}

// Yields 1 or -1, never 0, so callers test the sign. A NaN coordinate fails the comparisons and
// counts as outside.
int TreeBase::PointInCell(const _FPOINT& p, const FRect& r)
{
    return r.x0 - kCellTolerance <= p.x && p.x <= r.x1 + kCellTolerance && r.y0 - kCellTolerance <= p.y &&
                   p.y <= r.y1 + kCellTolerance
               ? 1
               : -1;
}

// Uses the separate result links, so an item stays in its node's list while collected here. The
// QuadNode serves merely as a list head, and an item can be in one result list at a time.
void TreeBase::AppendResult(QuadNode& list, QuadItem* item)
{
    item->nextResult = nullptr;
    item->prevResult = list.last;
    if (list.last)
        list.last->nextResult = item;
    else
        list.first = item;
    list.last = item;
    ++list.count;
}

// --- QuadTreeBase -------------------------------------------------------------

QuadNode* QuadTreeBase::FindNodeForItem(QuadItem*, QuadNode*) { return nullptr; }

int QuadTreeBase::GetItemBox(const QuadItem*, FRect*) { return 0; }

bool QuadTreeBase::MaintainsBoxes()
{
    // A negative mode means not yet asked. The null call is a probe, so an override of GetItemBox
    // must accept null arguments; the answer is then cached.
    if (boxMode_ < 0) boxMode_ = GetItemBox(nullptr, nullptr) ? 1 : 0;
    return boxMode_ == 1;
}

void QuadTreeBase::PropagateBox(QuadNode* node)
{
    for (QuadNode* up = node->parent; up; up = up->parent) {
        // Each ancestor's box encloses those below it, so once one already contains the node's
        // box, the ones above do too.
        if (Contains(up->box, node->box)) break;
        up->box = Union(up->box, node->box);
    }
}

void QuadTreeBase::UpdateNodeBox(QuadNode* node, QuadItem* item, int grow)
{
    if (!node || !MaintainsBoxes()) return;
    FRect box;
    if (item && grow == 1) {
        // Growing needs just the new item; the other branch rebuilds from the cell and the node's
        // own items, without looking at its children.
        if (GetItemBox(item, &box)) node->box = Union(node->box, box);
    } else {
        node->box = node->cell;
        for (QuadItem* i = node->first; i; i = i->next)
            if (GetItemBox(i, &box)) node->box = Union(node->box, box);
    }
    PropagateBox(node);
}

int QuadTreeBase::SplitNode(QuadNode* node)
{
    if (node->child[0]) return 1;
    const FRect& c = node->cell;
    const double hw = (c.x1 - c.x0) / 2, hh = (c.y1 - c.y0) / 2;
    // Written as a negation so that NaN sizes are refused too. A cell this small stays a leaf and
    // its list may exceed the limit.
    if (!(hw > kMinHalfCell && hh > kMinHalfCell)) return 1;
    const double cx = c.x0 + hw, cy = c.y0 + hh;
    // Higher y comes first, left before right. A cell 0..8 on both axes gives (0,4)-(4,8),
    // (4,4)-(8,8), (0,0)-(4,4) and (4,0)-(8,4).
    const FRect quarters[4] = {FRect(cx - hw, cy, cx, cy + hh), FRect(cx, cy, cx + hw, cy + hh),
                               FRect(cx - hw, cy - hh, cx, cy), FRect(cx, cy - hh, cx + hw, cy)};
    for (int k = 0; k < 4; ++k) {
        QuadNode* child = AllocNode();
        if (!child) {
            // Other code tests child[0] alone, so a node must have all four children or none. The
            // node keeps its items and remains a usable leaf.
            for (QuadNode*& ch : node->child) ch = nullptr;
            return 1;
        }
        child->parent = node;
        child->cell = child->box = quarters[k];
        node->child[k] = child;
    }
    for (QuadItem* item = node->first; item;) {
        // Saved first, because moving the item rewrites its next link.
        QuadItem* next = item->next;
        QuadNode* target = FindNodeForItem(item, node);
        if (target && target != node) {
            RemoveItemFromNode(node, item);
            // No further split here: if 11 items all land in one child with a limit of 10, it
            // stays overfull until the next insert into it. Boxes are rebuilt afterwards in one
            // go.
            AddItemToNode(target, item, 0, 0);
        }
        item = next;
    }
    // The parent goes first: its rebuild ignores the children, whose own updates then propagate
    // their boxes back into it.
    UpdateNodeBox(node, nullptr, 1);
    for (QuadNode* child : node->child) UpdateNodeBox(child, nullptr, 1);
    return 1;
}

// Returns 1 when stored, 0 when no node accepts the item, and -1 when the item pool cannot supply
// a record.
int QuadTreeBase::Insert(int32_t index)
{
    QuadItem* item = AllocItem();
    if (!item) return -1;
    item->index = index;
    QuadNode* node = FindNodeForItem(item, nullptr);
    if (!node) return 0;
    AddItemToNode(node, item, 1, 1);
    return 1;
}

QuadNode* QuadTreeBase::NodeAtPoint(const _FPOINT& point, QuadNode* start) const
{
    QuadNode* node = start ? start : root_;
    if (!node || PointInCell(point, node->cell) < 0) return nullptr;
    // Descend: within a cell the point always lies in one of the quarters,
    // so the first child holding it leads to the answer.
    for (;;) {
        QuadNode* next = nullptr;
        // Cells overlap by the tolerance, so a point on a shared border fits several children and
        // the first in order wins. The same order on insert and lookup leads to the same child.
        if (node->child[0])
            for (QuadNode* child : node->child)
                if (child && PointInCell(point, child->cell) > 0) {
                    next = child;
                    break;
                }
        if (!next) return node;
        node = next;
    }
}

// Boxes of siblings may overlap, so every child is tried. Exactly one hit passes the deeper answer
// up; with none or several, this node is returned, as it covers all the candidates.
QuadNode* QuadTreeBase::NodeByBox(const _FPOINT& point, QuadNode* start) const
{
    QuadNode* node = start ? start : root_;
    if (!node || PointInCell(point, node->box) < 0) return nullptr;
    QuadNode* answer = nullptr;
    int answers = 0;
    if (node->child[0])
        for (QuadNode* child : node->child) {
            if (!child) continue;
            if (QuadNode* a = NodeByBox(point, child)) {
                answer = a;
                ++answers;
            }
        }
    return answers == 1 ? answer : node;
}

// --- FPOINTQuadTree -----------------------------------------------------------

FPOINTQuadTree::~FPOINTQuadTree()
{
    if (ownsArray_) delete[] points_;
}

const _FPOINT* FPOINTQuadTree::GetItemPoint(const QuadItem* item) const
{
    if (!item || !points_ || item->index < 0 || item->index >= count_) return nullptr;
    return &points_[item->index];
}

QuadNode* FPOINTQuadTree::FindNodeForItem(QuadItem* item, QuadNode* start)
{
    const _FPOINT* p = GetItemPoint(item);
    return p ? FindNodeAtPoint(*p, start) : nullptr;
}

QuadNode* FPOINTQuadTree::FindNodeAtPoint(const _FPOINT& point, QuadNode* start)
{
    return NodeAtPoint(point, start);
}

int FPOINTQuadTree::Build(int32_t count, _FPOINT* points, int32_t itemLimit)
{
    if (count <= 0 || !points || root_) return 0;
    FRect bounds;
    if (!FiniteBounds(points, 0, count - 1, bounds)) bounds = FRect();
    if (!CreateRoot(bounds.x0, bounds.y0, bounds.x1, bounds.y1, count + 10, itemLimit)) return 0;
    // The array and count must be set before the inserts, since GetItemPoint rejects any index
    // outside them. The array stays the caller's and must outlive its use by the tree.
    points_ = points;
    ownsArray_ = 0;
    capacity_ = count_ = count;
    for (int32_t i = 0; i < count; ++i)
        if (Insert(i) < 0) return 0;
    return 1;
}

int FPOINTQuadTree::InitEmpty(const FRect& bounds, int32_t capacity, int32_t itemLimit)
{
    if (capacity <= 0 || root_) return 0;
    _FPOINT* points = new (std::nothrow) _FPOINT[static_cast<size_t>(capacity)]();
    if (!points) return 0;
    if (!CreateRoot(bounds.x0, bounds.y0, bounds.x1, bounds.y1, capacity + 10, itemLimit)) {
        delete[] points;
        return 0;
    }
    points_ = points;
    ownsArray_ = 1;
    capacity_ = capacity;
    count_ = 0;
    return 1;
}

// Searches the list of the one node the point descends to, and compares each axis separately
// against tolerance_.
int32_t FPOINTQuadTree::FindPoint(const _FPOINT& point)
{
    const QuadNode* node = FindNodeAtPoint(point, nullptr);
    if (!node) return -1;
    for (const QuadItem* i = node->first; i; i = i->next) {
        const _FPOINT* p = GetItemPoint(i);
        if (p && std::fabs(p->x - point.x) <= tolerance_ && std::fabs(p->y - point.y) <= tolerance_)
            return i->index;
    }
    return -1;
}

int32_t FPOINTQuadTree::AddPoint(const _FPOINT& point)
{
    const int32_t found = FindPoint(point);
    // A point within tolerance of a stored one is not added; the caller gets the existing index,
    // whose coordinates may differ slightly.
    if (found >= 0) return found;
    if (!points_ || count_ >= capacity_) return -1;
    if (!FindNodeAtPoint(point, nullptr)) return -1;
    const int32_t index = count_;
    points_[index] = point;
    // Raised before Insert because index 5, say, resolves only once count_ is 6; undone if the
    // insert fails.
    ++count_;
    if (Insert(index) <= 0) {
        --count_;
        return -1;
    }
    return index;
}

_FPOINT* FPOINTQuadTree::GetPoints(int detach)
{
    _FPOINT* points = points_;
    // After detaching, the caller is responsible for the array. The nodes remain, but their items
    // no longer resolve to points, so lookups find nothing and AddPoint returns -1.
    if (detach == 1) {
        points_ = nullptr;
        count_ = capacity_ = 0;
        ownsArray_ = 0;
    }
    return points;
}
