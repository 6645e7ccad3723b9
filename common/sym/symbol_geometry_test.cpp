#include "common/sym/symbol_geometry.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "common/sym/testdata/walk_fixtures.h"

namespace {

struct Line {
    explicit Line(const std::vector<_FPOINT>& points)
    {
        _FPOINT* p = ShapeLinePoints(line, int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) p[i] = points[i];
    }
    ~Line() { ShapeLineFree(line); }
    ShapeLine line;
};

LinePosition Pos(double x, double y, int32_t segment)
{
    LinePosition p;
    p.x = x, p.y = y, p.Segment = segment;
    return p;
}

// (0, 0), (2, 0), (2, 5): 7 units long.
const std::vector<_FPOINT> kBend = {_FPOINT(0, 0, 1), _FPOINT(2, 0, 0), _FPOINT(2, 5, 2)};

TEST(SymbolGeometry, WalksStopWhereTheirTiesAndEndsSay)
{
    struct Case {
        LinePosition from;
        double d;
        int result;
        double x, y;
        int32_t segment;
    };
    const Case cases[] = {
        {Pos(0, 0, 0), 3, 1, 2, 1, 1},    // passes the bend
        {Pos(0, 0, 0), 2, 1, 2, 0, 0},    // first segment: stops on the vertex
        {Pos(0, 0, 0), 10, 0, 2, 5, 2},   // runs out of line
        {Pos(0, 0, 0), 7, 1, 2, 5, 2},    // exactly the line
        {Pos(2, 5, 2), -6, 1, 1, 0, 0},   // backwards over the bend
        {Pos(1, 0, 0), 1, 1, 2, 0, 0},    // and forward again
        {Pos(2, 5, 2), -10, 0, 0, 0, 0},  // runs out at the start
        {Pos(0, 0, 0), -1, 1, 2, 0, 1},   // the marker steps onto the next vertex
        {Pos(2, 5, 2), -1, 1, 2, 5, 2},   // and stays on the last
        {Pos(2, 5, 2), 1, 0, 2, 5, 2},    // nothing ahead of the last vertex
        {Pos(0, 0, 0), NAN, 0, 0, 0, 0},  // damage moves nothing
    };
    Line l(kBend);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        LinePosition p = c.from;
        EXPECT_EQ(WalkLine(l.line, p, c.d), c.result);
        EXPECT_NEAR(p.x, c.x, 1e-12);
        EXPECT_NEAR(p.y, c.y, 1e-12);
        EXPECT_EQ(p.Segment, c.segment);
    }
    // As a length, -1 walks one unit back.
    LinePosition p = Pos(2, 3, 1);
    EXPECT_EQ(WalkLength(l.line, p, -1), 1);
    EXPECT_NEAR(p.y, 2, 1e-12);
}

TEST(SymbolGeometry, WalkListsThePassedPointsWithinItsCapacity)
{
    Line l(kBend);
    _FPOINT passed[3];
    int32_t n = -1;
    LinePosition p = Pos(0, 0, 0);
    ASSERT_EQ(WalkLine(l.line, p, 3, passed, 3, &n), 1);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(passed[1].x, 2);
    EXPECT_EQ(passed[1].y, 0);
    EXPECT_EQ(passed[2].y, 1);
    p = Pos(0, 0, 0);
    ASSERT_EQ(WalkLine(l.line, p, 3, passed, 2, &n), 1);
    EXPECT_EQ(n, 2);
    Line empty({});
    p = Pos(4, 4, 0);
    EXPECT_EQ(WalkLine(empty.line, p, 1), 0);
    EXPECT_EQ(p.x, 4);
}

TEST(SymbolGeometry, PointAtDistanceFromEitherEnd)
{
    _FPOINT out;
    EXPECT_EQ(PointAtDistance(out, kBend.data(), 3, 0, false), 0);
    EXPECT_EQ(out.z, 1);
    EXPECT_EQ(PointAtDistance(out, kBend.data(), 3, 0, true), 1);
    EXPECT_EQ(out.z, 2);
    EXPECT_EQ(PointAtDistance(out, kBend.data(), 3, 3, false), 2);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(PointAtDistance(out, kBend.data(), 3, 6, true), 0);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(PointAtDistance(out, kBend.data(), 3, 99, false), 2);
    EXPECT_EQ(PointAtDistance(out, kBend.data(), 0, 1, false), -1);
}

