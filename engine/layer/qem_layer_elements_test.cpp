// Element access of the layer: lookup, live tests, counts, flags, lists,
// change times, growth, extents, freeing.

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

class LayerElements : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    QemLayer layer;
};

}  // namespace

TEST(LayerKinds, SlotsAndKinds)
{
    const int slotList[] = {0, 1, 2, 3, 4, 5, -1};
    const int kinds[] = {2, 1, 3, 4, 5, -1, -1};
    for (size_t i = 0; i < std::size(slotList); ++i)
        EXPECT_EQ(QemLayer::DbSlotToElmType(slotList[i]), kinds[i]);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(LayerElmTypeToDbIndex(QemLayer::DbSlotToElmType(slot)), slot);
    EXPECT_EQ(UnionMemberKind(23), 3);
    EXPECT_EQ(UnionMemberKind(25), 0);
}

TEST(LayerKinds, ItemIdInitNamesAnElementOnly)
{
    _ITEMID id;
    id.constructed = 1;
    id.partKind = 1;
    id.part = 7;
    id.Init(4, kElmArc, 9);
    EXPECT_EQ(id.type, kElmArc);
    EXPECT_EQ(id.layer, 4);
    EXPECT_EQ(id.item, 9);
    EXPECT_EQ(id.constructed + id.partKind + id.part, 0);
    id.Clear();
    EXPECT_EQ(id.type + id.layer + id.item, 0);
}

TEST_F(LayerElements, LookupByIndexAndCapacity)
{
    EXPECT_EQ(layer.GetArc(0, 1), nullptr);
    BuildTwoSquares(layer);
    EXPECT_EQ(layer.GetArc(0, 0), nullptr);
    ASSERT_NE(layer.GetArc(0, 1), nullptr);
    EXPECT_EQ(layer.GetArc(-1, 1), nullptr);
    EXPECT_EQ(layer.GetCapacity(kElmArc), 256);
    // Beyond the used count but within the array: only `any` reaches it.
    EXPECT_EQ(layer.GetArc(4, 0), nullptr);
    ASSERT_NE(layer.GetArc(4, 1), nullptr);
    EXPECT_EQ(layer.GetArc(4, 1)->Status, 0);
    EXPECT_EQ(layer.GetArc(256, 1), nullptr);
    // Any status other than 1 is not live.
    layer.GetArc(2)->Status = 2;
    EXPECT_EQ(layer.GetArc(2), nullptr);
    EXPECT_FALSE(layer.IsLiveElm(kElmArc, 2, 0));
    layer.GetArc(2, 1)->Status = 1;
    EXPECT_EQ(layer.GetUnion(kElmArc, 0, 1), nullptr);
    EXPECT_EQ(layer.GetUnion(5, 0, 1), nullptr);
}

TEST_F(LayerElements, HeaderOnlyLayersCountFromTheirHeader)
{
    layer.SetLoadState(1);
    layer.SetHeaderCount(kElmNode, 500);
    EXPECT_TRUE(layer.HasLiveNodes());
    EXPECT_EQ(layer.CountLiveNodes(), 500);
    EXPECT_EQ(layer.GetNodeCountEx(), 500);
    EXPECT_FALSE(layer.HasLiveArcs());
    layer.SetLoadState(2);
    EXPECT_FALSE(layer.HasLiveNodes());
    EXPECT_EQ(layer.CountLiveNodes(), 0);
    EXPECT_EQ(layer.GetNodeCountEx(), 500);
}

TEST_F(LayerElements, HolePolygonsStayOutOfLiveTests)
{
    BuildTwoSquares(layer);
    layer.SetElmFlags(kElmPol, 1, 0, kElmHolePol);
    layer.SetElmFlags(kElmPol, 2, 0, kElmHolePol | kElmSelected);
    EXPECT_FALSE(layer.HasLivePols());
    EXPECT_EQ(layer.CountLivePols(), 0);
    EXPECT_TRUE(layer.AnyPolWithFlag(kElmHolePol));
    EXPECT_FALSE(layer.AnyPolWithFlag(kElmSelected));
    EXPECT_EQ(layer.GetElmCount(kElmPol, 1), 2);
    EXPECT_EQ(layer.GetElmCount(kElmPol, 0), 0);
    // Flag tests and counts see holes.
    EXPECT_TRUE(layer.HasFlag(kElmPol, 2, kElmSelected));
    EXPECT_EQ(layer.CountWithFlag(kElmPol, kElmHolePol), 2);
    EXPECT_TRUE(layer.IsLiveElm(kElmPol, 1, 0));
    EXPECT_FALSE(layer.IsLiveElm(kElmPol, 1, 1));
    std::vector<int32_t> live;
    EXPECT_EQ(layer.ListLiveVec(kElmPol, live), 0);
    std::vector<int32_t> list = {1, 2};
    EXPECT_EQ(layer.PruneListVec(kElmPol, list), 0);
}

