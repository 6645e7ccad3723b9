// What the field calculator reads of a layer: live elements only, arc
// directions by segment with the layer's own label-segment parameter put
// back afterwards, and the calculator's answers on the layer's databases.

#include <numbers>

#include <gtest/gtest.h>

#include "engine/db/qem_db.h"
#include "engine/db/testing/calc_eval.h"
#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

TEST(LayerDbOwner, ViewsOfLiveElementsAndSegmentDirections)
{
    QemLayer layer;
    BuildTwoSquares(layer);
    // The calls go through the interface that the calculator sees, so the overrides are what is
    // being tested.
    QemDbOwnerLayer& owner = layer;

    QemDbArcView arc;
    ASSERT_TRUE(owner.GetArcOf(3, &arc));
    EXPECT_EQ(arc.node1, 2);
    EXPECT_EQ(arc.node2, 1);
    ASSERT_EQ(arc.count, 4);
    EXPECT_EQ(arc.points[1].x, 0);
    QemDbPolView pol;
    ASSERT_TRUE(owner.GetPolOf(1, &pol));
    ASSERT_EQ(pol.boundaryCount, 2);
    EXPECT_EQ(pol.boundary[0], -3);
    QemDbNodeView node;
    ASSERT_TRUE(owner.GetNodeOf(2, &node));
    // Arcs 1, 2 and 3 meet at node 2, and the node's list has an entry for each.
    EXPECT_EQ(node.count, 3);
    EXPECT_FALSE(owner.GetArcOf(4, &arc));
    // The layer has no points, and the null output shows that a lookup may be made just to ask
    // whether the element exists.
    EXPECT_FALSE(owner.GetPntOf(1, nullptr));

    // Arc 2 runs (10,0) (20,0) (20,10) (10,10): segment 1 points north.
    double angle = 0;
    // The layer gets a parameter of its own that picks segment 0. The calls below must override it
    // for their duration and then put it back.
    const int32_t mine[2] = {layer.GetUsedCount(kElmArc) + QemLayer::kLabelSegmentForAll, 0};
    layer.SetLabelSegmentParam(mine, 2);
    ASSERT_TRUE(owner.GetArcAngleOf(2, 1, 1, &angle));
    EXPECT_NEAR(angle, std::numbers::pi / 2, 1e-12);
    // Segment 2 runs from (20,10) to (10,10), due west, hence pi.
    ASSERT_TRUE(owner.GetArcAngleOf(2, 2, 2, &angle));
    EXPECT_NEAR(angle, std::numbers::pi, 1e-12);
    EXPECT_FALSE(owner.GetArcAngleOf(2, 3, 1, &angle));  // no such segment
    // Arc 1 is the single straight edge between the squares, so segment 0 is its last.
    EXPECT_FALSE(owner.GetArcAngleOf(1, 1, 1, &angle));
    // This compares addresses and not contents: the layer must point to the test's own array
    // again.
    EXPECT_EQ(layer.GetLabelSegmentParam().block, mine);  // the layer's own again
    ASSERT_TRUE(owner.GetArcAngleOf(2, -1, 1, &angle));   // as the parameter says: segment 0
    EXPECT_NEAR(angle, 0, 1e-12);
    // The layer outlives the local array it points to, so the parameter is taken away before the
    // array goes.
    layer.SetLabelSegmentParam(nullptr, 0);

    layer.DeleteArc(3);
    EXPECT_FALSE(owner.GetArcOf(3, &arc));
}

TEST(LayerDbOwner, TheCalculatorOnTheLayersDatabases)
{
    InstallEngineDbServices({});
    QemLayer layer;
    BuildTwoSquares(layer);
    QemDb* pols = layer.GetElmDb(kElmPol);
    QemDb* arcs = layer.GetElmDb(kElmArc);
    ASSERT_TRUE(pols && arcs);
    // Kind 2 is a text result; other results are turned into text, so that the expectations can be
    // plain strings.
    const auto eval = [](QemDb& db, const QString& expression, int32_t record) {
        const CalcResult r = EvalCalc(db, expression, 0, record);
        return r.kind == 2 ? r.text : QString::number(r.x);
    };
    // The ring of polygon 1 joins arc 1 with 2 points and arc 3 with 4, sharing one where they
    // meet: 2 + 4 - 1 = 5, the closing point included.
    EXPECT_EQ(eval(*pols, QStringLiteral("$PolArcID & ',' & $PolLevel & ',' & $NumOfPoints"), 1),
              QStringLiteral("0,1,5"));
    EXPECT_EQ(
        eval(*arcs, QStringLiteral("$Node1ID & ',' & $Node2Connect & ',' & $DegNode1Pos360 & ',' & $LAttr"),
             2),
        QStringLiteral("1,3,0,") + QString::number(layer.GetArc(2)->LA));
    // Segment 7 does not exist. The direction call refuses it, and the expression shows 0 instead
    // of failing.
    EXPECT_EQ(eval(*arcs, QStringLiteral("DegCenterPos360Ex(1) & ',' & DegCenterPos360Ex(7)"), 2),
              QStringLiteral("90,0"));
}

}  // namespace
