// Outlines, lengths, areas and extents; polygon records and rings out of
// arc sets.

#include <gtest/gtest.h>

#include "engine/layer/qem_layer.h"
#include "engine/layer/testing/layer_fixture.h"

using namespace layer_testing;

namespace {

// A unit square from four arcs, walked clockwise (y up) by 1, 2, 3, 4;
// inside it a closed arc 5 round a square of side 0.5.
class Rings : public ::testing::Test {
protected:
    // Nodes and arcs are numbered from 1 in the order of these calls, and the tests use those
    // numbers directly.
    void SetUp() override
    {
        const int32_t a = AddNode(layer, 0, 0), b = AddNode(layer, 0, 1), c = AddNode(layer, 1, 1),
                      d = AddNode(layer, 1, 0), e = AddNode(layer, 0.25, 0.25);
        AddArc(layer, a, b, {{0, 0}, {0, 1}});
        AddArc(layer, b, c, {{0, 1}, {1, 1}});
        AddArc(layer, c, d, {{1, 1}, {1, 0}});
        AddArc(layer, d, a, {{1, 0}, {0, 0}});
        // Starts and ends at the same node, which makes it a complete ring with its first point
        // repeated.
        AddArc(layer, e, e, {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}, {0.25, 0.25}});
    }
    // Runs after every test, so a test that breaks a record on purpose has to mend it before it
    // ends.
    void TearDown() override { EXPECT_TRUE(LayerInvariantsHold(layer)); }
    std::vector<_FPOINT> Outline(int32_t pol, int reversed = 0)
    {
        std::vector<_FPOINT> out;
        layer.GetPolOutlineVec(pol, out, reversed);
        return out;
    }
    QemLayer layer;
};

}  // namespace

TEST_F(Rings, OutlinesChainArcsWithSharedNodesOnce)
{
    const int32_t square = AddPol(layer, {1, 2, 3, 4});
    const int32_t hole = AddPol(layer, {5}, square);
    std::vector<_FPOINT> outer = Outline(square);
    // Four arcs of two points share three joints: 8 - 3 = 5, with the first point repeated at the
    // end.
    ASSERT_EQ(outer.size(), 5u);
    EXPECT_EQ(outer[1].y, 1);
    EXPECT_EQ(outer[4].x, 0);
    EXPECT_EQ(Outline(hole).size(), 5u) << "one closed arc: its own points";
    const std::vector<_FPOINT> back = Outline(square, 1);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[1].x, 1) << "reversed: arc 4 first, walked backwards";
    EXPECT_EQ(back[1].y, 0);

    ZuArray<_FPOINT> points;
    ZuArray<int32_t> ends;
    ASSERT_EQ(layer.GetPolPointsEx(square, points, &ends, 1, 0), 1);
    ASSERT_EQ(ends.GetSize(), 2);
    EXPECT_EQ(ends[0], 5);
    // Points 5 to 9 are the hole; point 10 lies past its end and is the return to (0, 0).
    EXPECT_EQ(ends[1], 10);
    EXPECT_EQ(points.GetSize(), 11) << "the outer ring's first point closes each hole";
    std::vector<_FPOINT> drawn;
    std::vector<uint8_t> starts;
    ASSERT_EQ(layer.GetPolRings(square, drawn, 1, 0, &starts), 1);
    EXPECT_EQ(drawn.size(), 11u);
    // Index 5 is the first point of the hole and index 10 the way back to the outer ring; both
    // carry a flag, the points between them do not.
    EXPECT_EQ(starts[5], 1);
    EXPECT_EQ(starts[6], 0);
    EXPECT_EQ(starts[10], 1);
}

