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

// Replays the fixture into a table, then compares the return value and height of each query with
// SciPy's answer. The t rows go in unchanged, so their corners must count the p rows from 1, as
// AddPoint numbers them.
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
    // Queries wait until the whole file is read and the triangles are oriented, so a q row may
    // stand anywhere among the others.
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
    // Without a floor on the triangles, and on the hits counted below, a truncated fixture would
    // pass with almost nothing compared.
    ASSERT_GT(tin.TriangleCount, 80);
    tin.OrientTriangles();
    int inside = 0;
    for (const Query& q : queries) {
        // Starts at -1 so that the 0 expected after a miss proves GetHeightAt wrote it.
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
            // A row holds the three corners in v[0] to v[5], the position in v[6] and v[7], then
            // the expected answer.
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
        // Neighbour slot k belongs to the edge from corner k to the next. The diagonal is edge 3-1
        // here, the last slot, and edge 1-3 in triangle 2, the first. Triangle 3 meets triangle 1
        // only at point 2, so it has no neighbour.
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
    // In triangle 1 the plane gives 4 + 2 * 1 = 6; the next position, in triangle 2, gives 3 + 2 *
    // 8 = 19.
    EXPECT_EQ(tin.GetHeightAt({4, 1, 0}, h), 1);
    EXPECT_DOUBLE_EQ(h, 6);
    EXPECT_EQ(tin.GetHeightAt({3, 8, 0}, h), 1);
    EXPECT_DOUBLE_EQ(h, 19);
    // Not flat: corners 7, 7 and 10.
    EXPECT_EQ(tin.GetHeightAt({15, 2, 0}, h), 1);
    // Point 2 drops to the height of points 5 and 6, which levels triangle 3 at 7. Only z changes,
    // so no box moves and the lookup must see the new height without DropHeightIndex.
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
    // (5,5) lies on the diagonal, so triangles 1 and 2 both contain it and the lower slot has to
    // win.
    ASSERT_EQ(tin.GetHeightAt({5, 5, 0}, h), 1);
    EXPECT_EQ(tin.LastTriangle, 1);
    // Only triangle 2 holds (2,8), which makes it the remembered one when (5,5) is asked again.
    ASSERT_EQ(tin.GetHeightAt({2, 8, 0}, h), 1);
    EXPECT_EQ(tin.LastTriangle, 2);
    ASSERT_EQ(tin.GetHeightAt({5, 5, 0}, h), 1);
    EXPECT_EQ(tin.LastTriangle, 2) << "the remembered triangle answers first";
    EXPECT_DOUBLE_EQ(h, 15);
    // A deleted slot (Id 0 or below) never answers.
    tin.Triangles[1].Id = 0;
    // Triangle 2 is also the remembered one, so the shortcut and the search both have to check Id
    // at lookup time: these ids are written straight into the table.
    tin.Triangles[2].Id = -2;
    EXPECT_EQ(tin.GetHeightAt({5, 5, 0}, h), 0);
    QemTin empty;
    EXPECT_EQ(empty.GetHeightAt({0, 0, 0}, h), 0);
}

TEST(TinHeightTest, InterpolateOnSegmentKinds)
{
    const _FPOINT s(0, 0, 10), e(10, 20, 30);
    _FPOINT out;
    // Kind 1 fixes x, 2 fixes y and 3 fixes z; the fraction along the segment is returned and the
    // point there goes to out. For z = 25 that is (25 - 10) / 20 = 0.75, hence x = 7.5.
    EXPECT_DOUBLE_EQ(InterpolateOnSegment(s, e, 5, 1, out), 0.5);
    EXPECT_DOUBLE_EQ(out.y, 10);
    EXPECT_DOUBLE_EQ(InterpolateOnSegment(s, e, 5, 2, out), 0.25);
    EXPECT_DOUBLE_EQ(out.z, 15);
    EXPECT_DOUBLE_EQ(InterpolateOnSegment(s, e, 25, 3, out), 0.75);
    EXPECT_DOUBLE_EQ(out.x, 7.5);
    EXPECT_EQ(InterpolateOnSegment(s, e, 5, 7, out), 0);
    EXPECT_EQ(out.z, 10) << "an unknown kind gives the start";
    // Both ends have x = 0, so no fraction reaches x = 3. A bare 3 / 0 would be infinity; the test
    // asks for NaN.
    EXPECT_TRUE(std::isnan(InterpolateOnSegment(s, {0, 5, 1}, 3, 1, out)));
}

}  // namespace

