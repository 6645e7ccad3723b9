// Appending a layer: dense renumbering, a source left as it was, field
// matching, the frame, the merged polygon tree, extension records, cancels.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"
#include "util/core/zu_progress.h"

using namespace layer_testing;

namespace {

// Has each option bit set, so a test that needs one option on its own passes its own mask instead.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Starts from the layer's own record, so settings not assigned here stay as the layer had them.
// The corners span 10000 by 10000 units, and the point (-6000, -38000) used with this frame lies
// 4000 from the left edge and 2000 above the bottom one.
CoordInfoRecord PlaneNine(const CoordInfo& base)
{
    CoordInfoRecord r = base.Rec();
    r.Type = CoordInfo::kPlane;
    r.JGD = 1;
    r.RectKei = 9;
    r.RectScaleDenomi = 2500;
    r.RectQP[0] = {-10000, -40000};
    r.RectQP[2] = {0, -30000};
    return r;
}

// Covers one degree each way, from 139 to 140 and from 35 to 36, so the converted point near
// (139.767, 35.657) falls inside it. JGD has the same value as in PlaneNine, so the two frames
// differ in type and extent and not in that setting.
CoordInfoRecord DegreeFrame(const CoordInfo& base)
{
    CoordInfoRecord r = base.Rec();
    r.Type = CoordInfo::kDegree;
    r.JGD = 1;
    r.DegQP[0] = {139, 35};
    r.DegQP[2] = {140, 36};
    r.HorizontalUnit = r.VerticalUnit = 1;
    r.HorizontalPixel = r.VerticalPixel = 1000;
    return r;
}

// A square polygon of side s at (x, y), one closed arc on one node.
int32_t Square(QemLayer& layer, double x, double y, double s)
{
    const int32_t n = AddNode(layer, x, y);
    // The fifth point repeats the first and both ends name the same node, which is what closes the
    // ring. The points run up, right, down and back, clockwise with y upwards.
    const int32_t a = AddArc(layer, n, n, {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}, {x, y}});
    return AddPol(layer, {a});
}

// A nonzero return from SetPos asks the running operation to stop, so the append is cancelled at
// its first progress report.
struct CancelAtOnce : ZuProgress {
    int SetPos(int, int) override { return 1; }
};

}  // namespace

TEST(AppendLayer, LiveElementsRenumberedDenselyAndTheSourceKept)
{
    QemLayer source;
    BuildTwoSquares(source);
    // The deleted point leaves a gap in the numbering: the source ends with two used slots but one
    // live point. A copy that kept the old numbers would show the point (3, 3) at 2 instead of 1.
    const int32_t dead = AddPnt(source, 50, 50);
    AddPnt(source, 3, 3);
    source.DeletePnt(dead);
    AddUnion(source, kElmArc, {1, 3}, 2);
    source.SetElmFlags(kElmArc, 2, 0, kElmSelected);
    // Kept to show later that the appended arcs were not hooked onto the source's nodes.
    const int32_t node1Arcs = source.GetNode(1)->Count;

    QemLayer layer;
    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 3);
    EXPECT_EQ(layer.GetUsedCount(kElmNode), 2);
    EXPECT_EQ(layer.GetUsedCount(kElmPol), 2);
    EXPECT_EQ(layer.GetUsedCount(kElmPnt), 1);
    EXPECT_EQ(layer.GetPnt(1)->P.x, 3);
    // The areas are summed, so the check rests on the total of 200 and not on which square got
    // which number.
    double areas = 0;
    for (int32_t p = 1; p <= 2; ++p) {
        double area = 0;
        ASSERT_TRUE(layer.GetPolArea(p, area, 1, 0));
        areas += area;
    }
    EXPECT_DOUBLE_EQ(areas, 200);
    EXPECT_TRUE(layer.HasFlag(kElmArc, 2, kElmSelected)) << "Flag copied with the option";
    ASSERT_EQ(layer.CountLiveUnions(kElmArc), 1);
    const LayerUnion* u = layer.GetUnion(kElmArc, 1);
    // The pointer is tested before Count is read, and the assertion ends the test before the
    // member checks below could use a null union.
    ASSERT_TRUE(u && u->Count == 2);
    EXPECT_EQ(u->Members[0], 1);
    EXPECT_EQ(u->Members[1], 3);
    EXPECT_EQ(u->Pilot, 2);
    EXPECT_TRUE(LayerInvariantsHold(layer));

    // A second append numbers after the first, the source still whole.
    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    EXPECT_EQ(layer.GetUsedCount(kElmArc), 6);
    // The first append left two nodes, so a source node k becomes k + 2 in the second one: source
    // node 1 turns into 3 + 1 - 1 = 3. Arc 4 is the copy of source arc 1, after the three arcs
    // already there.
    EXPECT_EQ(layer.GetArc(4)->N1, 3 + source.GetArc(1)->N1 - 1);
    EXPECT_EQ(source.GetUsedCount(kElmPnt), 2);
    EXPECT_EQ(source.GetNode(1)->Count, node1Arcs);
    EXPECT_TRUE(LayerInvariantsHold(layer));
    EXPECT_TRUE(LayerInvariantsHold(source));

    // A null source is refused with 0, the same result as a cancelled append.
    EXPECT_EQ(layer.AppendLayer(nullptr, kAll, nullptr), 0);
}

