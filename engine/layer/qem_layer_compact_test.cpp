// Compaction and grid cells: dead elements of every kind removed with their
// attribute records, references renumbered, cells sorted, found and purged.

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_progress.h"

using namespace layer_testing;

namespace {

// Gives a kind's database one integer field holding 100 + record number
// for records 1..n.
void NumberRecords(QemLayer& layer, int kind, int32_t n)
{
    // The values are written to field 0, and DbValues reads that same field back. Each value names
    // the index its element had at the start, so 103 found in record 2 after a compaction tells
    // that the record of old element 3 moved there.
    QemDb* db = layer.GetElmDb(kind);
    // A failing ASSERT leaves this helper and not the test that called it, so the test would run
    // on with unnumbered records.
    ASSERT_TRUE(db);
    // A database that already has a field keeps it, and field 0 is then overwritten instead of a
    // second one being added.
    if (db->GetFieldCount() == 0) {
        ASSERT_TRUE(db->AddField(kFieldInteger, 0, 0));
    }
    // The count is set before the values, since records 1 to n must exist to be written.
    ASSERT_TRUE(db->SetRecordCount(n));
    for (int32_t r = 1; r <= n; ++r) db->SetValueInt(0, r, 100 + r);
}

// Reads field 0 of the records in order. The size of the result is the record count, so one
// comparison checks both which records are left and how many. The kind must have a database; null
// is not tested for.
std::vector<int32_t> DbValues(QemLayer& layer, int kind)
{
    QemDb* db = layer.GetElmDb(kind);
    std::vector<int32_t> out;
    for (int32_t r = 1; r <= db->GetCount(0); ++r) out.push_back(db->GetValueInt(0, r));
    return out;
}

// Marks an element dead by writing its record directly and not through the layer's delete methods.
// Nodes, unions and polygons that name the element are not told, so dangling references stay
// behind for Compact to resolve.
void Kill(QemLayer& layer, int kind, int32_t index)
{
    switch (kind) {
        case kElmNode: {
            // The second argument of 1 reaches the record whatever its status, as the reads of
            // dead and unused slots further down also need.
            LayerNode* n = layer.GetNode(index, 1);
            layer.SetNodeArcs(*n, nullptr, 0);
            n->Status = 0;
            break;
        }
        case kElmArc: {
            LayerArc* a = layer.GetArc(index, 1);
            layer.SetArcPoints(*a, nullptr, 0);
            a->Status = 0;
            break;
        }
        case kElmPnt:
            layer.GetPnt(index, 1)->Status = 0;
            break;
        default:
            // Polygons, unions and cells are not handled here; asking for one fails the test
            // instead of passing unnoticed.
            FAIL() << "kind " << kind;
    }
}

// The layer is checked for consistency after each test of this fixture, so a compaction that
// leaves a bad cross reference fails even when the test's own expectations hold.
class Compaction : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    QemLayer layer;
};

}  // namespace

// Compact must refuse when the layer carries a link value, because something else may count on the
// indices. The refusal shows as a result of 0, a used count still at 2 with point 1 dead, and an
// unset modified mark.
TEST_F(Compaction, LinkValuesKeepEveryIndex)
{
    AddPnt(layer, 1, 1);
    AddPnt(layer, 2, 2);
    Kill(layer, kElmPnt, 1);
    // Adding points marks the layer modified; without this reset the last check in the loop would
    // fail for a reason that has nothing to do with Compact.
    layer.ClearModified();
    for (int variant = 0; variant < 3; ++variant) {
        LayerLinkRecord link;
        // One of the three settings is non-zero in each pass: variant 0 sets the word to 3,
        // variant 1 the flag to 1, variant 2 the first value to 9. The other two are written back
        // to 0, so a pass does not lean on the one before.
        link.values[0] = variant == 2 ? 9 : 0;
        layer.SetLinkRecord(link);
        layer.SetLinkWord(variant == 0 ? 3 : 0);
        layer.SetLinkFlag(variant == 1 ? 1 : 0);
        EXPECT_EQ(layer.Compact(), 0) << variant;
        EXPECT_EQ(layer.GetUsedCount(kElmPnt), 2);
        EXPECT_FALSE(layer.IsModified());
    }
}

