// Repair of traced line work: short-arc clusters collapsed, junctions and
// corners squared, and the two geometric steps they stand on.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

TEST(LineRepairGeometry, IntersectOrMidpointAndAngleAtVertex)
{
    // Lines meeting nearby, parallel lines, and lines meeting far away.
    _FPOINT x = IntersectOrMidpoint({0, 0}, {1, 0}, {3, 2}, {3, 1});
    EXPECT_DOUBLE_EQ(x.x, 3);
    EXPECT_DOUBLE_EQ(x.y, 0);
    x = IntersectOrMidpoint({0, 0}, {1, 0}, {2, 1}, {0, 1});
    EXPECT_DOUBLE_EQ(x.x, 0.5);
    EXPECT_DOUBLE_EQ(x.y, 0.5);
    x = IntersectOrMidpoint({0, 0}, {1, 0}, {10, 1.01}, {10, 1});
    EXPECT_DOUBLE_EQ(x.x, 5.5);
    EXPECT_DOUBLE_EQ(x.y, 0.5);

    struct Case {
        _FPOINT p0, p1, p2;
        int flags;
        double angle;
    } cases[] = {
        {{1, 0}, {0, 0}, {0, 1}, 0, M_PI / 2},
        {{1, 0}, {0, 0}, {0, 1}, 2, M_PI / 2},
        {{0, 1}, {0, 0}, {1, 0}, 2, -M_PI / 2},
        {{0, 1}, {0, 0}, {1, 0}, 0, M_PI / 2},
        {{1, 0}, {0, 0}, {1, -0.01}, 0, 0.0099996666866652},
        // Degrees: the points mapped by
        // `proj +proj=tmerc +lat_0=35.25 +lon_0=139.75 +k=1 +ellps=GRS80`,
        // the angle from their directions; unmapped the angle would be
        // 1.4289.
        {{139.7501, 35.2502}, {139.75, 35.25}, {139.7503, 35.2499}, 1, 1.5675327720429717},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AngleAtVertex(c.p0, c.p1, c.p2, c.flags), c.angle, 1e-7) << c.flags << " " << c.p0.x;
}

TEST(CollapseShortArcs, ALoopOfShortArcsBecomesOneNodeCarryingTheOtherArcs)
{
    QemLayer layer;
    // Two 2-point arcs (length 0.5) between nodes 1 and 2 close a tiny
    // loop; a long arc leaves each node.
    const int32_t n1 = AddNode(layer, 0, 0), n2 = AddNode(layer, 0.4, 0.3);
    const int32_t n3 = AddNode(layer, -10, 0), n4 = AddNode(layer, 10, 0);
    AddArc(layer, n1, n2, {{0, 0}, {0.4, 0.3}});
    AddArc(layer, n2, n1, {{0.4, 0.3}, {0, 0}});
    const int32_t west = AddArc(layer, n3, n1, {{-10, 0}, {-5, 0}, {0, 0}});
    const int32_t east = AddArc(layer, n2, n4, {{0.4, 0.3}, {5, 0}, {10, 0}});

    EXPECT_TRUE(layer.CollapseShortArcs(3.0));
    EXPECT_EQ(layer.CountLiveArcs(), 2);
    EXPECT_EQ(layer.CountLiveNodes(), 3);
    const int32_t added = layer.GetUsedCount(kElmNode);
    const LayerNode* node = layer.GetNode(added);
    ASSERT_NE(node, nullptr);
    EXPECT_DOUBLE_EQ(node->P.x, 0.2);
    EXPECT_DOUBLE_EQ(node->P.y, 0.15);
    EXPECT_EQ(node->Count, 2);
    EXPECT_EQ(layer.GetArc(west)->N2, added);
    EXPECT_EQ(layer.GetArc(east)->N1, added);
    EXPECT_DOUBLE_EQ(layer.GetArc(west)->AP[2].x, 0.2);
    EXPECT_DOUBLE_EQ(layer.GetArc(east)->AP[0].y, 0.15);
    EXPECT_TRUE(LayerInvariantsHold(layer));
    // Nothing short is left.
    EXPECT_FALSE(layer.CollapseShortArcs(3.0));

    // A cluster with no other arcs leaves no node behind.
    QemLayer alone;
    const int32_t a = AddNode(alone, 0, 0), b = AddNode(alone, 0.2, 0);
    AddArc(alone, a, b, {{0, 0}, {0.2, 0}});
    EXPECT_TRUE(alone.CollapseShortArcs(3.0));
    EXPECT_EQ(alone.CountLiveArcs(), 0);
    EXPECT_EQ(alone.CountLiveNodes(), 0);
    EXPECT_EQ(alone.GetUsedCount(kElmNode), 2);
    EXPECT_TRUE(LayerInvariantsHold(alone));
}