TEST(AppendLayer, AppendedListsCanBeEditedAndFreed)
{
    // The appended lists share a block of their own: edits that grow,
    // split or free them must leave the block alone (the sanitizer build
    // reports a bad free), whichever append made them.
    QemLayer source;
    BuildTwoSquares(source);
    QemLayer layer;
    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    // Arcs 1 to 3 now come from the first append and 4 to 6 from the second, so the edits below
    // reach lists made by both.
    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    LayerArc& grown = *layer.GetArc(1);
    // The points are copied out first, so the list handed to SetArcPoints does not alias the one
    // the arc holds. The added vertex is the midpoint of the first segment, which leaves the shape
    // and both end points unchanged and so still fits the nodes.
    std::vector<_FPOINT> points(grown.AP, grown.AP + grown.Count);
    points.insert(points.begin() + 1,
                  _FPOINT((points[0].x + points[1].x) / 2, (points[0].y + points[1].y) / 2, 0));
    ASSERT_TRUE(layer.SetArcPoints(grown, points.data(), static_cast<int32_t>(points.size())));
    // The search covers the second append's arcs alone, which keeps arc 1, edited above, out of
    // the split.
    int32_t longest = 4;
    for (int32_t a = 5; a <= layer.GetUsedCount(kElmArc); ++a)
        if (layer.GetArc(a)->Count > layer.GetArc(longest)->Count) longest = a;
    // With three points or more, index 1 lies strictly between the two ends, so the split is made
    // at an inner vertex.
    ASSERT_GE(layer.GetArc(longest)->Count, 3);
    int32_t split = 0;
    ASSERT_GT(layer.SplitArc(longest, 1, nullptr, &split, 0), 0);
    EXPECT_TRUE(layer.DeleteArc(2));
    EXPECT_TRUE(layer.DeleteArc(split));
    // The arc is fetched again by number instead of through `grown`, so the check does not rely on
    // that reference outliving the split. Its count shows that freeing the neighbouring lists did
    // not disturb it.
    EXPECT_EQ(layer.GetArc(1)->Count, static_cast<int32_t>(points.size()));
    EXPECT_TRUE(LayerInvariantsHold(layer));
    EXPECT_TRUE(LayerInvariantsHold(source));
}

TEST(AppendLayer, RecordsLeftPastTheElementsAreNotTakenOver)
{
    // Whether the databases hold records past their elements or not, a new
    // element's record starts from the template, then takes the source's.
    QemLayer source;
    BuildTwoSquares(source);
    QemDb* from = source.GetElmDb(kElmArc);
    ASSERT_TRUE(from->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8));
    from->SetRecordCount(source.GetUsedCount(kElmArc));
    // Arcs 1, 2 and 3 get 10, 20 and 30, distinct values that would expose a record copied to the
    // wrong arc.
    for (int32_t a = 1; a <= 3; ++a) from->SetValueInt(0, a, 10 * a);
    for (const bool leftOver : {false, true}) {
        SCOPED_TRACE(leftOver ? "records left over" : "no records left over");
        QemLayer layer;
        QemDb* db = layer.GetElmDb(kElmArc);
        ASSERT_TRUE(db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8));
        ASSERT_TRUE(db->AddNamedField(kFieldInteger, QStringLiteral("extra"), 0, 8));
        if (leftOver) {
            // Five records are filled although the layer has no arcs yet, so records 1 to 3
            // already hold 99 and 98 when the three arcs arrive.
            db->SetRecordCount(5);
            for (int32_t r = 1; r <= 5; ++r) db->SetValueInt(0, r, 99), db->SetValueInt(1, r, 98);
        }
        ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
        ASSERT_EQ(layer.GetUsedCount(kElmArc), 3);
        for (int32_t a = 1; a <= 3; ++a) {
            EXPECT_EQ(db->GetValueInt(0, a), 10 * a);
            // The source has no "extra" field to overwrite the old value, so a stale record would
            // show here as 98. The field "code" could not reveal it, since the source's value
            // replaces it either way.
            EXPECT_EQ(db->GetValueInt(1, a), 0);
        }
    }
}