TEST_F(Compaction, NodesArcsAndTheirRecordsMoveTogether)
{
    // Nodes 1, 2, 3 with node 2 dead: node 3 becomes node 2, an arc that
    // ended on node 2 loses that end.
    const int32_t n1 = AddNode(layer, 0, 0);
    const int32_t n2 = AddNode(layer, 5, 0);
    const int32_t n3 = AddNode(layer, 10, 0);
    // The arc that will die is added first, so both surviving arcs change their number: 2 becomes
    // 1 and 3 becomes 2.
    const int32_t a1 = AddArc(layer, n3, n1, {{10, 0}, {0, 0}});
    const int32_t a2 = AddArc(layer, n1, n2, {{0, 0}, {5, 0}});
    const int32_t a3 = AddArc(layer, n1, n3, {{0, 0}, {5, 5}, {10, 0}});
    NumberRecords(layer, kElmNode, 3);
    NumberRecords(layer, kElmArc, 3);
    // Node 2 dies without its arc being told: the arc keeps its end until
    // compaction.
    Kill(layer, kElmNode, n2);
    Kill(layer, kElmArc, a1);
    // Node 1 still lists the dead arc 1.
    layer.ClearModified();

    // The result is 1 when elements were packed, against 0 in the refused case above.
    ASSERT_EQ(layer.Compact(), 1);
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(layer.GetUsedCount(kElmNode), 2);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 2);
    // Record 102 went with node 2, and 103 moved down with node 3. Had the records stayed while
    // the nodes moved, this would read 101, 102.
    EXPECT_EQ(DbValues(layer, kElmNode), (std::vector<int32_t>{101, 103}));
    EXPECT_EQ(DbValues(layer, kElmArc), (std::vector<int32_t>{102, 103}));
    const LayerArc* first = layer.GetArc(1);
    const LayerArc* second = layer.GetArc(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->N1, 1);
    EXPECT_EQ(first->N2, 0) << "the end on the dead node";
    EXPECT_EQ(second->N1, 1);
    EXPECT_EQ(second->N2, 2) << "node 3 became node 2";
    EXPECT_EQ(second->Count, 3);
    // The node lists name the new arc numbers, and the dead arc is gone
    // from them.
    const LayerNode* node1 = layer.GetNode(1);
    ASSERT_EQ(node1->Count, 2);
    // Before the compaction the list was -1, 2, 3. The entry of dead arc 1 is dropped and the
    // others are renumbered to 1 and 2 in the same order.
    EXPECT_EQ(node1->A[0], 1);
    EXPECT_EQ(node1->A[1], 2);
    const LayerNode* node2 = layer.GetNode(2);
    ASSERT_EQ(node2->Count, 1);
    // The sign says that the arc ends at this node. Old arc 3 ended at old node 3, so its entry -3
    // becomes -2: the number changes and the sign stays.
    EXPECT_EQ(node2->A[0], -2);
    // Slot 3 lies past the new used count. It must read as dead and not keep a copy of the node
    // that moved to slot 2.
    EXPECT_FALSE(layer.GetNode(3, 1)->Status);
    (void)a2;
    (void)a3;
    // The second arc's end on the dead node was cut off by the test itself;
    // the layer keeps it at 0, which the invariants allow.
}

TEST_F(Compaction, PolygonOnADeadArcIsDroppedAndItsChildrenRise)
{
    // The fixture gives polygons 1 and 2 and arcs 1 to 3, so the island below becomes arc 4 and
    // its polygon number 3.
    BuildTwoSquares(layer);
    // A third polygon inside polygon 2 (an island arc of its own).
    const int32_t island = AddArc(layer, 0, 0, {{12, 2}, {12, 4}, {14, 4}, {12, 2}});
    const int32_t inner = AddPol(layer, {island}, 2);
    NumberRecords(layer, kElmPol, 3);
    // Polygon 2 keeps it as its child and names it in its list.
    ASSERT_EQ(layer.GetPol(2)->ChildCount, 1);
    Kill(layer, kElmArc, 2);  // the right half's outer arc
    // The left polygon does not use arc 2; the right one does.
    ASSERT_EQ(layer.Compact(), 1);
    // Polygon 2 was never killed itself. It goes because its boundary named dead arc 2, and old
    // polygon 3 takes its number.
    EXPECT_EQ(layer.GetUsedCount(kElmPol), 2);
    EXPECT_EQ(DbValues(layer, kElmPol), (std::vector<int32_t>{101, 103}));
    const LayerPol* island2 = layer.GetPol(2);
    ASSERT_TRUE(island2);
    EXPECT_EQ(island2->PAR, 0) << "its parent died";
    // Record 0 is the root whose child list holds the top-level polygons. The island has to be
    // entered there once its parent is gone, or a walk from the root would no longer reach it.
    const LayerPol* root = layer.GetPol(0, 1);
    std::vector<int32_t> top(root->PCH, root->PCH + root->ChildCount);
    EXPECT_EQ(top, (std::vector<int32_t>{1, 2}));
    // Arc 3 became arc 2: the left polygon's boundary follows.
    const LayerPol* left = layer.GetPol(1);
    ASSERT_EQ(left->BoundaryCount, 2);
    EXPECT_EQ(left->PBA[0], -2);
    EXPECT_EQ(left->PBA[1], 1);
    // The side references follow the move too: old arc 3 still has polygon 1 on its left and
    // nothing on its right.
    EXPECT_EQ(layer.GetArc(2)->RA, 0);
    EXPECT_EQ(layer.GetArc(2)->LA, 1);
    (void)inner;
}