TEST(LayerGrowth, CapacityRule)
{
    const struct {
        int32_t capacity, need, expected;
    } cases[] = {{0, 1, 256}, {200000, 1, 300000}, {256, 1, 512}, {1000, 5000, 6255}, {50, 0, 305}};
    for (const auto& c : cases) EXPECT_EQ(LayerGrowCapacity(c.capacity, c.need), c.expected) << c.capacity;
}

TEST_F(LayerElements, ReservingGrowsOnlyWhenNeeded)
{
    ASSERT_EQ(layer.ReserveArcs(1), 1);
    EXPECT_EQ(layer.GetCapacity(kElmArc), 256);
    // n + used + 1 reaching the capacity grows it.
    ASSERT_TRUE(layer.SetUsedCount(kElmArc, 253));
    ASSERT_EQ(layer.ReserveArcs(1), 1);
    EXPECT_EQ(layer.GetCapacity(kElmArc), 256);
    ASSERT_EQ(layer.ReserveArcs(2), 1);
    EXPECT_EQ(layer.GetCapacity(kElmArc), 256 + 257);
    EXPECT_EQ(layer.GetArc(512, 1)->Status, 0);
    EXPECT_FALSE(layer.SetUsedCount(kElmArc, 513));
    EXPECT_EQ(layer.ReserveArcs(-1), 0);
    // Control points: n + 2c + 256.
    ASSERT_EQ(layer.ReserveNrmPnts(1), 1);
    EXPECT_EQ(layer.GetCapacity(kElmNrmPnt), 257);
    ASSERT_TRUE(layer.SetUsedCount(kElmNrmPnt, 255));
    ASSERT_EQ(layer.ReserveNrmPnts(10), 1);
    EXPECT_EQ(layer.GetCapacity(kElmNrmPnt), 10 + 2 * 257 + 256);
    EXPECT_TRUE(layer.SetUsedCount(kElmArc, 0));
    EXPECT_TRUE(layer.SetUsedCount(kElmNrmPnt, 0));
    // The database grows with the layer.
    EXPECT_GE(layer.GetElmDb(kElmArc)->GetCount(3), 3);
}

