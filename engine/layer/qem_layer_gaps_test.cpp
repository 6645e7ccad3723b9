// Merging near nodes and closing gaps: the ways a gap closes by the option
// bits, snapping a line end onto an arc, and the line helpers.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// Exercises `MergeNearNodes` on small layers built afresh for each case, and the line helpers on
// bare coordinates. The table-driven tests pass an option word, compare the returned join count,
// then read the live arcs and nodes back to see how the gap was closed. `LayerInvariantsHold` is
// asked after the table cases, because a merge rewrites links between arcs and nodes that
// coordinates alone would not show. Nodes and arcs are looked up by number, so the order in which
// a layer is built matters.
constexpr int kNoJoin = 0x1000, kConnect = 0x2000, kForward = 0x10000, kMoveOnly = 0x20000,
              kHalfway = 0x40000;

// Two line ends `gap` apart: arc 1 (0,0)-(10,0) over nodes 1, 2 and arc 2
// (10+gap,0)-(20,0) over nodes 3, 4.
void TwoLines(QemLayer& layer, double gap)
{
    // The tests later ask for nodes 2 and 3 and arcs 1 to 3 by number, so the order of these calls
    // is part of the setup. Nodes 2 and 3 are the pair facing each other across the gap.
    const int32_t n1 = AddNode(layer, 0, 0), n2 = AddNode(layer, 10, 0);
    const int32_t n3 = AddNode(layer, 10 + gap, 0), n4 = AddNode(layer, 20, 0);
    AddArc(layer, n1, n2, {{0, 0}, {10, 0}});
    AddArc(layer, n3, n4, {{10 + gap, 0}, {20, 0}});
}

TEST(MergeNearNodes, GapsBetweenLineEndsByTheOptions)
{
    // `options` and `extend` go into the call; the last three fields are what must come out.
    // Starting from 2 arcs and 4 nodes, a merge alone leaves 3 nodes, and joining the two lines at
    // their common node then leaves 1 arc and 2 nodes.
    struct Case {
        const char* label;
        double gap;
        int options, extend;
        int joins, arcs, nodes;
    } cases[] = {
        {"merged and joined", 0.5, 0, 0, 1, 1, 2},
        {"merged, no join", 0.5, kNoJoin, 0, 1, 2, 3},
        {"too far", 1.5, 0, 0, 0, 2, 4},
        {"extended", 0.5, kNoJoin, 1, 1, 2, 3},
        {"connected", 0.5, kConnect, 0, 1, 3, 4},
        {"moved only", 0.5, kMoveOnly, 0, 1, 2, 4},
        {"met halfway", 0.5, kHalfway | kNoJoin, 0, 1, 2, 3},
        {"within tolerance, whatever the options", 0, kConnect | kHalfway | kNoJoin, 1, 1, 2, 3},
    };
    for (const Case& c : cases) {
        QemLayer layer;
        TwoLines(layer, c.gap);
        // The tolerance is 1.0 throughout, so a gap of 0.5 is closed and one of 1.5 is left alone.
        EXPECT_EQ(layer.MergeNearNodes(c.options, 1.0, c.extend, 0, nullptr, nullptr), c.joins) << c.label;
        EXPECT_EQ(layer.CountLiveArcs(), c.arcs) << c.label;
        EXPECT_EQ(layer.CountLiveNodes(), c.nodes) << c.label;
        EXPECT_TRUE(LayerInvariantsHold(layer)) << c.label;
        // As a `std::string` the label is compared by its text; comparing the `const char*` values
        // would compare addresses.
        const std::string label = c.label;
        if (label == "merged, no join") {
            // The node first in order survives, where it was.
            ASSERT_TRUE(layer.GetNode(2));
            EXPECT_FALSE(layer.GetNode(3));
            EXPECT_DOUBLE_EQ(layer.GetArc(2)->AP[0].x, 10);
        } else if (label == "extended") {
            // Extending keeps the old end at 10 as an inner vertex and appends the other line's
            // end at 10.5, hence three points.
            const LayerArc* a = layer.GetArc(1);
            ASSERT_EQ(a->Count, 3);
            EXPECT_DOUBLE_EQ(a->AP[1].x, 10);
            EXPECT_DOUBLE_EQ(a->AP[2].x, 10.5);
        } else if (label == "connected") {
            // The bridge is a new arc, numbered after the two existing ones, and both old end
            // nodes stay live.
            const LayerArc* a = layer.GetArc(3);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->Count, 2);
            EXPECT_EQ(a->N1, 2);
            EXPECT_EQ(a->N2, 3);
        } else if (label == "moved only") {
            // Node 3 goes from 10.5 to 10 but is not merged into node 2, so four nodes remain, two
            // of them at one place.
            EXPECT_DOUBLE_EQ(layer.GetNode(3)->P.x, 10);
        } else if (label == "met halfway") {
            // Both ends give way by half the gap: 10 + 0.5 / 2 = 10.25.
            EXPECT_DOUBLE_EQ(layer.GetNode(2)->P.x, 10.25);
        }
    }
}