TEST_F(Compaction, PointsControlPointsUnionsAndExtensionRecords)
{
    AddPnt(layer, 1, 1);
    AddPnt(layer, 2, 2);
    AddPnt(layer, 3, 3);
    NumberRecords(layer, kElmPnt, 3);
    AddUnion(layer, kElmPnt, {1, 3}, 2);
    AddUnion(layer, kElmPnt, {2});
    Kill(layer, kElmPnt, 1);
    Kill(layer, kElmPnt, 2);
    // Control points 1 dead, 2 live.
    ASSERT_TRUE(layer.ReserveNrmPnts(2));
    // Raising the used count makes two slots, neither marked live yet. Setting the status of the
    // second alone leaves slot 1 as the dead one to be removed.
    ASSERT_TRUE(layer.SetUsedCount(kElmNrmPnt, 2));
    layer.GetNrmPnt(2, 1)->status = 1;
    layer.GetNrmPnt(2, 1)->W = 7;
    // Arcs 1 dead and 2 live, each with an extension record.
    const int32_t a1 = AddArc(layer, 0, 0, {{0, 0}, {1, 1}});
    const int32_t a2 = AddArc(layer, 0, 0, {{0, 0}, {2, 2}});
    ZuArray<_FPOINT> fit;
    fit.Add({0, 0});
    fit.Add({2, 2});
    // Both extension records get the same points, so it is the count and the lookup under the new
    // arc number that show which one was kept.
    ASSERT_TRUE(layer.GetArcExts().Set(a1, fit, 10, layer.GetArc(a1)->TM));
    ASSERT_TRUE(layer.GetArcExts().Set(a2, fit, 10, layer.GetArc(a2)->TM));
    Kill(layer, kElmArc, a1);

    ASSERT_EQ(layer.Compact(), 1);
    EXPECT_EQ(layer.GetUsedCount(kElmPnt), 1);
    EXPECT_EQ(layer.GetPnt(1)->P.x, 3);
    EXPECT_EQ(DbValues(layer, kElmPnt), (std::vector<int32_t>{103}));
    // The union of points 1 and 3 keeps point 3 (now 1); the union of the
    // dead point 2 died and its slot went.
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 1);
    const LayerUnion* u = layer.GetUnion(kElmPnt, 1);
    ASSERT_TRUE(u);
    ASSERT_EQ(u->Count, 1);
    // The member was 3 and reads 1, the number the point has after two dead points below it were
    // removed.
    EXPECT_EQ(u->Members[0], 1);
    EXPECT_EQ(layer.GetUsedCount(kElmNrmPnt), 1);
    EXPECT_EQ(layer.GetCapacity(kElmNrmPnt), 2);
    EXPECT_EQ(layer.GetNrmPnt(1)->W, 7);
    EXPECT_EQ(layer.GetArcExts().GetCount(), 1);
    ASSERT_TRUE(layer.GetArcExts().Lookup(1));
    EXPECT_EQ(layer.GetArcExts().Lookup(1)->GetPoint(1)->x, 2);
}

TEST_F(Compaction, KindsLeftEmptyEmptyTheirDatabases)
{
    AddPnt(layer, 1, 1);
    NumberRecords(layer, kElmPnt, 1);
    NumberRecords(layer, kElmNode, 4);  // records without nodes
    Kill(layer, kElmPnt, 1);
    ASSERT_EQ(layer.Compact(), 1);
    // A kind without live elements must end with no records. The point kind lost its one element,
    // and the node kind never had any, yet its four records go as well.
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetCount(0), 0);
    EXPECT_EQ(layer.GetElmDb(kElmNode)->GetCount(0), 0);
}