TEST_F(Rings, PointsStrictlyInsideAndOutOfHoles)
{
    const int32_t square = AddPol(layer, {1, 2, 3, 4});
    AddPol(layer, {5}, square);
    struct Case {
        double x, y;
        int inside;
    };
    // The rings themselves, their vertices too, are outside.
    const Case cases[] = {{0.1, 0.1, 1}, {0.9, 0.5, 1}, {0.5, 0.5, 0}, {0.25, 0.25, 0}, {0.25, 0.5, 0},
                          {0, 0, 0},     {0.5, 0, 0},   {1, 0.5, 0},   {2, 2, 0},       {-0.1, 0.5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(layer.PointInPol(_FPOINT(c.x, c.y), square), c.inside) << c.x << "," << c.y;
    // The hole was added second, so it is polygon 2. The same point is outside the square, because
    // there this ring is a hole.
    EXPECT_EQ(layer.PointInPol(_FPOINT(0.5, 0.5), 2), 1) << "the hole as a polygon of its own";
    // There is no polygon 9; the query answers 0 instead of failing.
    EXPECT_EQ(layer.PointInPol(_FPOINT(0.5, 0.5), 9), 0);
}

TEST_F(Rings, AreasSignsAndHoles)
{
    const int32_t square = AddPol(layer, {1, 2, 3, 4});
    const int32_t ids[] = {1, 2, 3, 4};
    const int32_t anti[] = {-4, -3, -2, -1};
    EXPECT_DOUBLE_EQ(layer.GetChainArea(ids, 4), 1);
    // The same ring walked the other way changes only the sign.
    EXPECT_DOUBLE_EQ(layer.GetChainArea(anti, 4), -1);
    AddPol(layer, {5}, square);
    double area = 0;
    ASSERT_EQ(layer.GetPolArea(square, area, 0, 0), 1);
    EXPECT_DOUBLE_EQ(area, 1);
    ASSERT_EQ(layer.GetPolArea(square, area, 1, 0), 1);
    // 1 for the square less 0.5 x 0.5 = 0.25 for the hole.
    EXPECT_DOUBLE_EQ(area, 0.75);
    EXPECT_DOUBLE_EQ(layer.GetPolPlainArea(square, 1), 0.75);
    // Four sides of 0.5 in plain coordinate units. The perimeter below is only checked for being
    // positive, as it comes from another length routine.
    EXPECT_DOUBLE_EQ(layer.ArcLengthPlane(5), 2);
    double perimeter = 0;
    EXPECT_EQ(layer.GetPolPerimeter(square, perimeter), 1);
    EXPECT_GT(perimeter, 0);
    layer.SetArcPoints(*layer.GetArc(3), nullptr, 0);
    // From here arc 3 is dead while the polygon still lists it, so perimeter, area and outline
    // must all report failure.
    layer.GetArc(3)->Status = 0;
    EXPECT_EQ(layer.GetPolPerimeter(square, perimeter), 0) << "a dead boundary arc";
    EXPECT_EQ(layer.GetPolArea(square, area, 0, 0), 0);
    std::vector<_FPOINT> out;
    EXPECT_EQ(layer.GetPolOutlineVec(square, out, 0), 0);
    EXPECT_TRUE(layer.GetPol(square)) << "a failed outline deletes nothing";
    // Put arc 3 back for the invariants.
    LayerArc* arc = layer.GetArc(3, 1);
    // The record was fetched with a second argument of 1, because the plain call does not return a
    // dead arc.
    arc->Status = 1;
    const _FPOINT pts[] = {{1, 1}, {1, 0}};
    layer.SetArcPoints(*arc, pts, 2);
}

TEST_F(Rings, ExtentsCountWhatTheyMerge)
{
    FRect r;
    // The count of 3 passed in is discarded with the empty rectangle; what remains is 5 arcs and 5
    // nodes, as no polygon exists yet.
    EXPECT_EQ(layer.GetExtent(kElmAll, 0, 3, r), 5 + 5) << "an all-zero rectangle starts afresh";
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y1, 1);
    // Node 5 is the one at (0.25, 0.25). With only flagged elements asked for, it alone makes the
    // extent.
    layer.SetElmFlags(kElmNode, 5, 0, kElmSelected);
    FRect f;
    EXPECT_EQ(layer.GetExtent(kElmNode, 1, 0, f), 1);
    EXPECT_EQ(f.x0, 0.25);
    // Nodes 1 and 3 are opposite corners, (0, 0) and (1, 1), so the two together span the square.
    AddUnion(layer, kElmNode, {1, 3});
    FRect u;
    int32_t c = 0;
    EXPECT_TRUE(layer.GetUnionExtent(kElmNode, 1, u, c));
    EXPECT_EQ(c, 2);
    EXPECT_EQ(u.x1, 1);
}

TEST_F(Rings, RingsOutOfArcSets)
{
    std::vector<int32_t> ring;
    // The second id works out as 4. The arcs come in an order that starts in mid-ring, all walked
    // clockwise.
    ASSERT_EQ(layer.RingFromArcList({3, -4 * -1, 1, 2}, ring), 1);
    EXPECT_EQ(ring.size(), 4u);
    std::vector<_FPOINT> points;
    layer.ChainArcsVec(ring, points);
    EXPECT_GT(PolygonSignedArea(points), 0) << "clockwise";
    // Anticlockwise input: the ring is found as it stands, has negative area, and is therefore
    // turned round before it is returned.
    ASSERT_EQ(layer.RingFromArcList({-2, -1, -4, -3}, ring), 1);
    // The points are emptied in the call itself, since ChainArcsVec appends to what is there.
    layer.ChainArcsVec(ring, points = {});
    EXPECT_GT(PolygonSignedArea(points), 0);
    ASSERT_EQ(layer.RingFromArcList({5}, ring), 1);
    EXPECT_EQ(ring.size(), 1u);
    EXPECT_EQ(layer.RingFromArcList({1, 2}, ring), 0) << "not closed";
    // Arc 5 is used twice, so it is ignored although it would close a ring by itself.
    std::map<int32_t, int32_t> uses{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 2}};
    ASSERT_EQ(layer.RingFromArcMap(uses, ring), 1);
    EXPECT_EQ(ring.size(), 4u);
}

