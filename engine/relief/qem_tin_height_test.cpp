// Height lookup and the point-in-triangle test, against SciPy's linear
// interpolation on the same triangles and shapely's containment
// (testdata/make_fixtures.py), plus the table's own edge cases.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/relief/qem_tin.h"
#include "engine/relief/testing/figure_rows.h"
#include "engine/relief/testing/tin_fixtures.h"

namespace {

TEST(TinHeightTest, AgreesWithScipyOnTheSameTriangles)
{
    std::ifstream in(KIV_TESTDATA "/heights_scipy.txt");
    ASSERT_TRUE(in);
    QemTin tin;
    MakePlaneFrame(tin);
    struct Query {
        double x, y, h;
        int inside;
    };
    std::vector<Query> queries;
    std::string line;
    int32_t id = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "p") {
            double x, y, z;
            s >> x >> y >> z;
            tin.AddPoint(x, y, z);
        } else if (kind == "t") {
            int a, b, c;
            s >> a >> b >> c;
            AppendTriangle(tin, ++id, {a, b, c}, {-1, -1, -1});
        } else if (kind == "q") {
            Query q;
            s >> q.x >> q.y >> q.inside >> q.h;
            queries.push_back(q);
        }
    }
    ASSERT_GT(tin.TriangleCount, 80);
    tin.OrientTriangles();
    int inside = 0;
    for (const Query& q : queries) {
        double h = -1;
        const int r = tin.GetHeightAt({q.x, q.y, 0}, h);
        EXPECT_EQ(r, q.inside) << q.x << " " << q.y;
        if (q.inside) {
            EXPECT_NEAR(h, q.h, 1e-7) << q.x << " " << q.y;
            ++inside;
        } else {
            EXPECT_EQ(h, 0);
            EXPECT_EQ(tin.LastTriangle, -1);
        }
    }
    EXPECT_GT(inside, 300);
}

TEST(TinHeightTest, PointInTriangleAgreesWithShapely)
{
    const int rows = relief_testing::ForEachFigureRow(
        "point_in_triangle_shapely.txt", [&](std::istringstream& s, const std::string& line) {
            double v[8];
            int inside = 0;
            for (double& x : v) s >> x;
            s >> inside;
            EXPECT_EQ(PointInTriangle({v[6], v[7]}, {v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, -1), inside)
                << line;
        });
    EXPECT_GT(rows, 1000);
}

// Two triangles over the diagonal (0,0)-(10,10) of a square with heights
// z = x + 2y, and a third beside them.
class TinLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakePlaneFrame(tin);
        FillPoints(tin, {{0, 0, 0}, {10, 0, 10}, {10, 10, 30}, {0, 10, 20}, {20, 0, 7}, {20, 10, 7}});
        AppendTriangle(tin, 1, {1, 2, 3}, {-1, -1, 2});
        AppendTriangle(tin, 2, {1, 3, 4}, {1, -1, -1});
        AppendTriangle(tin, 3, {2, 5, 6}, {-1, -1, -1});
    }
    QemTin tin;
};

TEST_F(TinLookupTest, CornersEdgesAndFlatTriangles)
{
    double h = -1;
    EXPECT_EQ(tin.GetHeightAt({10, 10, 0}, h), 1);
    EXPECT_EQ(h, 30) << "a corner's own height, exactly";
    EXPECT_EQ(tin.GetHeightAt({0, 5, 0}, h), 1);
    EXPECT_DOUBLE_EQ(h, 10) << "on the vertical edge, along y";
    EXPECT_EQ(tin.GetHeightAt({4, 1, 0}, h), 1);
    EXPECT_DOUBLE_EQ(h, 6);
    EXPECT_EQ(tin.GetHeightAt({3, 8, 0}, h), 1);
    EXPECT_DOUBLE_EQ(h, 19);
    // Not flat: corners 7, 7 and 10.
    EXPECT_EQ(tin.GetHeightAt({15, 2, 0}, h), 1);
    tin.Points[2].z = 7;
    EXPECT_EQ(tin.GetHeightAt({15, 2, 0}, h), 1);
    EXPECT_EQ(h, 7) << "flat: its common height";
    EXPECT_EQ(tin.GetHeightAt({25, 5, 0}, h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(tin.LastTriangle, -1);
}

TEST_F(TinLookupTest, SharedEdgeAnswersInTableOrderAfterTheRemembered)
{
    double h = -1;
    ASSERT_EQ(tin.GetHeightAt({5, 5, 0}, h), 1);
    EXPECT_EQ(tin.LastTriangle, 1);
    ASSERT_EQ(tin.GetHeightAt({2, 8, 0}, h), 1);
    EXPECT_EQ(tin.LastTriangle, 2);
    ASSERT_EQ(tin.GetHeightAt({5, 5, 0}, h), 1);
    EXPECT_EQ(tin.LastTriangle, 2) << "the remembered triangle answers first";
    EXPECT_DOUBLE_EQ(h, 15);
    // A deleted slot (Id 0 or below) never answers.
    tin.Triangles[1].Id = 0;
    tin.Triangles[2].Id = -2;
    EXPECT_EQ(tin.GetHeightAt({5, 5, 0}, h), 0);
    QemTin empty;
    EXPECT_EQ(empty.GetHeightAt({0, 0, 0}, h), 0);
}

TEST(TinHeightTest, InterpolateOnSegmentKinds)
{
    const _FPOINT s(0, 0, 10), e(10, 20, 30);
    _FPOINT out;
    EXPECT_DOUBLE_EQ(InterpolateOnSegment(s, e, 5, 1, out), 0.5);
    EXPECT_DOUBLE_EQ(out.y, 10);
    EXPECT_DOUBLE_EQ(InterpolateOnSegment(s, e, 5, 2, out), 0.25);
    EXPECT_DOUBLE_EQ(out.z, 15);
    EXPECT_DOUBLE_EQ(InterpolateOnSegment(s, e, 25, 3, out), 0.75);
    EXPECT_DOUBLE_EQ(out.x, 7.5);
    EXPECT_EQ(InterpolateOnSegment(s, e, 5, 7, out), 0);
    EXPECT_EQ(out.z, 10) << "an unknown kind gives the start";
    EXPECT_TRUE(std::isnan(InterpolateOnSegment(s, {0, 5, 1}, 3, 1, out)));
}

}  // namespace