TEST_F(Compaction, CleanUnionMembersWithoutPacking)
{
    AddPnt(layer, 1, 1);
    AddPnt(layer, 2, 2);
    // Members 0 and 9 name no point here, since points 1 and 2 are the ones that exist. They are
    // dropped and the rest keep their order, giving 2, 1.
    AddUnion(layer, kElmPnt, {2, 0, 9, 1});
    AddUnion(layer, kElmPnt, {9});
    AddUnion(layer, kElmPnt, {1});
    layer.CleanUnionMembers(kElmPnt, 0);
    const LayerUnion* first = layer.GetUnion(kElmPnt, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::vector<int32_t>(first->Members, first->Members + first->Count),
              (std::vector<int32_t>{2, 1}));
    EXPECT_FALSE(layer.GetUnion(kElmPnt, 2)) << "no member left";
    // With 0 as the second argument the memberless union is dead but keeps its slot, so the union
    // after it is still number 3. The call with 1 below closes the gap and it becomes number 2.
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 3);
    layer.CleanUnionMembers(kElmPnt, 1);
    EXPECT_EQ(layer.GetUsedCount(kElmPntUnion), 2);
    EXPECT_EQ(layer.GetUnion(kElmPnt, 2)->Members[0], 1);
    layer.CleanUnionMembers(7, 1);  // no such kind: nothing
}

// ---- Grid cells ----

namespace {

// Gives the tests a frame whose cells measure 10 by 10: 100 / 10 across and 60 / 6 up. Column and
// row can then be read off a coordinate by dividing it by 10.
class GridCells : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A plane frame of 100 x 60 from (0, 0), 10 columns and 6 rows.
        CoordInfoRecord frame;
        // The record is read first and then changed, so the fields not set here keep the layer's
        // own values.
        layer.GetRecord(frame);
        frame.Type = CoordInfo::kPlane;
        frame.CornersFixed = 1;
        frame.RectQP[0] = {0, 0};
        frame.RectQP[1] = {0, 60};
        frame.RectQP[2] = {100, 60};
        frame.RectQP[3] = {100, 0};
        layer.SetRecord(frame);
        layer.SetGrid(10, 6);
    }
    void Add(std::initializer_list<LayerCell> cells)
    {
        // AddCell answers the new cell's index, which starts at 1, so 0 or less means that the
        // cell was not added.
        for (const LayerCell& c : cells) ASSERT_GT(layer.AddCell(&c), 0);
    }
    // Lists cells in stored order and includes deleted ones, which show up as (-1, -1).
    std::vector<std::pair<int, int>> Cells()
    {
        std::vector<std::pair<int, int>> out;
        for (int32_t i = 1; i <= layer.GetUsedCount(kElmCell); ++i)
            out.emplace_back(layer.GetCell(i, 1)->col, layer.GetCell(i, 1)->row);
        return out;
    }
    QemLayer layer;
};

}  // namespace

TEST_F(GridCells, PointsMapToCellsAndBack)
{
    FRect extent;
    ASSERT_TRUE(layer.GetExtent(extent)) << "the test frame has an extent";
    LayerCell cell;
    ASSERT_TRUE(layer.PointToCell({10, 0}, cell));
    EXPECT_EQ(cell.col, 1) << "a boundary belongs to the cell on its right";
    EXPECT_EQ(cell.row, 0);
    ASSERT_TRUE(layer.PointToCell({99.9, 59.9}, cell));
    EXPECT_EQ(cell.col, 9);
    EXPECT_EQ(cell.row, 5);
    // The division is rounded down and not towards zero: -5 / 10 gives -1, where cutting off the
    // fraction would give column 0. A caller must test the range itself.
    ASSERT_TRUE(layer.PointToCell({-5, 65}, cell));
    EXPECT_EQ(cell.col, -1) << "no range check";
    EXPECT_EQ(cell.row, 6);
    FRect r;
    ASSERT_TRUE(layer.GetCellRect({3, 2}, r));
    EXPECT_DOUBLE_EQ(r.x0, 30);
    EXPECT_DOUBLE_EQ(r.y0, 20);
    EXPECT_DOUBLE_EQ(r.x1, 40);
    EXPECT_DOUBLE_EQ(r.y1, 30);
    _FPOINT centre;
    layer.GetCellCentreIn({3, 2}, centre, extent);
    EXPECT_DOUBLE_EQ(centre.x, 35);
    EXPECT_DOUBLE_EQ(centre.y, 25);

    QemLayer bare;  // the default paper frame has an extent of its own
    CoordInfoRecord none;
    // Setting an empty record takes the default frame away. Without an extent there is no cell
    // size, so both calls must refuse.
    bare.SetRecord(none);
    EXPECT_FALSE(bare.PointToCell({1, 1}, cell));
    EXPECT_FALSE(bare.GetCellRect({0, 0}, r));
}