// A straight bar along y = 0 through a junction placed `offset` above it,
// with a stem running up from the junction in the direction (dx, 1).
int32_t Junction(QemLayer& layer, double offset, double dx)
{
    const int32_t j = AddNode(layer, 0, offset);
    const int32_t w = AddNode(layer, -10, 0), e = AddNode(layer, 10, 0), n = AddNode(layer, 10 * dx, 10);
    AddArc(layer, w, j, {{-10, 0}, {-5, 0}, {0, offset}});
    AddArc(layer, j, e, {{0, offset}, {5, 0}, {10, 0}});
    AddArc(layer, j, n, {{0, offset}, {5 * dx, 5}, {10 * dx, 10}});
    return j;
}

TEST(SquareTNodes, AStemOffTheBarMovesOntoItAndOnlyNearlyStraightBarsCount)
{
    QemLayer layer;
    const int32_t j = Junction(layer, 0.5, 0);
    EXPECT_TRUE(layer.SquareTNode(j, 1.0));
    EXPECT_NEAR(layer.GetNode(j)->P.x, 0, 1e-12);
    EXPECT_NEAR(layer.GetNode(j)->P.y, 0, 1e-12);
    for (int32_t arc = 1; arc <= 3; ++arc) {
        const LayerArc* a = layer.GetArc(arc);
        const _FPOINT& end = a->N1 == j ? a->AP[0] : a->AP[a->Count - 1];
        EXPECT_NEAR(end.y, 0, 1e-12) << arc;
    }
    EXPECT_TRUE(LayerInvariantsHold(layer));

    // Farther off than the tolerance: left alone.
    QemLayer far;
    EXPECT_FALSE(far.SquareTNode(Junction(far, 1.5, 0), 1.0));

    // Three arcs at 120 degrees: no straight bar, so nothing is squared,
    // and mode 1 averages only when the points next to the node are near.
    for (double reach : {0.3, 2.0}) {
        QemLayer star;
        const int32_t c = AddNode(star, 0, 0);
        for (int k = 0; k < 3; ++k) {
            const double a = 2 * M_PI * k / 3 + 0.1 * k;
            const _FPOINT next(reach * std::cos(a), reach * std::sin(a)),
                end(10 * std::cos(a), 10 * std::sin(a));
            AddArc(star, c, AddNode(star, end.x, end.y), {{0, 0}, next, end});
        }
        EXPECT_FALSE(star.SquareTNode(c, 1.0));
        star.SquareTNodes(1.0, 1);
        const _FPOINT moved = star.GetNode(c)->P;
        if (reach < 0.5) {
            EXPECT_GT(std::hypot(moved.x, moved.y), 0.01);
            EXPECT_EQ(star.GetArc(1)->Count, 2);
        } else {
            EXPECT_EQ(moved.x, 0);
            EXPECT_EQ(moved.y, 0);
            EXPECT_EQ(star.GetArc(1)->Count, 3);
        }
        EXPECT_TRUE(LayerInvariantsHold(star));
    }
}

TEST(SquareArcCorners, ShortStepsBetweenRightAngledRunsBecomeCorners)
{
    QemLayer layer;
    // Two chamfered corners: (10,0) cut by (9.8,0)-(10,0.2), and (10,10)
    // cut by (10,9.8)-(10.2,10).
    const int32_t a = AddNode(layer, 0, 0), b = AddNode(layer, 20, 10);
    const int32_t arc = AddArc(layer, a, b, {{0, 0}, {9.8, 0}, {10, 0.2}, {10, 9.8}, {10.2, 10}, {20, 10}});
    layer.SquareArcCorners(0.5);
    const LayerArc* r = layer.GetArc(arc);
    ASSERT_EQ(r->Count, 4);
    const _FPOINT want[4] = {{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r->AP[i].x, want[i].x, 1e-12) << i;
        EXPECT_NEAR(r->AP[i].y, want[i].y, 1e-12) << i;
    }
    EXPECT_TRUE(LayerInvariantsHold(layer));

    // A short step between runs that are not at right angles stays.
    QemLayer slant;
    const int32_t s =
        AddArc(slant, AddNode(slant, 0, 0), AddNode(slant, 20, 5), {{0, 0}, {9.8, 0}, {10, 0.1}, {20, 5}});
    slant.SquareArcCorners(0.5);
    EXPECT_EQ(slant.GetArc(s)->Count, 4);
}

}  // namespace
