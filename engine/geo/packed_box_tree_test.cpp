// The packed box tree against a plain scan over random boxes of mixed
// sizes, and its edge cases.

#include "engine/geo/packed_box_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// True unless a gap separates the boxes on one axis, so shared edges count as in the tree's
// search.
bool Meets(const FRect& a, const FRect& q)
{
    return !(a.x0 > q.x1 || a.x1 < q.x0 || a.y0 > q.y1 || a.y1 < q.y0);
}

// Sorts because the search reports in tree order. Repeats are kept, so an id visited twice makes
// the comparison fail.
std::vector<int32_t> Found(const PackedBoxTree& tree, const FRect& q)
{
    std::vector<int32_t> out;
    tree.Search(q, [&](int32_t id) { out.push_back(id); });
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PackedBoxTree, FindsWhatAScanFinds)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> at(0, 1000), small(0, 3), large(0, 400);
    // Sizes around the fanout of 16: one item is its own root, 16 fill a single parent, 17 need
    // two parents and a root above, and 257 = 16 * 16 + 1 forces a further level.
    for (size_t n : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{257}, size_t{20000}}) {
        std::vector<FRect> boxes;
        std::vector<int32_t> ids;
        for (size_t i = 0; i < n; ++i) {
            const double x = at(random), y = at(random);
            const double w = i % 50 == 0 ? large(random) : small(random);
            boxes.emplace_back(x, y, x + w, y + small(random));
            // Ids differ from positions, so returning an index would be noticed. They ascend, so
            // the expected list needs no sorting.
            ids.push_back(static_cast<int32_t>(i + 1));
        }
        PackedBoxTree tree;
        tree.Build(boxes, ids);
        ASSERT_EQ(tree.size(), n);
        for (int k = 0; k < 200; ++k) {
            const double x = at(random), y = at(random), r = k % 10 == 0 ? 100 : 2;
            const FRect q(x - r, y - r, x + r, y + r);
            std::vector<int32_t> expected;
            for (size_t i = 0; i < n; ++i)
                if (Meets(boxes[i], q)) expected.push_back(ids[i]);
            ASSERT_EQ(Found(tree, q), expected) << n << " boxes, query " << k;
        }
    }
}

TEST(PackedBoxTree, EdgeCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PackedBoxTree tree;
    EXPECT_TRUE(Found(tree, FRect(0, 0, 1, 1)).empty()) << "an unbuilt tree";
    tree.Build(
        {FRect(0, 0, 1, 1), FRect(2, 0, 3, 1), FRect(5, 5, 4, 6), FRect(nan, 0, 1, 1), FRect(7, 7, 7, 7)},
        {1, 2, 3, 4, 5});
    EXPECT_EQ(tree.size(), 3u) << "reversed and NaN boxes are left out";
    // The query has no height and runs from the right edge of box 1 to the left edge of box 2.
    EXPECT_EQ(Found(tree, FRect(1, 0.5, 2, 0.5)), (std::vector<int32_t>{1, 2})) << "touching edges count";
    // Id 5 shows that ids stay paired with their boxes after two were skipped.
    EXPECT_EQ(Found(tree, FRect(7, 7, 7, 7)), std::vector<int32_t>{5}) << "a point box";
    EXPECT_TRUE(Found(tree, FRect(1.5, 0, 1.6, 1)).empty());
    EXPECT_TRUE(Found(tree, FRect(3, 3, 0, 0)).empty()) << "a reversed query";
    EXPECT_TRUE(Found(tree, FRect(nan, 0, 10, 10)).empty());
    // Rebuilding from empty lists must drop the earlier boxes, which this query would otherwise
    // hit.
    tree.Build({}, {});
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_TRUE(Found(tree, FRect(0, 0, 10, 10)).empty());
}
