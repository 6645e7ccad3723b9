#include "engine/geo/packed_box_tree.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Sorts order[begin, end) into sort-tile-recursive order of the boxes:
// slices of about sqrt(n / fanout) nodes' worth by centre x, each slice by
// centre y.
void TileOrder(const std::vector<FRect>& boxes, std::vector<size_t>& order, size_t fanout)
{
    const size_t n = order.size();
    auto cx = [&](size_t i) { return boxes[i].x0 + boxes[i].x1; };
    auto cy = [&](size_t i) { return boxes[i].y0 + boxes[i].y1; };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cx(a) < cx(b); });
    const size_t nodes = (n + fanout - 1) / fanout;
    const auto slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(nodes))));
    const size_t perSlice = slices * fanout;
    for (size_t s = 0; s < n; s += perSlice) {
        const auto end = order.begin() + static_cast<std::ptrdiff_t>(std::min(n, s + perSlice));
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(s), end,
                  [&](size_t a, size_t b) { return cy(a) < cy(b); });
    }
}

FRect Union(const FRect* boxes, size_t n)
{
    FRect u = boxes[0];
    for (size_t i = 1; i < n; ++i) {
        u.x0 = std::min(u.x0, boxes[i].x0);
        u.y0 = std::min(u.y0, boxes[i].y0);
        u.x1 = std::max(u.x1, boxes[i].x1);
        u.y1 = std::max(u.y1, boxes[i].y1);
    }
    return u;
}

}  // namespace

void PackedBoxTree::Clear()
{
    boxes_.clear();
    ids_.clear();
    children_.clear();
    itemCount_ = 0;
}

void PackedBoxTree::Build(const std::vector<FRect>& boxes, const std::vector<int32_t>& ids)
{
    Clear();
    std::vector<FRect> level;
    std::vector<int32_t> levelIds;
    const size_t n = std::min(boxes.size(), ids.size());
    for (size_t i = 0; i < n; ++i) {
        const FRect& b = boxes[i];
        // Written so that NaN corners fail too.
        if (!(b.x0 <= b.x1 && b.y0 <= b.y1)) continue;
        level.push_back(b);
        levelIds.push_back(ids[i]);
    }
    if (level.empty()) return;

    // The items in sort-tile-recursive order; above them each level holds
    // one parent per run of kFanout nodes of the level below, in order, so
    // neighbours in the order share parents.
    std::vector<size_t> order(level.size());
    std::iota(order.begin(), order.end(), size_t{0});
    TileOrder(level, order, kFanout);
    itemCount_ = level.size();
    boxes_.reserve(itemCount_ + itemCount_ / (kFanout - 1) + 2);
    ids_.reserve(itemCount_);
    for (size_t i : order) {
        boxes_.push_back(level[i]);
        ids_.push_back(levelIds[i]);
    }
    size_t start = 0, count = itemCount_;
    while (count > 1) {
        const size_t parents = (count + kFanout - 1) / kFanout;
        for (size_t p = 0; p < parents; ++p) {
            const size_t first = start + p * kFanout;
            const size_t last = std::min(first + kFanout, start + count);
            boxes_.push_back(Union(&boxes_[first], last - first));
            children_.push_back({first, last});
        }
        start += count;
        count = parents;
    }
}