TEST(MergeNearNodes, EndsOfOneShortArcStayApart)
{
    QemLayer layer;
    // The two ends are 0.5 apart, well within the tolerance of 1.0, but merging them would
    // collapse the arc that joins them.
    AddArc(layer, AddNode(layer, 0, 0), AddNode(layer, 0.5, 0), {{0, 0}, {0.5, 0}});
    EXPECT_EQ(layer.MergeNearNodes(0, 1.0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(layer.CountLiveNodes(), 2);
}

// A line (5,5)-(5,0.5) ending 0.5 short of arc T along y = 0.
TEST(MergeNearNodes, LineEndsSnapOntoArcs)
{
    // The low bits of `options` hold the mode, and `kForward` is added on top of it. T's end nodes
    // are about 5 away from the line end, so a join counted here comes from snapping onto the arc
    // and not from two nodes merging.
    struct Case {
        const char* label;
        std::vector<_FPOINT> target;
        int options;
        int joins;
        _FPOINT end;  // where the line ends afterwards
    } cases[] = {
        {"onto a segment (mode 2)", {{0, 0}, {10, 0}}, 2, 1, {5, 0}},
        {"vertices only (mode 3), none near", {{0, 0}, {10, 0}}, 3, 0, {5, 0.5}},
        {"onto a vertex (mode 3)", {{0, 0}, {5.3, 0}, {10, 0}}, 3, 1, {5.3, 0}},
        {"mode 1 snaps to no arc", {{0, 0}, {10, 0}}, 1, 0, {5, 0.5}},
        {"ahead of the line end", {{0, 0}, {10, 0}}, 2 | kForward, 1, {5, 0}},
    };
    for (const Case& c : cases) {
        QemLayer layer;
        const int32_t t = AddArc(layer, AddNode(layer, c.target.front().x, c.target.front().y),
                                 AddNode(layer, c.target.back().x, c.target.back().y), c.target);
        const int32_t end = AddNode(layer, 5, 0.5);
        const int32_t line = AddArc(layer, AddNode(layer, 5, 5), end, {{5, 5}, {5, 0.5}});
        EXPECT_EQ(layer.MergeNearNodes(c.options, 1.0, 0, 0, nullptr, nullptr), c.joins) << c.label;
        const LayerArc* l = layer.GetArc(line);
        ASSERT_TRUE(l) << c.label;
        // In the vertex case the end moves sideways as well: (5.3, 0) is about 0.58 from (5, 0.5),
        // within the tolerance.
        EXPECT_NEAR(l->AP[1].x, c.end.x, 1e-12) << c.label;
        EXPECT_NEAR(l->AP[1].y, c.end.y, 1e-12) << c.label;
        if (c.joins) {
            // T is split where the line now ends: three arcs at one node.
            EXPECT_EQ(layer.CountLiveArcs(), 3) << c.label;
            const LayerNode* n = layer.GetNode(l->N2);
            ASSERT_TRUE(n) << c.label;
            EXPECT_EQ(n->Count, 3) << c.label;
        }
        EXPECT_TRUE(LayerInvariantsHold(layer)) << c.label;
        (void)t;
    }
}

TEST(MergeNearNodes, NothingBehindALineEndWhenGoingForward)
{
    // The line ends at (5,0.5) coming from (8,0.5); T turns at (5.5,1),
    // behind the end as seen along the line.
    for (int forward : {0, 1}) {
        // The corner (5.5, 1) is about 0.71 from the line end and is T's nearest point, as the
        // feet on both of its segments fall outside them. The line runs towards smaller x, so the
        // corner lies behind it and counts only without `kForward`.
        QemLayer layer;
        AddArc(layer, AddNode(layer, 20, 10), AddNode(layer, 5.5, 10), {{20, 10}, {5.5, 1}, {5.5, 10}});
        AddArc(layer, AddNode(layer, 8, 0.5), AddNode(layer, 5, 0.5), {{8, 0.5}, {5, 0.5}});
        EXPECT_EQ(layer.MergeNearNodes(2 | (forward ? kForward : 0), 1.0, 0, 0, nullptr, nullptr),
                  forward ? 0 : 1);
    }
}

TEST(LineHelpers, CrossingsCosinesAndLookAhead)
{
    double t = 0, s = 0;
    ASSERT_TRUE(LineIntersectParams({0, 0}, {10, 0}, {5, 5}, {5, -5}, &t, &s));
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(s, 0.5);
    // Parallel lines, and below them a first segment without length, have no single crossing and
    // give false.
    EXPECT_FALSE(LineIntersectParams({0, 0}, {10, 0}, {0, 1}, {10, 1}, &t, &s));
    EXPECT_FALSE(LineIntersectParams({0, 0}, {0, 0}, {0, 1}, {10, 1}, &t, &s));
    _FPOINT x;
    // The line through A and B is unbounded; the segment is not.
    EXPECT_TRUE(SegmentLineIntersection({0, 0}, {1, 0}, {5, 5}, {5, -5}, &x));
    EXPECT_DOUBLE_EQ(x.x, 5);
    EXPECT_FALSE(SegmentLineIntersection({0, 0}, {1, 0}, {5, 5}, {5, 1}, &x));
    // The directions are 135 degrees apart; the cosine is negative and its absolute value is
    // returned. A direction of no length gives 0.
    EXPECT_NEAR(AbsCosBetween({0, 0}, {1, 0}, {0, 0}, {-1, 1}), std::sqrt(0.5), 1e-15);
    EXPECT_EQ(AbsCosBetween({0, 0}, {0, 0}, {0, 0}, {1, 1}), 0);

    QemLayer layer;
    AddArc(layer, AddNode(layer, 4.5, -5), AddNode(layer, 4.5, 5), {{4.5, -5}, {4.5, 5}});
    int32_t arc = 0, seg = -1;
    double d = 0;
    // Looking ahead means going on from the second point through the first: from (8, 0.2) past (5,
    // 0.2) the arc at x = 4.5 is 0.5 further. Coming from (2, 0.2) the same arc lies behind.
    ASSERT_TRUE(layer.FindArcAhead({5, 0.2}, {8, 0.2}, 1, 1, &arc, &seg, &x, &d, 0, 0, 0, 0));
    EXPECT_EQ(arc, 1);
    EXPECT_EQ(seg, 0);
    EXPECT_NEAR(x.y, 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(d, 0.5);
    EXPECT_FALSE(layer.FindArcAhead({5, 0.2}, {2, 0.2}, 1, 1, &arc, &seg, &x, &d, 0, 0, 0, 0));
}

}  // namespace