TEST_F(LayerElements, FlagsSetAndTested)
{
    BuildTwoSquares(layer);
    layer.SetElmFlags(kElmArc, 1, 0, 0x30);
    EXPECT_TRUE(layer.HasFlag(kElmArc, 1, 0x10));
    EXPECT_TRUE(layer.IsElmFlagged(kElmArc, 1));
    EXPECT_FALSE(layer.HasFlag(kElmArc, 1, 0x1));
    EXPECT_EQ(layer.SetElmFlags(kElmArc, 1, 0x10, 0x1), 1);
    EXPECT_EQ(layer.GetArc(1)->Flag, 0x21u);
    EXPECT_EQ(layer.SetElmFlags(kElmArc, 4, 0, 1), 0);
    EXPECT_EQ(layer.SetElmFlags(kElmCell, 1, 0, 1), 0);
    // A deleted element within the used count still takes flags, but no
    // longer matches a test.
    layer.GetArc(3)->Status = 0;
    EXPECT_EQ(layer.SetElmFlags(kElmArc, 3, 0, 0x8), 1);
    EXPECT_FALSE(layer.HasFlag(kElmArc, 3, 0x8));
    EXPECT_EQ(layer.GetArc(3, 1)->Flag, 0x8u);
    layer.GetArc(3, 1)->Status = 1;

    _ITEMID mine, other;
    mine.Init(layer.GetId(), kElmNode, 2);
    other.Init(layer.GetId() + 1000, kElmNode, 1);
    EXPECT_EQ(layer.SetElmFlagsById(mine, 0, 0x2), 1);
    EXPECT_EQ(layer.SetElmFlagsById(other, 0, 0x2), 0);
    EXPECT_TRUE(layer.HasFlagById(mine, 0x2));
    EXPECT_FALSE(layer.HasFlag(kElmNode, 1, 0x2));
    EXPECT_TRUE(layer.AnyNodeWithFlag(0x2));
    EXPECT_TRUE(layer.AnyWithFlag(0, 0x2));
    EXPECT_FALSE(layer.AnyWithFlag(0, 0x40));

    EXPECT_EQ(layer.SetFlagsAll(0, 0xFFFFFFFF, 0x4), 1);
    EXPECT_EQ(layer.CountWithFlag(kElmArc, 0x4), 3);
    EXPECT_EQ(layer.CountWithFlag(kElmNode, 0x4), 2);
    EXPECT_EQ(layer.GetArc(3, 1)->Flag, 0x4u);

    std::vector<int32_t> picked = {3, 99, -1};
    EXPECT_EQ(layer.SetFlagsFromList(kElmArc, 0x4, picked, false), 1);
    std::vector<int32_t> listed;
    EXPECT_EQ(layer.ListWithFlag(kElmArc, 0x4, listed), 1);
    EXPECT_EQ(listed, std::vector<int32_t>({3}));
    EXPECT_EQ(layer.SetFlagsFromList(kElmArc, 0x4, {}, true), 0);
}

TEST_F(LayerElements, UnionFlagsCountsAndMembers)
{
    BuildTwoSquares(layer);
    const int32_t u = AddUnion(layer, kElmArc, {2, 3, 1}, 2);
    AddUnion(layer, kElmPol, {1});
    EXPECT_TRUE(layer.IsLiveUnion(kElmArc, u));
    EXPECT_TRUE(layer.IsLiveElm(kElmArcUnion, u, 0));
    EXPECT_EQ(layer.CountLiveUnions(kElmArc), 1);
    EXPECT_EQ(layer.GetElmCount(kElmPolUnion, 1), 1);
    EXPECT_TRUE(layer.HasLiveUnions(0));
    EXPECT_FALSE(layer.HasLiveUnions(kElmNode));
    layer.SetUnionFlagsAll(0, 0, 0x1);
    EXPECT_TRUE(layer.AnyUnionWithFlag(0, 0x1));
    EXPECT_TRUE(layer.HasFlag(kElmArcUnion, u, 0x1));
    EXPECT_EQ(layer.CountWithFlag(kElmPolUnion, 0x1), 1);

    int32_t pilot = -1;
    EXPECT_EQ(layer.FindUnionOf(kElmArc, 3, &pilot), u);
    EXPECT_EQ(pilot, 1);
    EXPECT_EQ(layer.FindUnionOf(kElmArc, 1, &pilot), u);
    EXPECT_EQ(pilot, 0);
    EXPECT_EQ(layer.FindUnionOf(kElmNode, 1, &pilot), 0);
    layer.GetArc(2)->Status = 0;
    std::vector<int32_t> members;
    EXPECT_EQ(layer.GetUnionMembers(kElmArc, u, members), 2);
    EXPECT_EQ(members, std::vector<int32_t>({3, 1}));
    layer.GetArc(2, 1)->Status = 1;
    layer.FreeUnions(kElmArcUnion);
    EXPECT_EQ(layer.GetUsedCount(kElmArcUnion), 0);
    EXPECT_EQ(layer.GetCapacity(kElmArcUnion), 0);
}

TEST_F(LayerElements, ListsArePrunedFromTheEnd)
{
    for (int i = 0; i < 5; ++i) AddPnt(layer, i, i);
    std::vector<int32_t> list = {3, 0, -2, 99};
    EXPECT_EQ(layer.PruneListVec(kElmPnt, list), 1);
    EXPECT_EQ(list, std::vector<int32_t>({3}));
    layer.GetPnt(2)->Status = 0;
    ZuArray<int32_t> array;
    EXPECT_EQ(layer.ListLive(kElmPnt, array), 4);
    EXPECT_EQ(array[1], 3);
    array.Add(2);
    array.Add(6);
    EXPECT_EQ(layer.PruneList(kElmPnt, array), 4);
    std::vector<int32_t> none;
    EXPECT_EQ(layer.ListLiveVec(kElmArcExt, none), 0);
}

