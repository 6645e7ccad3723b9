// The triangle table, the edge list, orientation, centroids and the segment
// relation; segments judged against shapely (testdata/make_fixtures.py).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/relief/qem_tin.h"
#include "engine/relief/testing/figure_rows.h"
#include "engine/relief/testing/tin_fixtures.h"

namespace {

TEST(TinTableTest, AddRefusesDuplicatesAndReusesDeletedSlots)
{
    QemTin tin;
    FillPoints(tin, {{0, 0, 0}, {10, 0, 1}, {0, 10, 2}, {10, 10, 3}});
    EXPECT_EQ(tin.AddTriangle(3, 1, 2, true), 1);
    EXPECT_EQ(tin.AddTriangle(1, 2, 3, true), -1);
    EXPECT_EQ(tin.TriangleCount, 1);
    EXPECT_EQ(tin.Triangles[1].V[0], 1);
    EXPECT_EQ(tin.Triangles[1].V[2], 3);
    EXPECT_TRUE(tin.HasTriangle(2, 3, 1));

    ASSERT_EQ(tin.DeleteTriangle(1), 1);
    EXPECT_EQ(tin.Triangles[1].Id, -1);
    EXPECT_FALSE(tin.HasTriangle(1, 2, 3));
    EXPECT_EQ(tin.DeleteTriangle(7), 0);
    // The deleted slot takes the same corners again, under a new id.
    EXPECT_EQ(tin.AddTriangle(1, 2, 3, true), 2);
    EXPECT_EQ(tin.TriangleCount, 1);
    EXPECT_EQ(tin.Triangles[1].Id, 2);

    // Sorted insertion with refusal, plain appending without.
    EXPECT_EQ(tin.AddTriangle(1, 2, 4, true), 3);
    EXPECT_EQ(tin.Triangles[1].V[2], 3);
    EXPECT_EQ(tin.Triangles[2].V[2], 4);
    EXPECT_EQ(tin.AddTriangle(1, 2, 3, false), 4);
    EXPECT_EQ(tin.TriangleCount, 3);
    EXPECT_EQ(tin.Triangles[3].Id, 4);
    // Corners that name no point are refused.
    EXPECT_EQ(tin.AddTriangle(1, 2, 9, false), -1);
}

TEST(TinTableTest, EdgesHoldFourTrianglesAndStayWhenEmptied)
{
    QemTin tin;
    FillPoints(tin, {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {5, -5, 0}, {5, 9, 0}, {5, -9, 0}});
    for (int c = 3; c <= 6; ++c) ASSERT_GT(tin.AddTriangle(1, 2, c, true), 0);
    TinEdge e;
    ASSERT_GT(tin.GetEdge(2, 1, &e), 0);
    EXPECT_EQ(e.Count, 4);
    EXPECT_EQ(e.Box, FRect(0, 0, 10, 0));
    FillPoints(tin, {{5, 20, 0}}, true);
    ASSERT_GT(tin.AddTriangle(1, 2, 7, true), 0);
    tin.GetEdge(1, 2, &e);
    EXPECT_EQ(e.Count, 4) << "a fifth triangle is not entered";
    EXPECT_EQ(tin.OpenEdgeAt(1, 2), 0);
    EXPECT_EQ(tin.OpenEdgeAt(1, 7), tin.GetEdge(1, 7, nullptr));
    EXPECT_EQ(tin.OpenEdgeAt(3, 4), -1);

    QemTin two;
    FillPoints(two, {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {5, -5, 0}});
    two.AddTriangle(1, 2, 3, true);
    two.AddTriangle(1, 2, 4, true);
    std::vector<TinEdge> open;
    int32_t n = -1;
    ASSERT_EQ(two.CollectOpenEdges(open, n), 1);
    EXPECT_EQ(n, 4);
    two.DeleteTriangle(1);
    two.DeleteTriangle(2);
    ASSERT_GT(two.GetEdge(1, 2, &e), 0);
    EXPECT_EQ(e.Count, 0);
    two.CollectOpenEdges(open, n);
    EXPECT_EQ(n, 5) << "the emptied shared edge is listed too";
    EXPECT_EQ(two.GetEdgeAt({0, 0, 0}, {10, 0, 0}, nullptr), two.GetEdge(1, 2, nullptr));
}

TEST(TinTableTest, NeighboursCompactionAndOrientation)
{
    QemTin tin;
    // Two triangles over the diagonal 1-4 of a square, one apart.
    FillPoints(tin, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}, {30, 30, 0}, {40, 30, 0}, {30, 40, 0}});
    ASSERT_EQ(tin.AddTriangle(1, 2, 4, true), 1);
    ASSERT_EQ(tin.AddTriangle(1, 3, 4, true), 2);
    ASSERT_EQ(tin.AddTriangle(5, 6, 7, true), 3);
    ASSERT_EQ(tin.RelinkNeighbours(), 1);
    // Triangle (1, 2, 4): side 2 is (1, 4), across from triangle 2.
    EXPECT_EQ(tin.Triangles[1].N[2], 2);
    EXPECT_EQ(tin.Triangles[1].N[0], -1);
    EXPECT_EQ(tin.Triangles[2].N[2], 1);

    // Nothing deleted: ids stay as they are.
    EXPECT_EQ(tin.CompactTriangles(), 1);
    EXPECT_EQ(tin.Triangles[3].Id, 3);
    tin.DeleteTriangle(1);
    ASSERT_EQ(tin.CompactTriangles(), 1);
    EXPECT_EQ(tin.TriangleCount, 2);
    EXPECT_EQ(tin.Triangles[1].Id, 1);
    EXPECT_EQ(tin.Triangles[1].N[2], 0) << "a removed neighbour maps to 0";
    EXPECT_EQ(tin.Triangles[2].V[0], 5);

    // Counter-clockwise (x right, y up) comes out with V[1] and V[2]
    // swapped, the neighbours across V0-V1 and V2-V0 swapped with them.
    QemTin o;
    FillPoints(o, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {5, 5, 0}, {20, 20, 0}});
    AppendTriangle(o, 1, {1, 2, 3}, {7, 8, 9});
    AppendTriangle(o, 2, {1, 4, 5}, {-1, -1, -1});  // collinear
    AppendTriangle(o, 3, {1, 3, 2}, {-1, -1, -1});  // clockwise already
    ASSERT_EQ(o.OrientTriangles(), 1);
    EXPECT_EQ(o.Triangles[1].V[1], 3);
    EXPECT_EQ(o.Triangles[1].V[2], 2);
    EXPECT_EQ(o.Triangles[1].N[0], 9);
    EXPECT_EQ(o.Triangles[1].N[1], 8);
    EXPECT_EQ(o.Triangles[1].N[2], 7);
    EXPECT_NEAR(o.Triangles[1].Normal.z, 1, 1e-12);
    EXPECT_EQ(o.Triangles[2].V[1], 4);
    EXPECT_EQ(o.Triangles[3].V[1], 3);
    QemTin empty;
    EXPECT_EQ(empty.OrientTriangles(), 0);
    EXPECT_EQ(empty.RelinkNeighbours(), 0);
    EXPECT_EQ(empty.CompactTriangles(), 0);
}