TEST_F(Rings, AddAndDeletePolygons)
{
    const int32_t anti[] = {-4, -3, -2, -1};
    // Walked this way the area is -1, so AddPol reverses the order and flips the signs before
    // storing.
    const int32_t square = layer.AddPol(anti, 4, 0, 0);
    ASSERT_GT(square, 0);
    const LayerPol* p = layer.GetPol(square);
    EXPECT_EQ(std::vector<int32_t>(p->PBA, p->PBA + 4), (std::vector<int32_t>{1, 2, 3, 4}))
        << "stored clockwise";
    for (int32_t id : {1, 2, 3, 4}) layer.GetArc(id)->RA = square;
    const int32_t five = 5;
    const int32_t inner = layer.AddPol(&five, 1, 0, square);
    layer.GetArc(5)->RA = inner;
    // A child of the inner polygon with the same ring, for the move.
    const int32_t deeper = AddPol(layer, {5}, inner);
    layer.GetArc(5)->RA = deeper;
    ASSERT_EQ(layer.DeletePol(inner), 1);
    EXPECT_FALSE(layer.GetPol(inner));
    EXPECT_EQ(layer.GetPol(deeper)->PAR, square);
    const LayerPol* s = layer.GetPol(square);
    // The list must hold the moved child and no longer the deleted polygon.
    EXPECT_EQ(std::vector<int32_t>(s->PCH, s->PCH + s->ChildCount), (std::vector<int32_t>{deeper}));
    EXPECT_EQ(layer.DeletePol(inner), 0) << "already dead";
    EXPECT_EQ(layer.DeletePol(99), 0);
}

TEST(LayerTexts, CoordinatesAndHeightsWithoutAProject)
{
    QemLayer layer;
    QString text;
    // Without a project the plain text is used, and form 1 swaps the pair.
    layer.FormatPoint(text, {1234.5, 20.25}, 1, 2, 0, 0);
    EXPECT_EQ(text, QStringLiteral("20.25 1234.50")) << "plane: y before x";
    // Form 4 keeps x first, and grouping adds the thousands separator; 20.26 rounds to 20.3 at one
    // digit.
    layer.FormatPoint(text, {1234.5, 20.26}, 4, 1, 0, 1);
    EXPECT_EQ(text, QStringLiteral("1,234.5 20.3"));
    layer.FormatHeight(text, 12.5, 1, 0);
    EXPECT_EQ(text, QStringLiteral("12.500(m)"));
    layer.FormatHeight(text, 1234.5, 0, 1);
    EXPECT_EQ(text, QStringLiteral("1,234.500"));
}

TEST_F(Rings, RingAreaFollowsTheWalk)
{
    double area = 0;
    const int32_t square[] = {1, 2, 3, 4};
    ASSERT_TRUE(layer.RingArea(square, 4, area, 0));
    EXPECT_DOUBLE_EQ(area, 1) << "clockwise with y up is positive";
    const int32_t back[] = {-4, -3, -2, -1};
    ASSERT_TRUE(layer.RingArea(back, 4, area, 0));
    EXPECT_DOUBLE_EQ(area, -1);
    const int32_t island[] = {5};
    ASSERT_TRUE(layer.RingArea(island, 1, area, 0));
    EXPECT_DOUBLE_EQ(area, 0.25);
    // Arc 9 does not exist, and a single missing arc is enough to refuse the ring.
    const int32_t broken[] = {1, 9};
    EXPECT_FALSE(layer.RingArea(broken, 2, area, 0));
    EXPECT_FALSE(layer.RingArea(nullptr, 0, area, 0));
}