TEST_F(LayerElements, ChangeTimes)
{
    BuildTwoSquares(layer);
    const int64_t before = QemLayer::NowTime();
    EXPECT_EQ(layer.SetElmTimeOf(kElmArc, 1, 12345), 1);
    EXPECT_EQ(layer.GetElmTime(kElmArc, 1), 12345);
    EXPECT_EQ(layer.SetElmTimeOf(kElmArc, 1, 0), 1);
    EXPECT_GE(layer.GetElmTime(kElmArc, 1), before);
    LayerPnt pnt;
    QemLayer::SetElmTime(pnt, -5);
    EXPECT_GE(pnt.TM, before);
    QemLayer::SetElmTime(pnt, 77);
    EXPECT_EQ(pnt.TM, 77);
    EXPECT_EQ(layer.GetElmTime(kElmArc, 0), 0);
    EXPECT_EQ(layer.GetElmTime(kElmArc, 4), 0);
    EXPECT_EQ(layer.SetElmTimeOf(kElmCell, 1, 5), 0);
    EXPECT_EQ(layer.SetElmTimeOf(kElmArc, 99, 5), 1);

    ZuArray<_FPOINT> pts;
    for (int i = 0; i < 4; ++i) pts.Add(_FPOINT(i, i));
    layer.GetArcExts().Set(2, pts, 1, 50);
    EXPECT_EQ(layer.GetElmTime(kElmArcExt, 2), 50);
    layer.SetElmTimeAllKinds(4242);
    for (int kind : {kElmArc, kElmNode, kElmPol, kElmArcExt})
        EXPECT_EQ(layer.GetElmTime(kind, 2), 4242) << kind;
    EXPECT_EQ(layer.SetElmTimeAll(kElmPol, 0), 1);
    EXPECT_GE(layer.GetElmTime(kElmPol, 1), before);
}

TEST_F(LayerElements, ExtentsFollowTheArcs)
{
    BuildTwoSquares(layer);
    const FRect& left = layer.GetPol(1)->Extent;
    EXPECT_EQ(left.x0, 0);
    EXPECT_EQ(left.x1, 10);
    EXPECT_EQ(left.y1, 10);
    EXPECT_EQ(layer.GetPol(2)->Extent.x1, 20);
    LayerArc* right = layer.GetArc(2);
    right->AP[1].x = 25;
    right->AP[2].x = 25;
    layer.OnArcGeometryChanged(2, true);
    EXPECT_EQ(right->Extent.x1, 25);
    EXPECT_EQ(layer.GetPol(2)->Extent.x1, 25);
    EXPECT_EQ(layer.GetPol(1)->Extent.x1, 10);
}

TEST_F(LayerElements, ABrokenBoundaryIsReportedNotDeleted)
{
    BuildTwoSquares(layer);
    LayerPol* pol = layer.GetPol(2);
    const FRect before = pol->Extent;
    pol->PBA[0] = 9;
    EXPECT_EQ(layer.UpdatePolExtent(pol), 0);
    EXPECT_EQ(layer.UpdateAllExtents(), 1);
    EXPECT_EQ(pol->Status, 1);
    EXPECT_EQ(pol->Extent.x1, before.x1);
    EXPECT_FALSE(LayerInvariantsHold(layer));
    pol->PBA[0] = -2;
    EXPECT_EQ(layer.UpdateAllExtents(), 0);
}