TEST(AppendLayer, FieldsMatchedByExactNameThroughTextWhenTypesDiffer)
{
    QemLayer source;
    source.SetTitle(QStringLiteral("Harbour"));
    AddPnt(source, 1, 1);
    QemDb* from = source.GetElmDb(kElmPnt);
    from->AddNamedField(kFieldInteger, QStringLiteral("depth"), 0, 8);
    from->AddNamedField(kFieldString, QStringLiteral("name"), 0, 0);
    from->AddNamedField(kFieldString, QStringLiteral("Kind"), 0, 0);
    from->AddNamedField(kFieldString, QStringLiteral("extra"), 0, 0);
    from->SetRecordCount(1);
    from->SetValueInt(0, 1, 42);
    from->SetValueText(1, 1, QStringLiteral("Uraga"));
    from->SetValueText(2, 1, QStringLiteral("buoy"));
    from->SetValueText(3, 1, QStringLiteral("x"));

    // Builds a fresh destination for each case, because an append can add fields and would
    // otherwise change the field count the next case starts from.
    auto target = [] {
        auto layer = std::make_unique<QemLayer>();
        QemDb* to = layer->GetElmDb(kElmPnt);
        to->AddNamedField(kFieldString, QStringLiteral("depth"), 0, 0);  // another storage type
        to->AddNamedField(kFieldString, QStringLiteral("name"), 0, 0);
        to->AddNamedField(kFieldString, QStringLiteral("kind"), 0, 0);  // case differs
        return layer;
    };
    // The expected texts are for the one appended point. Source field 0 is the integer depth, 1 is
    // name, 2 is Kind and 3 is extra; by position, Kind lands in "kind" in spite of its case,
    // while extra has no partner and is dropped, so the count stays 3.
    struct Case {
        uint32_t options;
        const char* depth;
        const char* name;
        const char* kind;
        int32_t fields;  // destination fields afterwards
        bool title;
    } cases[] = {
        {0x8 | 0x80, "42", "Uraga", "", 3, false},
        {0x8 | 0x80 | 0x800, "42", "Uraga", "", 5, false},  // Kind and extra added
        {0x8 | 0x80 | 0x40000000, "42", "Uraga", "", 4, true},
        {0x8 | 0x80 | 0x80000000, "", "", "", 3, false},   // no matching at all
        {0x8 | 0x80000, "42", "Uraga", "buoy", 3, false},  // by position
    };
    for (const Case& c : cases) {
        auto layer = target();
        ASSERT_EQ(layer->AppendLayer(&source, c.options, nullptr), 1);
        QemDb* to = layer->GetElmDb(kElmPnt);
        EXPECT_EQ(to->GetValueText(0, 1, 0), QString::fromLatin1(c.depth)) << c.options;
        EXPECT_EQ(to->GetValueText(1, 1, 0), QString::fromLatin1(c.name)) << c.options;
        EXPECT_EQ(to->GetValueText(2, 1, 0), QString::fromLatin1(c.kind)) << c.options;
        EXPECT_EQ(to->GetFieldCount(), c.fields) << c.options;
        // Fields 0 to 2 were there before, so the added Kind is field 3 and extra is field 4.
        if (c.fields == 5) {
            EXPECT_EQ(to->GetValueText(4, 1, 0), QStringLiteral("x"));
        }
        // A negative index means the field does not exist, which is the expected result in the
        // cases without the title option.
        const int32_t t = to->FindField(QStringLiteral("@LayerTitle"));
        EXPECT_EQ(t >= 0, c.title) << c.options;
        if (c.title) {
            EXPECT_EQ(to->GetValueText(t, 1, 0), QStringLiteral("Harbour"));
        }
    }
}

TEST(AppendLayer, EnsureLayerTitleFieldFillsTheExistingRecords)
{
    QemLayer layer;
    layer.SetTitle(QStringLiteral("Soundings"));
    AddPnt(layer, 0, 0);
    AddPnt(layer, 1, 0);
    // The records must exist before the title field is added, since the test is about filling
    // records already present.
    layer.GetElmDb(kElmPnt)->SetRecordCount(2);
    const int32_t f = layer.EnsureLayerTitleField(kElmPnt);
    ASSERT_GE(f, 0);
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetField(f)->GetName(), QStringLiteral("@LayerTitle"));
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetValueText(f, 1, 0), QStringLiteral("Soundings"));
    EXPECT_EQ(layer.GetElmDb(kElmPnt)->GetValueText(f, 2, 0), QStringLiteral("Soundings"));
    // A second call must find the field it made and return the same index, not add another.
    EXPECT_EQ(layer.EnsureLayerTitleField(kElmPnt), f);
}