TEST(SymbolGeometry, DirectionOnAVertexTakesTheShorterArc)
{
    // Segments heading 0.1 and 6.2 rad: the mean is just above 0, not 3.15.
    const double a = 0.1, b = 6.2;
    Line l({_FPOINT(-std::cos(a), -std::sin(a), 0), _FPOINT(0, 0, 0), _FPOINT(std::cos(b), std::sin(b), 0)});
    EXPECT_NEAR(LineDirectionAt(l.line, Pos(0, 0, 1)), (a + b - 2 * std::numbers::pi) / 2, 1e-9);
    EXPECT_NEAR(LineDirectionAt(l.line, Pos(0, 0, 1)), 0.0084, 1e-4);
    EXPECT_NEAR(LineDirectionAt(l.line, Pos(0, 0, 0)), 0.0084, 1e-4);  // end of segment 0
    double ahead = 0;
    EXPECT_NEAR(LineDirectionAhead(l.line, Pos(-0.5 * std::cos(a), -0.5 * std::sin(a), 0), &ahead), a, 1e-12);
    EXPECT_NEAR(ahead, 0.5, 1e-12);
}

TEST(SymbolGeometry, BisectorPointsAwayFromTheCorner)
{
    const double pi = std::numbers::pi;
    Line straight({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0), _FPOINT(2, 0, 0)});
    EXPECT_NEAR(VertexBisector(straight.line, Pos(1, 0, 1)), 1.5 * pi, 1e-12);  // the right side
    EXPECT_NEAR(VertexBisector(straight.line, Pos(0, 0, 0)), 1.5 * pi, 1e-12);  // open ends too
    EXPECT_NEAR(VertexBisector(straight.line, Pos(2, 0, 2)), 1.5 * pi, 1e-12);
    // Turning left at (2, 0): away from the inside is down and right.
    Line bend(kBend);
    EXPECT_NEAR(VertexBisector(bend.line, Pos(2, 0, 1)), 1.75 * pi, 1e-12);
    // A closed square, at its start: away from the middle.
    Line ring({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0), _FPOINT(1, 1, 0), _FPOINT(0, 1, 0), _FPOINT(0, 0, 0)});
    EXPECT_NEAR(VertexBisector(ring.line, Pos(0, 0, 4)), 1.25 * pi, 1e-12);
}

TEST(SymbolGeometry, LocalPointsAndStrokes)
{
    const double pi = std::numbers::pi;
    const _FPOINT q = PlacePoint(1, 1, _FPOINT(10, 20, 0), pi / 2, 2, 3);
    EXPECT_NEAR(q.x, 10 - 2, 1e-12);
    EXPECT_NEAR(q.y, 20 + 3, 1e-12);
    _FPOINT a, b;
    StrokeEnds(_FPOINT(0, 0, 0), pi / 2, 4, 2, 1, 1, a, b);
    EXPECT_NEAR(a.y, -2, 1e-12);
    EXPECT_NEAR(b.y, 2, 1e-12);
    const _FPOINT r = RotateAbout(_FPOINT(2, 1, 5), _FPOINT(1, 1, 0), pi);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_EQ(r.z, 5);
    EXPECT_EQ(CompareLength(1, 1 + 5e-10), 0);
    EXPECT_EQ(CompareLength(1, 1 + 2e-9), -1);
    EXPECT_EQ(PointDistanceXY(3, 4, 3, 4), 0);
    EXPECT_NEAR(DirectionAngle(_FPOINT(0, -1, 0), _FPOINT(0, 0, 0)), 1.5 * pi, 1e-12);
}

TEST(SymbolGeometry, OffsetLineLiesOnTheSideItsDirectionNames)
{
    Line l({_FPOINT(0, 0, 1), _FPOINT(10, 0, 2)});
    ShapeLine right, left;
    OffsetLine(right, l.line, 1.5, 1);
    OffsetLine(left, l.line, 1.5, 3);
    ASSERT_GE(right.PointCount, 2);
    ASSERT_GE(left.PointCount, 2);
    EXPECT_NEAR(ShapeLinePoints(right, 0)[0].y, -1.5, 1e-9);
    EXPECT_NEAR(ShapeLinePoints(left, 0)[0].y, 1.5, 1e-9);
    EXPECT_EQ(ShapeLinePoints(left, 0)[0].z, 0);
    // Far beyond the line's own size: none (it would take minutes).
    OffsetLine(left, l.line, 99999999, 3);
    EXPECT_EQ(left.PointCount, 0);
    ShapeLineFree(right);
    ShapeLineFree(left);
}

