#pragma once
// A static R-tree over boxes, packed once from a list by sort-tile-recursive
// order (Leutenegger, Lopez and Edgington, 1997): leaves of 16 boxes sorted
// into vertical slices by centre x and within a slice by centre y, each
// upper level built the same way over the boxes of the level below. Nodes
// are full except the last of a level, so a search visits O(log16 n + k)
// nodes for k results. Built in O(n log n); nothing moves afterwards.
//
// It holds copies of the boxes: when the indexed objects change, build it
// again. Searches may run on several threads at once; a build may not.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/core/zu_types.h"

class PackedBoxTree {
public:
    static constexpr size_t kFanout = 16;

    // Boxes with x0 > x1 or y0 > y1 (empty) are left out.
    void Build(const std::vector<FRect>& boxes, const std::vector<int32_t>& ids);
    void Clear();
    size_t size() const { return itemCount_; }

    // Calls visit(id) for every box meeting q (edges touching count).
    template <class Visit>
    void Search(const FRect& q, Visit&& visit) const
    {
        if (boxes_.empty() || !(q.x0 <= q.x1 && q.y0 <= q.y1)) return;
        // Depth first from the root (the last box); a level adds at most
        // kFanout entries, and there are at most 16 levels.
        size_t stack[16 * kFanout + 1];
        size_t top = 0;
        stack[top++] = boxes_.size() - 1;
        while (top > 0) {
            const size_t node = stack[--top];
            const FRect& b = boxes_[node];
            if (b.x0 > q.x1 || b.x1 < q.x0 || b.y0 > q.y1 || b.y1 < q.y0) continue;
            if (node < itemCount_) {
                visit(ids_[node]);
                continue;
            }
            const Run& run = children_[node - itemCount_];
            for (size_t c = run.first; c < run.last; ++c) stack[top++] = c;
        }
    }

private:
    // Every level's boxes one after another, items first, the root last.
    std::vector<FRect> boxes_;
    std::vector<int32_t> ids_;
    // For each node above the items, its children [first, last).
    struct Run {
        size_t first, last;
    };
    std::vector<Run> children_;
    size_t itemCount_ = 0;
};