TEST(AppendLayer, SourcePositionsCarriedIntoTheDestinationsFrame)
{
    QemLayer source;
    source.SetCoordRecord(PlaneNine(source));
    AddPnt(source, -6000, -38000);
    QemLayer layer;
    layer.SetCoordRecord(DegreeFrame(layer));
    // Taken after the degree frame is set and before the append, so it is the state the
    // destination must still have afterwards.
    const CoordInfoRecord before = layer.Rec();

    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    EXPECT_TRUE(layer.IsDegree());
    EXPECT_EQ(layer.IsSameFrame(before, CoordInfo::kSameDatum), 1) << "the destination's frame stays";
    // cs2cs: JGD2000 plane system IX (-6000, -38000) to degrees.
    EXPECT_NEAR(layer.GetPnt(1)->P.x, 139.7670664229, 1e-9);
    // A tolerance of 1e-9 degree is about a tenth of a millimetre on the ground.
    EXPECT_NEAR(layer.GetPnt(1)->P.y, 35.6574688937, 1e-9);
    EXPECT_EQ(source.GetPnt(1)->P.x, -6000);

    // Same system: positions as they are.
    QemLayer same;
    same.SetCoordRecord(PlaneNine(same));
    ASSERT_EQ(same.AppendLayer(&source, kAll, nullptr), 1);
    // Compared exactly: a trip through degrees and back could change the last digits.
    EXPECT_EQ(same.GetPnt(1)->P.x, -6000);
}

TEST(AppendLayer, TreeOfOldAndNewPolygonsRebuiltOrKept)
{
    QemLayer source;
    const int32_t small = Square(source, 10, 10, 10);
    const int32_t isle = Square(source, 12, 12, 2);
    LayerPol* root = source.GetPol(0, 1);
    ASSERT_TRUE(root);
    // A source tree that nests the isle in the small square.
    source.SetPolChildren(*root, &small, 1);
    // The nesting is stored twice, in the parent's child list and in the child's PAR, so both are
    // set to keep the tree consistent.
    source.SetPolChildren(*source.GetPol(small), &isle, 1);
    source.GetPol(isle)->PAR = small;

    for (const uint32_t tree : {0u, 1u}) {
        QemLayer layer;
        const int32_t big = Square(layer, 0, 0, 100);
        ASSERT_EQ(layer.AppendLayer(&source, kAll, tree, nullptr), 1);
        // The destination already has one polygon, so the appended ones are numbered after it:
        // with big = 1, source polygon 1 becomes 2 and source polygon 2 becomes 3.
        const int32_t newSmall = big + small, newIsle = big + isle;
        if (tree == 0) {
            // Rebuilt from geometry: the big square holds the appended ones.
            EXPECT_EQ(layer.GetPol(newSmall)->PAR, big);
            EXPECT_EQ(layer.GetPol(newIsle)->PAR, newSmall);
        } else {
            // Kept: the source's tree renumbered beside the old top level.
            EXPECT_EQ(layer.GetPol(newSmall)->PAR, 0);
            EXPECT_EQ(layer.GetPol(newIsle)->PAR, newSmall);
            // The two children of the root are the old big square and the small one; the isle
            // hangs below the small square and is not counted here.
            ASSERT_EQ(layer.GetPol(0, 1)->ChildCount, 2);
        }
        EXPECT_TRUE(LayerInvariantsHold(layer)) << tree;
    }
}

