#include "util/gfx/zu_cover_quad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "util/gfx/zu_geom.h"

namespace {

int LeafCount(const ZuCoverQuadNode& n)
{
    if (n.IsLeaf()) return 1;
    int c = 0;
    for (const auto& ch : n.children) c += LeafCount(*ch);
    return c;
}

TEST(ZuCoverQuad, SplitsAboveThirtyTwoItems)
{
    ZuCoverQuad q;
    q.Build(FRect(0, 0, 100, 100), 40);
    // 32 small items in the lower-left quarter, away from the split lines.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(q.Insert(i, FRect(1 + i, 1, 1.5 + i, 2)), 1);
    EXPECT_TRUE(q.Root()->IsLeaf());
    ASSERT_EQ(q.Insert(32, FRect(60, 60, 70, 70)), 1);
    ASSERT_FALSE(q.Root()->IsLeaf());
    EXPECT_TRUE(q.Root()->items.empty());
    EXPECT_EQ(q.Root()->children[0]->items.size(), 32u);  // lower-left
    EXPECT_EQ(q.Root()->children[3]->items.size(), 1u);   // upper-right
    EXPECT_EQ(q.Root()->children[3]->depth, 1);
    // Missing the root: not stored.
    EXPECT_EQ(q.Insert(33, FRect(200, 200, 300, 300)), 0);
}

TEST(ZuCoverQuad, StraddlingItemsAndBoundaries)
{
    ZuCoverQuad q;
    q.Build(FRect(0, 0, 100, 100), 40);
    for (int i = 0; i < 33; ++i) q.Insert(i, FRect(1, 1, 2, 2));  // forces the split
    q.Insert(39, FRect(0, 0, 100, 100));                          // covers every leaf
    std::vector<uint8_t> marks(40, 0);
    // Strictly inside the upper-right leaf: counted once.
    EXPECT_EQ(q.QueryPoint(_FPOINT(75, 75), marks.data()), 1);
    EXPECT_EQ(marks[39], 1);
    // On the split line x = 50 (y in the upper half): in two leaves.
    EXPECT_EQ(q.QueryPoint(_FPOINT(50, 75), nullptr), 2);
    // The centre lies in all four leaves.
    EXPECT_EQ(q.QueryPoint(_FPOINT(50, 50), nullptr), 4);
    // A point on an item's edge is a hit; a rectangle sharing only an edge
    // touches.
    EXPECT_EQ(q.QueryPoint(_FPOINT(2, 2), nullptr), 34);
    EXPECT_GE(q.Query(FRect(2, 2, 3, 3), nullptr), 34);
    EXPECT_EQ(std::count(q.Marks().begin(), q.Marks().end(), 1), 34);
    // The tree's own marks are cleared before each query.
    q.Query(FRect(70, 70, 80, 80), nullptr);
    EXPECT_EQ(q.Marks()[0], 0);
    EXPECT_EQ(q.Marks()[39], 1);
}

TEST(ZuCoverQuad, NoOwnMarksOnlyCountsAndDuplicatesCountTwice)
{
    ZuCoverQuad q;
    q.Build(FRect(0, 0, 10, 10), 0);
    q.Insert(3, FRect(1, 1, 2, 2));
    q.Insert(3, FRect(1, 1, 2, 2));
    EXPECT_EQ(q.Query(FRect(0, 0, 10, 10), nullptr), 2);
    std::vector<uint8_t> marks(4, 0);
    EXPECT_EQ(q.Query(FRect(0, 0, 10, 10), marks.data()), 2);
    EXPECT_EQ(marks[3], 1);
}

// Against a brute-force scan: the mark array must hold exactly the items
// whose bounds touch the query, whatever the tree's shape (deep splits
// included: many items pile up in one corner).
TEST(ZuCoverQuad, MarksMatchABruteForceScan)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1000), s(0, 30), corner(0, 3);
    std::vector<FRect> items;
    for (int i = 0; i < 3000; ++i) {
        const bool piled = i % 3 == 0;
        const double x = piled ? corner(rng) : u(rng);
        const double y = piled ? corner(rng) : u(rng);
        items.emplace_back(x, y, x + s(rng) * (piled ? 0.01 : 1), y + s(rng) * (piled ? 0.01 : 1));
    }
    ZuCoverQuad q;
    q.Build(FRect(0, 0, 1000, 1000), int(items.size()));
    for (int i = 0; i < int(items.size()); ++i) q.Insert(i, items[size_t(i)]);
    for (int k = 0; k < 50; ++k) {
        const double x = k < 10 ? corner(rng) : u(rng);
        const double y = k < 10 ? corner(rng) : u(rng);
        const FRect r(x, y, x + s(rng), y + s(rng));
        std::vector<uint8_t> marks(items.size(), 0);
        const int hits = q.Query(r, marks.data());
        int distinct = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const bool want = ZuGeom::RectOutside(items[i], r) == 0;
            EXPECT_EQ(marks[i] != 0, want) << i;
            distinct += want;
        }
        EXPECT_GE(hits, distinct);
        const _FPOINT p(x, y);
        std::fill(marks.begin(), marks.end(), 0);
        q.QueryPoint(p, marks.data());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(marks[i] != 0, ZuGeom::PointOutCode(p, items[i]) == 0) << i;
    }
}

}  // namespace
