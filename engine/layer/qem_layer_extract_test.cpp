// Extracting flagged elements: what is taken along, the renumbering, the
// attributes, and a source left as it was.

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/qem_db_field.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// Calls ExtractFlagged directly with one polygon and one point flagged, no arc or node flagged by
// hand. What the polygon needs must therefore be found by the extraction itself.
TEST(ExtractFlagged, FlaggedPolygonsBringTheirArcsAndNodes)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    QemDb* db = layer.GetElmDb(kElmPol);
    db->AddNamedField(kFieldInteger, QStringLiteral("class"), 0, 8);
    db->SetRecordCount(2);
    // Records count from 1 like the elements, so record 1 belongs to polygon 1 and record 2 to
    // polygon 2. The two values differ so that a swapped record shows.
    db->SetValueInt(0, 1, 11);
    db->SetValueInt(0, 2, 22);
    const int32_t p1 = AddPnt(layer, 1, 1);
    AddPnt(layer, 2, 2);
    // The right square and the first point.
    layer.SetElmFlags(kElmPol, 2, 0, kElmSelected);
    layer.SetElmFlags(kElmPnt, p1, 0, kElmSelected);
    // Taken after the flagging and before the extraction. If the extraction marked arcs to take
    // them along and left a mark behind, the comparison at the end would fail.
    const uint32_t arcFlags[] = {layer.GetArc(1)->Flag, layer.GetArc(2)->Flag, layer.GetArc(3)->Flag};

    std::unique_ptr<QemLayer> part = layer.ExtractFlagged();
    EXPECT_EQ(layer.GetElmDb(kElmPol)->GetValueInt(0, 2), 22) << "the source keeps its attributes";
    ASSERT_TRUE(part);
    EXPECT_EQ(part->CountLivePols(), 1);
    EXPECT_EQ(part->CountLiveArcs(), 2);  // arcs 1 and 2 bound the right square
    EXPECT_EQ(part->CountLiveNodes(), 2);
    EXPECT_EQ(part->CountLivePnts(), 1);
    ASSERT_EQ(part->GetElmDb(kElmPol)->GetFieldCount(), 1);
    EXPECT_EQ(part->GetElmDb(kElmPol)->GetCount(0), 1);
    // Polygon 2 of the source is polygon 1 of the part, and its record moved with it: 22, where 11
    // would mean the records were cut off by position.
    EXPECT_EQ(part->GetElmDb(kElmPol)->GetValueInt(0, 1), 22);
    double area = 0;
    ASSERT_TRUE(part->GetPolArea(1, area, 1, 0));
    EXPECT_DOUBLE_EQ(area, 100);
    EXPECT_FALSE(part->HasFlag(kElmPol, 1, kElmSelected));
    EXPECT_TRUE(LayerInvariantsHold(*part));
    // The source keeps its flags and elements.
    EXPECT_EQ(layer.GetArc(1)->Flag, arcFlags[0]);
    EXPECT_EQ(layer.GetArc(2)->Flag, arcFlags[1]);
    EXPECT_EQ(layer.GetArc(3)->Flag, arcFlags[2]);
    EXPECT_EQ(layer.CountLivePols(), 2);
    EXPECT_TRUE(LayerInvariantsHold(layer));
}

TEST(ExtractFlagged, FlaggedArcsAloneAndNothingFlagged)
{
    QemLayer layer;
    // C++ leaves the order in which the two AddNode calls run open, so the node numbers may come
    // out either way. The checks below only count nodes.
    const int32_t a = AddArc(layer, AddNode(layer, 0, 0), AddNode(layer, 5, 0), {{0, 0}, {2, 1}, {5, 0}});
    AddArc(layer, AddNode(layer, 0, 5), AddNode(layer, 5, 5), {{0, 5}, {5, 5}});
    QemDb* db = layer.GetElmDb(kElmArc);
    db->AddNamedField(kFieldInteger, QStringLiteral("code"), 0, 8);
    db->SetRecordCount(2);
    db->SetValueInt(0, a, 7);
    // With nothing flagged the result is an empty layer, not null, so a null result still means
    // failure.
    std::unique_ptr<QemLayer> none = layer.ExtractFlagged();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->CountLiveArcs(), 0);
    layer.SetElmFlags(kElmArc, a, 0, kElmSelected);
    // Mode 2 of Dup ends in ExtractFlagged too. Without 0x100 no faces are built, so the lone arc
    // comes back as it was, with its three points and its record.
    std::unique_ptr<QemLayer> one = layer.Dup(2);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->CountLiveArcs(), 1);
    EXPECT_EQ(one->GetArc(1)->Count, 3);
    EXPECT_EQ(one->GetElmDb(kElmArc)->GetValueInt(0, 1), 7);
    EXPECT_EQ(one->CountLiveNodes(), 2);
    EXPECT_TRUE(LayerInvariantsHold(*one));
}

}  // namespace