TEST(AppendLayer, ExtensionRecordsSurviveTheNextPurge)
{
    QemLayer source;
    // The order in which the two AddNode calls run is unspecified, so either node may get the
    // lower number. Each result still goes to its own end of the arc, and the test uses no node
    // numbers.
    const int32_t a = AddArc(source, AddNode(source, 0, 0), AddNode(source, 9, 0), {{0, 0}, {3, 1}, {9, 0}});
    ZuArray<_FPOINT> control;
    for (const _FPOINT& p : {_FPOINT(0, 0), _FPOINT(3, 2), _FPOINT(6, -2), _FPOINT(9, 0)}) control.Add(p);
    source.GetArc(a)->TM = 1000;  // long before the append
    // The record carries the same time as the arc's TM. The copy must keep that pairing too, as
    // checked below, whatever time the appended arc gets.
    ASSERT_EQ(source.GetArcExts().Set(a, control, 1, 1000), 1);

    // Runs once with the plain option and once with the extra bit, and the record has to survive
    // in both.
    for (const uint32_t options : {0x1u, 0x1u | 0x20000000u}) {
        QemLayer layer;
        ASSERT_EQ(layer.AppendLayer(&source, options, nullptr), 1);
        layer.GetArcExts().Purge();
        const SplineFit* fit = layer.GetArcExts().Lookup(1);
        ASSERT_TRUE(fit) << options;
        EXPECT_EQ(fit->Time, layer.GetArc(1)->TM);
        EXPECT_EQ(fit->GetCount(), 4);
    }
    EXPECT_TRUE(source.GetArcExts().Lookup(a)) << "the source's record stays";
}

TEST(AppendLayer, CancelReturnsZeroAndLeavesTheSource)
{
    QemLayer source;
    BuildTwoSquares(source);
    QemLayer layer;
    CancelAtOnce cancel;
    EXPECT_EQ(layer.AppendLayer(&source, kAll, &cancel), 0);
    EXPECT_EQ(layer.CountLiveArcs(), 0);
    // Even after a cancel, the database and the element list must agree in length, or later arcs
    // would meet records that are not theirs.
    EXPECT_EQ(layer.GetElmDb(kElmArc)->GetCount(0), layer.GetUsedCount(kElmArc))
        << "no records of arcs never made";
    EXPECT_EQ(source.CountLiveArcs(), 3);
    EXPECT_TRUE(LayerInvariantsHold(source));
}

TEST(AppendLayer, CellsOntoALayerWithoutAGridTakeTheSourcesCellSize)
{
    QemLayer source;
    FRect frame;
    ASSERT_EQ(source.GetExtent(frame), 1);
    // Twenty columns and fifteen rows on the source's frame fix the cell size; on a frame doubled
    // both ways the same size gives 40 by 30. Copying the counts instead would give 20 by 15 and
    // cells twice as large.
    source.SetGrid(20, 15);
    LayerCell cell{3, 4};
    ASSERT_GT(source.AddCell(&cell), 0);

    // The same cell size over a frame twice as wide and high.
    QemLayer layer;
    CoordInfoRecord r = layer.Rec();
    r.PaperSize = {r.PaperSize.width * 2, r.PaperSize.height * 2};
    layer.SetCoordRecord(r);
    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    EXPECT_EQ(layer.GetGridColumns(), 40);
    EXPECT_EQ(layer.GetGridRows(), 30);
    ASSERT_EQ(layer.CountLiveCells(), 1);
    EXPECT_EQ(layer.GetCell(1)->col, 3);
    EXPECT_EQ(layer.GetCell(1)->row, 4);
}

TEST(AppendLayer, ASourceTheCheckWouldRepairIsRepairedInTheCopyOnly)
{
    // A repeated vertex in the long arc, and a layer appended to itself.
    QemLayer source;
    BuildTwoSquares(source);
    LayerArc* arc = source.GetArc(2);
    ASSERT_EQ(arc->Count, 4);
    // Written straight into the point list, so vertices 1 and 2 coincide while Count stays 4. The
    // repair drops one of them, hence the 3 expected in the copy.
    arc->AP[2] = arc->AP[1];
    // Cleared after the setup edits, so that a modified flag seen later could come from the append
    // alone.
    source.ClearModified();

    QemLayer layer;
    ASSERT_EQ(layer.AppendLayer(&source, kAll, nullptr), 1);
    EXPECT_EQ(layer.GetArc(2)->Count, 3) << "the check's repair reaches the appended arcs";
    EXPECT_EQ(source.GetArc(2)->Count, 4) << "and never the source";
    EXPECT_FALSE(source.IsModified());
    EXPECT_TRUE(LayerInvariantsHold(layer));

    QemLayer twice;
    BuildTwoSquares(twice);
    // Source and destination are the same object here, so the append must take the elements
    // present at the start and not those it is adding. The counts double exactly, from 3 arcs to 6
    // and from 2 polygons to 4.
    ASSERT_EQ(twice.AppendLayer(&twice, kAll, nullptr), 1);
    EXPECT_EQ(twice.CountLiveArcs(), 6);
    EXPECT_EQ(twice.CountLivePols(), 4);
    EXPECT_TRUE(LayerInvariantsHold(twice));
}