// The offset is refused beyond kMaxOffsetSteps half mean segments, exactly
// there whether the segments run along an axis or slant; a copy into a
// line that holds points already gives the same record as into an empty one.
TEST(SymbolGeometry, OffsetBoundAndCopiesIntoUsedLines)
{
    // A segment of 1 along x, and one of 5 (a 3-4-5 slant).
    const std::vector<_FPOINT> straight{_FPOINT(0, 0, 1), _FPOINT(1, 0, 2)};
    const std::vector<_FPOINT> slanted{_FPOINT(0, 0, 1), _FPOINT(3, 4, 2)};
    struct Case {
        const std::vector<_FPOINT>* points;
        double d;
        bool made;
    };
    const Case cases[] = {{&straight, 2500, true},  {&straight, 5000, true}, {&straight, 5000.01, false},
                          {&slanted, 12500, true},  {&slanted, 25000, true}, {&slanted, 25000.1, false},
                          {&slanted, -25000, true}, {&straight, 0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        Line l(*c.points);
        ShapeLine out;
        OffsetLine(out, l.line, c.d, 1);
        EXPECT_EQ(out.PointCount > 0, c.made);
        ShapeLineFree(out);
    }
    Line source({_FPOINT(0, 0, 1), _FPOINT(1, 2, 0), _FPOINT(3, 3, 0), _FPOINT(4, 7, 0), _FPOINT(6, 6, 2)});
    source.line.Width = 0.4;
    for (int32_t held : {0, 2, 5, 9}) {
        SCOPED_TRACE(held);
        ShapeLine copy;
        std::vector<_FPOINT> old(size_t(held), _FPOINT(-1, -1, -1));
        ShapeLineAssign(copy, old.data(), held);
        CopyPolyline(copy, source.line);
        ASSERT_EQ(copy.PointCount, 5);
        EXPECT_EQ(copy.Width, 0.4);
        for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ShapeLineData(copy)[i].y, ShapeLineData(source.line)[i].y);
        EXPECT_DOUBLE_EQ(copy.Bounds.x1, 6.2) << "half the width beyond the points";
        EXPECT_DOUBLE_EQ(copy.Bounds.y1, 7.2);
        ShapeLineFree(copy);
    }
}

// From common/sym/testdata/walk_fixtures.py (GEOS through Shapely).

TEST(SymbolGeometry, WalksAgreeWithGeosAlongARandomLine)
{
    Line l(kWalked);
    const double length = PolylineLength(l.line);
    EXPECT_NEAR(length, 54.963300120322, 1e-9);
    for (const Along& a : kAlong) {
        SCOPED_TRACE(a.d);
        _FPOINT at;
        PointAtDistance(at, kWalked.data(), int32_t(kWalked.size()), a.d, false);
        EXPECT_NEAR(at.x, a.x, 1e-9);
        EXPECT_NEAR(at.y, a.y, 1e-9);
        // Forward from the start, and back from the end by the rest.
        LinePosition p = Pos(0, 0, 0);
        std::vector<_FPOINT> passed(kWalked.size() + 2);
        int32_t n = 0;
        ASSERT_EQ(WalkLength(l.line, p, a.d, passed.data(), int32_t(passed.size()), &n), 1);
        EXPECT_NEAR(p.x, a.x, 1e-9);
        EXPECT_NEAR(p.y, a.y, 1e-9);
        EXPECT_NEAR(PointListLength(n, passed.data()), a.d, 1e-9);
        LinePosition q = Pos(kWalked.back().x, kWalked.back().y, int32_t(kWalked.size()) - 1);
        ASSERT_EQ(WalkLength(l.line, q, -(length - a.d)), 1);
        EXPECT_NEAR(q.x, a.x, 1e-9);
        EXPECT_NEAR(q.y, a.y, 1e-9);
        EXPECT_EQ(q.Segment, p.Segment);
        _FPOINT back;
        PointAtDistance(back, kWalked.data(), int32_t(kWalked.size()), length - a.d, true);
        EXPECT_NEAR(back.x, a.x, 1e-9);
    }
}

}  // namespace