TEST(TinTableTest, PointsFoundInSortedOrder)
{
    QemTin tin;
    std::vector<_FPOINT> points;
    for (int i = 0; i < 40; ++i) points.push_back({double(i / 4), double(i % 4), double(i % 3)});
    FillPoints(tin, points);
    EXPECT_EQ(tin.FindPoint({3, 2, 2}), 15);
    EXPECT_EQ(tin.FindPoint({9, 3, 0}), 40);
    EXPECT_EQ(tin.FindPoint({3, 2, 1}), 0);
    EXPECT_EQ(tin.FindPoint({-1, 0, 0}), 0);
}

// In degree frames centroids keep their fractions (whole units are whole
// degrees there); metre frames keep the whole-unit rounding of their files.
TEST(TinTableTest, CentroidsRoundOnlyInMetreFrames)
{
    _FPOINT c;
    TriangleCentroid({0, 0, 0}, {1, 0, 1}, {0, 1, 2}, c);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.z, 1);
    TriangleCentroid({0.2, 0, 0}, {1.3, 0, 0}, {2.5, 3, 0}, c);
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.y, 1);
    QemTin degrees;
    MakeDegreeFrame(degrees);
    TriangleCentroid({139.1, 35.1, 0}, {139.2, 35.1, 3}, {139.1, 35.2, 6}, c, &degrees);
    EXPECT_NEAR(c.x, 139.1333333333333, 1e-12);
    EXPECT_NEAR(c.y, 35.1333333333333, 1e-12);
    EXPECT_NEAR(c.z, 3, 1e-12);
}