TEST_F(GridCells, SortedCellsAreFoundAndRecordsFollowTheSort)
{
    // Order is by row and then by column. With ten columns, row * 10 + column gives 24, 1, 59, 20,
    // 13, so the cells come out as old numbers 2, 5, 4, 1, 3, and the records follow as 102, 105,
    // 104, 101, 103.
    Add({{4, 2}, {1, 0}, {9, 5}, {0, 2}, {3, 1}});
    NumberRecords(layer, kElmCell, 5);
    layer.SortCells();
    EXPECT_EQ(Cells(), (std::vector<std::pair<int, int>>{{1, 0}, {3, 1}, {0, 2}, {4, 2}, {9, 5}}));
    EXPECT_EQ(DbValues(layer, kElmCell), (std::vector<int32_t>{102, 105, 104, 101, 103}));
    // The first four are present. Of the five that must answer -1, the first two lie inside the
    // grid but were not added, and the last three lie outside its 10 columns and 6 rows.
    const struct {
        int col, row, index;
    } cases[] = {{1, 0, 1},  {9, 5, 5},   {0, 2, 3},  {4, 2, 4},  {2, 2, -1},
                 {1, 5, -1}, {10, 0, -1}, {0, 6, -1}, {-1, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(layer.FindCell(c.col, c.row), c.index) << c.col << "," << c.row;

    // A list of one cell is the shortest that the search can find something in.
    QemLayer one;
    one.SetGrid(2, 2);
    const LayerCell only{1, 1};
    one.AddCell(&only);
    one.SortCells();
    EXPECT_EQ(one.FindCell(1, 1), 1);
}

TEST_F(GridCells, PurgeDropsDeletedAndRepeatedCellsWithTheirRecords)
{
    Add({{3, 4}, {3, 4}, {-1, -1}, {5, 1}});
    NumberRecords(layer, kElmCell, 4);
    // Two cells go: the first of the equal pair and the deleted one. The survivors keep their
    // stored order; sorted by row, (5, 1) would have come first.
    EXPECT_EQ(layer.PurgeCells(nullptr), 2);
    EXPECT_EQ(Cells(), (std::vector<std::pair<int, int>>{{3, 4}, {5, 1}}));
    EXPECT_EQ(DbValues(layer, kElmCell), (std::vector<int32_t>{102, 104})) << "the last of equal cells stays";
    EXPECT_EQ(layer.GetCapacity(kElmCell), 7);
    EXPECT_EQ(layer.PurgeCells(nullptr), 0);
}

TEST_F(GridCells, ACancelledPurgeChangesNothing)
{
    // A non-zero answer from SetPos asks the running operation to stop.
    struct Stop : ZuProgress {
        int SetPos(int, int) override
        {
            stop_ = 1;
            return 1;
        }
    } stop;
    Add({{3, 4}, {3, 4}});
    NumberRecords(layer, kElmCell, 2);
    // A purge with nothing to drop also answers 0, so the count and the records are what prove
    // that the cancelled one left the repeated cell alone.
    EXPECT_EQ(layer.PurgeCells(&stop), 0);
    EXPECT_EQ(layer.GetUsedCount(kElmCell), 2);
    EXPECT_EQ(DbValues(layer, kElmCell), (std::vector<int32_t>{101, 102}));
}

TEST_F(GridCells, AddingANullCellAddsADeletedOne)
{
    layer.ClearModified();
    EXPECT_EQ(layer.AddCell(nullptr), 1);
    EXPECT_TRUE(layer.IsModified());
    EXPECT_EQ(layer.GetCell(1, 1)->col, -1);
    // A deleted cell still takes a slot, and so it gets an attribute record like any other; the
    // numbering of cells and records must not drift apart.
    EXPECT_EQ(layer.GetElmDb(kElmCell)->GetCount(0), 1);
    EXPECT_EQ(layer.CountLiveCells(), 0);
}