namespace {

// The lookup's plain method: the first live slot in table order whose box
// holds the position and which contains it.
int32_t FirstContaining(const QemTin& tin, const _FPOINT& p)
{
    for (int32_t i = 1; i <= tin.TriangleCount; ++i) {
        const TinTriangle& t = tin.Triangles[static_cast<size_t>(i)];
        // The bounds are closed, so a position on the box's rim still reaches Contains. A NaN in
        // the box or the position fails the comparison and rules the slot out.
        if (t.Id > 0 && p.x >= t.MinX && p.x <= t.MaxX && p.y >= t.MinY && p.y <= t.MaxY &&
            tin.Contains(p, t))
            return i;
    }
    return 0;
}

// Every query through the index answers as the plain scan does, from a
// forgotten last triangle and from the one before.
void ExpectLikeTheScan(QemTin& tin, const std::vector<_FPOINT>& queries, const char* what)
{
    for (bool forget : {true, false}) {
        for (const _FPOINT& q : queries) {
            // Read before the lookup, which overwrites LastTriangle; the expected slot depends on
            // the old value.
            const int32_t last = tin.LastTriangle;
            int32_t want = 0;
            // Deleting or compacting can leave a remembered number beyond the table's end, so the
            // range is checked before the slot is read.
            if (!forget && last >= 1 && last <= tin.TriangleCount) {
                const TinTriangle& t = tin.Triangles[static_cast<size_t>(last)];
                if (t.Id > 0 && q.x >= t.MinX && q.x <= t.MaxX && q.y >= t.MinY && q.y <= t.MaxY &&
                    tin.Contains(q, t))
                    want = last;
            }
            if (forget) tin.LastTriangle = -1;
            if (want == 0) want = FirstContaining(tin, q);
            double expected = 0;
            // The height comes from the same routine on the expected slot, which is why the
            // comparison below can be exact.
            if (want) tin.TriangleHeightAt(q, tin.Triangles[static_cast<size_t>(want)], expected);
            double h = -1;
            ASSERT_EQ(tin.GetHeightAt(q, h), want ? 1 : 0) << what << " " << q.x << "," << q.y;
            EXPECT_EQ(h, expected) << what << " " << q.x << "," << q.y;
            EXPECT_EQ(tin.LastTriangle, want ? want : -1) << what << " " << q.x << "," << q.y;
        }
    }
}

}  // namespace

TEST(TinHeightTest, TheIndexAnswersAsTheScanAndFollowsChanges)
{
    // A 12 x 9 grid of cells, two triangles each, the points nudged so no
    // two boxes line up, then odd slots: a dead one, one over the whole
    // network and one with a box that holds nothing.
    QemTin tin;
    MakePlaneFrame(tin);
    // 13 by 10 points make 12 by 9 cells, so 130 points and 216 triangles. The nudges stay at 1.2
    // or less against a spacing of 10.
    const int side = 13, rows = 10;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < side; ++i)
            tin.AddPoint(i * 10 + ((i * 7 + j * 3) % 5) * 0.3, j * 10 + ((i * 3 + j * 5) % 7) * 0.2,
                         i + 2 * j);
    int32_t id = 0;
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            // Corners a and b lie on the lower row, c and d above them; the first cell has 1, 2,
            // 14 and 15. Both triangles share the diagonal a-d.
            const int a = j * side + i + 1, b = a + 1, c = a + side, d = c + 1;
            AppendTriangle(tin, ++id, {a, b, d}, {-1, -1, -1});
            AppendTriangle(tin, ++id, {a, d, c}, {-1, -1, -1});
        }
    tin.AddPoint(-50, -50, 0);
    tin.AddPoint(300, -50, 0);
    tin.AddPoint(0, 300, 0);
    const int32_t p = tin.PointCount;
    // Comes after the grid's triangles, so it answers only where none of them does, as in the gap
    // left by slot 5 below.
    AppendTriangle(tin, ++id, {p - 2, p - 1, p}, {-1, -1, -1});
    tin.Triangles[5].Id = -5;
    AppendTriangle(tin, ++id, {1, 2, side + 2}, {-1, -1, -1});
    tin.Triangles[static_cast<size_t>(tin.TriangleCount)].MinX = NAN;

    std::vector<_FPOINT> queries;
    for (int32_t i = 1; i <= tin.PointCount; ++i) queries.push_back(tin.Points[static_cast<size_t>(i)]);
    for (int32_t i = 1; i + 1 <= tin.PointCount; i += 3) {
        const _FPOINT& a = tin.Points[static_cast<size_t>(i)];
        const _FPOINT& b = tin.Points[static_cast<size_t>(i + 1)];
        queries.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});  // on or near an edge
    }
    for (int k = 0; k < 400; ++k)
        queries.push_back({-60 + (k * 7919 % 4000) * 0.1, -60 + (k * 104729 % 3900) * 0.1});
    // No box holds either position, so the index must report a miss for them as the scan does.
    queries.push_back({NAN, 5});
    queries.push_back({1e300, 5});
    ExpectLikeTheScan(tin, queries, "first");

    // Changes through the table's operations, and an edit in place.
    tin.DeleteTriangle(tin.Triangles[static_cast<size_t>(tin.TriangleCount - 1)].Id);
    ExpectLikeTheScan(tin, queries, "the wide one deleted");
    // Asks for corners 1, 14 and 15, which slot 2 already has, so table order must decide between
    // overlapping slots.
    tin.AddTriangle(1, side + 1, side + 2, false);
    ExpectLikeTheScan(tin, queries, "one added");
    tin.CompactTriangles();
    ExpectLikeTheScan(tin, queries, "compacted");
    TinTriangle& moved = tin.Triangles[3];
    // The box is edited directly while the corners stay, and no table operation tells the index;
    // hence the explicit drop before the next comparison.
    moved.MinX += 500, moved.MaxX += 500;
    tin.DropHeightIndex();
    ExpectLikeTheScan(tin, queries, "a box moved");
    tin.ReleaseArrays(1);
    ExpectLikeTheScan(tin, queries, "emptied");
}