TEST(TinTableTest, GrowthRule)
{
    EXPECT_EQ(GrowCapacity(0, 1), 257u);
    EXPECT_EQ(GrowCapacity(1000, 10), 2000u);
    EXPECT_EQ(GrowCapacity(500000, 10), 600000u);
    EXPECT_EQ(GrowCapacity(10, 1000), 1266u);
    QemTin tin;
    EXPECT_EQ(tin.ReservePoints(-1), 0);
    EXPECT_EQ(tin.ReservePoints(int64_t{QemTin::kMaxPoints} + 1), 0);
    ASSERT_EQ(tin.ReservePoints(3), 1);
    EXPECT_EQ(tin.PointCapacity, 260);
    EXPECT_EQ(tin.Points.size(), 260u);
}

// The collinear rule is asymmetric: R-S inside P-Q crosses, P-Q inside R-S
// does not.
TEST(TinTableTest, SegmentRelationCollinearTable)
{
    QemTin tin;
    struct Case {
        _FPOINT p, q, r, s;
        int relation;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {2, 0}, {5, 0}, -1},     // R-S inside P-Q
        {{2, 0}, {5, 0}, {0, 0}, {10, 0}, 0},      // P-Q inside R-S
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, 0},     // partial overlap
        {{0, 0}, {10, 0}, {10, 0}, {15, 0}, 1},    // end to end
        {{0, 0}, {10, 0}, {-5, 0}, {0, 0}, 1},     // end to start
        {{0, 0}, {10, 0}, {12, 0}, {15, 0}, 0},    // apart on the line
        {{0, 0}, {0, 10}, {0, 2}, {0, 8}, -1},     // vertical: by y
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0},     // parallel
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, -1},  // crossing
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, 1},      // T: end on the interior
        {{0, 0}, {0, 0}, {0, 0}, {5, 5}, 0},       // degenerate
    };
    for (const Case& c : cases) {
        _FPOINT at(-99, -99);
        EXPECT_EQ(tin.SegmentRelation(c.p, c.q, c.r, c.s, &at), c.relation)
            << c.p.x << "," << c.p.y << " " << c.q.x << "," << c.q.y << " / " << c.r.x << "," << c.r.y << " "
            << c.s.x << "," << c.s.y;
    }
    _FPOINT at;
    tin.SegmentRelation({0, 0}, {10, 10}, {0, 10}, {10, 0}, &at);
    EXPECT_NEAR(at.x, 5, 1e-12);
    EXPECT_NEAR(at.y, 5, 1e-12);
    tin.SegmentRelation({0, 0}, {10, 0}, {2, 0}, {5, 0}, &at);
    EXPECT_NEAR(at.x, 2, 1e-12);
}

TEST(TinTableTest, SegmentRelationAgreesWithShapely)
{
    QemTin tin;
    const int rows = relief_testing::ForEachFigureRow(
        "segments_shapely.txt", [&](std::istringstream& s, const std::string& line) {
            double v[8];
            int relation = 0;
            for (double& x : v) s >> x;
            s >> relation;
            EXPECT_EQ(tin.SegmentRelation({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}, nullptr),
                      relation)
                << line;
        });
    EXPECT_GT(rows, 300);
}

}  // namespace