TEST_F(LayerElements, BoundaryArcsMarkedFromTheirPolygons)
{
    BuildTwoSquares(layer);
    // An island inside the left half.
    const int32_t n = AddNode(layer, 2, 2);
    const int32_t ring = AddArc(layer, n, n, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}});
    const int32_t island = AddPol(layer, {ring}, 1);
    // Sides lost: the rebuild brings them back (the island's outer side is
    // the left half).
    for (int32_t a = 1; a <= 4; ++a) layer.GetArc(a)->RA = layer.GetArc(a)->LA = 0;
    EXPECT_EQ(layer.RebuildArcPolLinks(false), 1);
    EXPECT_EQ(layer.GetArc(ring)->RA, island);
    EXPECT_EQ(layer.GetArc(ring)->LA, 1);
    EXPECT_EQ(layer.GetArc(1)->RA, 1);
    EXPECT_EQ(layer.GetArc(1)->LA, 2);

    layer.SetElmFlags(kElmPol, 1, 0, 0x100);
    EXPECT_EQ(layer.MarkPolBoundaryArcs(0x100), 3);
    EXPECT_TRUE(layer.HasFlag(kElmArc, 3, 0x100));
    EXPECT_TRUE(layer.HasFlag(kElmArc, 1, 0x100));
    EXPECT_TRUE(layer.HasFlag(kElmArc, ring, 0x100));
    EXPECT_FALSE(layer.HasFlag(kElmArc, 2, 0x100));
    QemLayer empty;
    EXPECT_EQ(empty.RebuildArcPolLinks(false), 0);
}

TEST_F(LayerElements, SelectionReachesTheDatabase)
{
    BuildTwoSquares(layer);
    layer.SetElmFlags(kElmArc, 3, 0, kElmSelected);
    layer.SetElmFlags(kElmArc, 1, 0, kElmSelected);
    EXPECT_EQ(layer.SyncSelectionToDb(kElmArc), 1);
    EXPECT_EQ(layer.GetElmDb(kElmArc)->GetMarkedList(), std::vector<int32_t>({1, 3}));
    EXPECT_EQ(layer.SyncSelectionToDb(0), 1);
    EXPECT_EQ(layer.SyncSelectionToDb(kElmNrmPnt), 0);
}

TEST_F(LayerElements, FreeingEmptiesKindsButNotCells)
{
    BuildTwoSquares(layer);
    AddPnt(layer, 1, 1);
    ASSERT_EQ(layer.ReserveCells(3), 1);
    ASSERT_TRUE(layer.SetUsedCount(kElmCell, 3));
    layer.SetGrid(2, 2);
    layer.GetCell(2)->col = -1;
    EXPECT_EQ(layer.CountLiveCells(), 2);
    EXPECT_TRUE(layer.HasLiveCells());
    ZuArray<_FPOINT> pts;
    for (int i = 0; i < 4; ++i) pts.Add(_FPOINT(i, i));
    layer.GetArcExts().Set(1, pts, 1, 0);
    layer.FreeAllElements();
    EXPECT_EQ(layer.GetUsedCount(kElmArc) + layer.GetCapacity(kElmArc), 0);
    EXPECT_EQ(layer.GetCapacity(kElmPol), 0);
    EXPECT_EQ(layer.GetArcExts().GetCount(), 0);
    EXPECT_EQ(layer.GetElmDb(kElmArc)->GetCount(0), 0);
    EXPECT_EQ(layer.CountLiveCells(), 2);
}

TEST_F(LayerElements, BulkBlockListsAreCopiedNeverFreed)
{
    auto* block = static_cast<int32_t*>(std::malloc(64));
    for (int i = 0; i < 16; ++i) block[i] = i + 1;
    layer.SetBulkBlock(block, 64, 3);
    EXPECT_TRUE(layer.IsInBulkBlock(block + 15));
    EXPECT_FALSE(layer.IsInBulkBlock(block + 16));
    // A list inside the block grows into a copy of its own.
    auto* grown = static_cast<int32_t*>(layer.ReallocList(block + 4, 8, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(layer.IsInBulkBlock(grown));
    EXPECT_EQ(grown[0], 5);
    EXPECT_EQ(grown[1], 6);
    layer.FreeList(block + 4);
    layer.FreeList(grown);
    EXPECT_EQ(block[4], 5);
    // Records built on the block give their lists back with it.
    const int32_t n = AddNode(layer, 0, 0);
    LayerNode* node = layer.GetNode(n);
    node->A = block + 8;
    node->Count = 0;
    layer.FreeNodes();
    layer.SetBulkBlock(nullptr, 0, 0);
    EXPECT_EQ(layer.GetBulkBlock(), nullptr);
}
