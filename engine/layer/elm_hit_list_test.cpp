// The hit list of picking: collecting and nearest-only adds, the sort and
// the nearest ties.

#include <gtest/gtest.h>

#include "engine/layer/elm_hit_list.h"

namespace {

_ITEMID Id(int type, int32_t element, int32_t layer = 7)
{
    _ITEMID id;
    id.Init(layer, type, element);
    return id;
}

std::vector<double> Distances(const ElmHitList& list)
{
    std::vector<double> out;
    for (const ElmHitRecord& h : list.Hits()) out.push_back(h.distance);
    return out;
}

}  // namespace

TEST(ElmHitList, EmptyList)
{
    ElmHitList list;
    EXPECT_EQ(list.GetToleranceX(), 3.0);
    EXPECT_EQ(list.GetNearestCount(), 0);
    _ITEMID id;
    EXPECT_FALSE(list.GetHit(0, &id, nullptr, nullptr, nullptr));
    ItemIdArray ids;
    EXPECT_EQ(list.GetItemIds(ids, 0), 0);
    EXPECT_TRUE(list.AddNearest(Id(1, 1), 50, {}, 0));
}

TEST(ElmHitList, NearestOnlyKeepsTheNearestAndItsTies)
{
    const struct {
        double distance;
        bool appended;
        size_t count;
    } steps[] = {{10.0, true, 1}, {10.01, true, 2}, {10.02, false, 2}, {9.995, true, 3}, {9.0, true, 1}};
    ElmHitList list;
    int32_t element = 1;
    for (const auto& s : steps) {
        EXPECT_EQ(list.AddNearest(Id(1, element++), s.distance, {}, 0), s.appended) << s.distance;
        EXPECT_EQ(list.Hits().size(), s.count) << s.distance;
    }
    ElmHitList zero;
    EXPECT_TRUE(zero.AddNearest(Id(1, 1), 0, {1, 1}, 0));
    EXPECT_FALSE(zero.AddNearest(Id(1, 2), 0.5, {}, 0));
    EXPECT_FALSE(zero.AddNearest(Id(1, 1), 0, {1, 1}, 0)) << "the same hit again";
    EXPECT_TRUE(zero.AddNearest(Id(1, 2), 0, {}, 0));
}

TEST(ElmHitList, CollectingAddFoldsConsecutiveOffersOfOneElement)
{
    ElmHitList list;
    list.AddHit(Id(1, 4), 5, {5, 0}, 0);
    list.AddHit(Id(1, 4), 3, {3, 0}, 0);
    list.AddHit(Id(1, 4), 4, {4, 0}, 0);
    ASSERT_EQ(list.GetCount(), 1);
    double d;
    _FPOINT p;
    ASSERT_TRUE(list.GetHit(0, nullptr, &d, &p, nullptr));
    EXPECT_EQ(d, 3);
    EXPECT_EQ(p.x, 3);
    list.AddHit(Id(1, 5), 1, {}, 0);
    list.AddHit(Id(1, 4), 1, {}, 0);
    EXPECT_EQ(list.GetCount(), 3) << "only the last hit is compared";
    list.AddHit(Id(1, 4), 0.5, {}, 9);
    EXPECT_EQ(list.GetCount(), 4) << "another extra value";
}

TEST(ElmHitList, SortKeepsArrivalOrderOfEqualDistancesAndCountsTies)
{
    ElmHitList list;
    list.AddHit(Id(1, 1), 2.0, {}, 0);
    list.AddHit(Id(2, 2), 1.0, {}, 0);
    list.AddHit(Id(3, 3), 1.0005, {}, 0);
    list.AddHit(Id(4, 4), 1.0, {}, 0);
    list.SortByDistance();
    EXPECT_EQ(Distances(list), (std::vector<double>{1.0, 1.0, 1.0005, 2.0}));
    _ITEMID id;
    id.part = 9;
    ASSERT_TRUE(list.GetHit(1, &id, nullptr, nullptr, nullptr));
    EXPECT_EQ(id.type, 4) << "equal distances in arrival order";
    EXPECT_EQ(id.part, 9) << "other fields left alone";
    EXPECT_EQ(list.GetNearestCount(), 3);
    ItemIdArray ids;
    EXPECT_EQ(list.GetItemIds(ids, 0), 3);
    EXPECT_EQ(list.GetItemIds(ids, 1), 4);
    EXPECT_EQ(ids.GetSize(), 7);
    EXPECT_EQ(ids[0].item, 2);
    ElmHitList more;
    EXPECT_EQ(more.AddHits(list), 4);
    EXPECT_EQ(more.GetCount(), 4);
    more.Clear();
    EXPECT_EQ(more.GetCount(), 0);
}
