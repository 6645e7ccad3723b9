/*
 * Checks the point lists for circles, arcs and ellipses on cases whose answer can be worked out by
 * hand. The tests call the functions with literal points, then compare the returned count and a
 * few sampled points. With automatic steps over a half or whole turn there is one step per degree,
 * so the list index equals the degrees swept and out[90] is the quarter-turn point. The direction
 * argument is read and written by the call, so a test that passes the same variable twice also
 * checks the remembered choice.
 */
#include "engine/geo/arc_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

double Deg(double d) { return d * kPi / 180; }

TEST(CircleFrom3Points, CentreRadiusAndCollinear)
{
    _FPOINT c;
    double r = 0;
    ASSERT_EQ(CircleFrom3Points({0, 0}, {1, 1}, {2, 0}, c, r), 1);
    EXPECT_NEAR(c.x, 1, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    EXPECT_NEAR(r, 1, 1e-12);
    // All three points are 5 from the origin, the first by the 3-4-5 triangle, so centre and
    // radius are exact whole numbers.
    ASSERT_EQ(CircleFrom3Points({3, 4}, {-5, 0}, {0, -5}, c, r), 1);
    EXPECT_NEAR(c.x, 0, 1e-12);
    EXPECT_NEAR(r, 5, 1e-12);
    EXPECT_EQ(CircleFrom3Points({0, 0}, {1, 1}, {5, 5}, c, r), 0);
    // The first and last points coincide, so many circles pass through the set and none can be
    // chosen.
    EXPECT_EQ(CircleFrom3Points({0, 0}, {1, 1}, {0, 0}, c, r), 0);
    // NaN compares false with everything, so a bare less-than test on the determinant would let it
    // through.
    EXPECT_EQ(CircleFrom3Points({0, 0}, {std::nan(""), 1}, {2, 0}, c, r), 0);
}

TEST(ArcPoints, AutomaticStepCounts)
{
    struct Case {
        int32_t steps;
        double sweepDeg;
        int32_t points;
    };
    // Both ends are included, so a count is one more than its steps: 90 degrees give 90 steps and
    // 91 points. In the -30 row, 30 beats both the 10 steps of the sweep and the minimum of 16,
    // hence 31 points. In the row with 5 steps over 200 degrees the per-degree count wins.
    const Case cases[] = {
        {0, 90, 91},                     // one step a degree
        {0, 5, 17},                      // at least 16 steps
        {0, 5 * 360, 1441},              // at most 1440
        {-30, 10, 31},                   // |steps| when larger than the per-degree count
        {5, 200, 201},      {8, 90, 9},  // 8 and above are taken as given
        {0, -90, 91},                    // clockwise sweep
    };
    // One list serves all cases, so comparing its size with the answer also shows that the points
    // of the previous case are gone.
    ZuArray<_FPOINT> out;
    for (const Case& c : cases) {
        const int32_t n = ArcPoints({1, 2, 5}, 3, c.steps, 0.3, 0.3 + Deg(c.sweepDeg), out);
        EXPECT_EQ(n, c.points) << c.steps << " over " << c.sweepDeg;
        EXPECT_EQ(out.GetSize(), n);
    }
    ArcPoints({1, 2, 5}, 3, 0, 0, kPi / 2, out);
    EXPECT_DOUBLE_EQ(out[0].x, 4);
    EXPECT_DOUBLE_EQ(out[0].y, 2);
    // The centre has z 5 but arc points get z 0, unlike ellipse points, which take the centre's z.
    EXPECT_EQ(out[0].z, 0);
    EXPECT_NEAR(out[out.GetSize() - 1].x, 1, 1e-12);
    EXPECT_NEAR(out[out.GetSize() - 1].y, 5, 1e-12);
}

TEST(ArcPoints, RepeatsDroppedAndBadInputEmpty)
{
    ZuArray<_FPOINT> out;
    EXPECT_EQ(ArcPoints({1, 1}, 0, 0, 0, kPi, out), 1);  // radius 0: one point
    EXPECT_EQ(ArcPoints({1, 1}, 1, 0, 0, std::nan(""), out), 0);
    EXPECT_EQ(ArcPoints({1, 1}, INFINITY, 0, 0, 1, out), 0);
    // The first call left one point here, so the failing calls must have emptied the list.
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(ArcThrough3Points, DirectionIsChosenAndRemembered)
{
    ZuArray<_FPOINT> out;
    // Starts at 0 so that the first call decides; the second call below receives the 1 it stored.
    int32_t dir = 0;
    // Clockwise from (1, 0) through (0, -1) to (-1, 0).
    ASSERT_EQ(ArcThrough3Points({1, 0}, {0, -1}, {-1, 0}, 0, out, dir), 181);
    EXPECT_EQ(dir, 1);
    EXPECT_NEAR(out[0].x, 1, 1e-12);
    EXPECT_NEAR(out[90].y, -1, 1e-12);
    EXPECT_NEAR(out[180].x, -1, 1e-12);
    // The remembered choice repeats; -1 keeps the counter-clockwise order.
    ASSERT_EQ(ArcThrough3Points({1, 0}, {0, -1}, {-1, 0}, 0, out, dir), 181);
    EXPECT_NEAR(out[0].x, 1, 1e-12);
    int32_t keep = -1;
    ArcThrough3Points({1, 0}, {0, -1}, {-1, 0}, 0, out, keep);
    // Unreversed, the list runs counter-clockwise and so begins at the end point (-1, 0).
    EXPECT_NEAR(out[0].x, -1, 1e-12);
    EXPECT_EQ(keep, -1);

    // Counter-clockwise needs no reversal.
    int32_t ccw = 0;
    ASSERT_EQ(ArcThrough3Points({1, 0}, {0, 1}, {-1, 0}, 0, out, ccw), 181);
    EXPECT_EQ(ccw, -1);
    EXPECT_NEAR(out[90].y, 1, 1e-12);
    // Across direction 0: from 300 to 60 degrees through 0.
    int32_t wrap = 0;
    // The sweep from 300 to 60 degrees is 120 degrees, not -240: 120 steps, 121 points, and index
    // 60 falls on direction 0.
    const _FPOINT s{std::cos(Deg(300)), std::sin(Deg(300))};
    const _FPOINT e{std::cos(Deg(60)), std::sin(Deg(60))};
    ASSERT_EQ(ArcThrough3Points(s, {1, 0}, e, 0, out, wrap), 121);
    EXPECT_EQ(wrap, -1);
    EXPECT_NEAR(out[60].x, 1, 1e-12);
}

TEST(ArcThrough3Points, CollinearOrClosedGivesTheThreePoints)
{
    ZuArray<_FPOINT> out;
    int32_t dir = 0;
    EXPECT_EQ(ArcThrough3Points({0, 0}, {1, 1}, {2, 2}, 0, out, dir), 3);
    EXPECT_EQ(ArcThrough3Points({0, 0}, {1, 1}, {0, 0}, 0, out, dir), 3);
    EXPECT_EQ(out[1].x, 1);
    // No arc was built in either call, so there was no direction to decide and the 0 is still
    // there.
    EXPECT_EQ(dir, 0);
}

TEST(Ellipse, WholeEllipseFromItsStartPoint)
{
    ZuArray<_FPOINT> out;
    ASSERT_EQ(EllipsePoints({0, 0, 4}, {2, 0}, {0, 1}, {2, 0}, false, 0, out), 361);
    EXPECT_NEAR(out[0].x, 2, 1e-12);
    EXPECT_NEAR(out[90].y, 1, 1e-12);
    EXPECT_NEAR(out[360].x, 2, 1e-12);
    EXPECT_NEAR(out[360].y, 0, 1e-12);
    EXPECT_EQ(out[17].z, 4);
    ASSERT_EQ(EllipsePoints({0, 0}, {2, 0}, {0, 1}, {2, 0}, true, 0, out), 361);
    // The start point is the same, but a quarter turn now lands on the lower end of the minor
    // axis.
    EXPECT_NEAR(out[90].y, -1, 1e-12);
}

TEST(Ellipse, ParameterAngleOfARotatedEllipse)
{
    // Semi-axes 3 and 1, major axis at 30 degrees, centre (1, 1).
    const _FPOINT c{1, 1};
    const _FPOINT major{1 + 3 * std::cos(Deg(30)), 1 + 3 * std::sin(Deg(30))};
    const _FPOINT minor{1 - std::sin(Deg(30)), 1 + std::cos(Deg(30))};
    // The angles cover several quadrants, and 359 sits just below the wrap, where an unfolded
    // arctangent would give -1 degree. u and v are the point in the ellipse's own axes; p is that
    // point turned by 30 degrees and moved to the centre.
    for (double t : {1.0, 45.0, 100.0, 250.0, 359.0}) {
        const double u = 3 * std::cos(Deg(t));
        const double v = std::sin(Deg(t));
        const _FPOINT p{c.x + u * std::cos(Deg(30)) - v * std::sin(Deg(30)),
                        c.y + u * std::sin(Deg(30)) + v * std::cos(Deg(30))};
        EXPECT_NEAR(EllipseParamAngle(c, major, minor, p), Deg(t), 1e-12) << t;
    }
    ZuArray<_FPOINT> out;
    // Ten steps are taken as given, and parameters 0 and 90 degrees must hit the major and the
    // minor point.
    ASSERT_EQ(EllipseArcPoints(c, major, minor, 10, 0, Deg(90), out), 11);
    EXPECT_NEAR(out[0].x, major.x, 1e-12);
    EXPECT_NEAR(out[10].x, minor.x, 1e-12);
    EXPECT_NEAR(out[10].y, minor.y, 1e-12);
}

TEST(Ellipse, ArcThroughThreePointsLikeTheCircle)
{
    ZuArray<_FPOINT> out;
    int32_t dir = 0;
    // Note the order: start, end, middle.
    ASSERT_EQ(EllipseArcThrough3Points({0, 0}, {2, 0}, {0, 1}, {2, 0}, {-2, 0}, {0, -1}, 0, out, dir), 181);
    // The middle point is on the lower half, so the counter-clockwise list had to be reversed.
    EXPECT_EQ(dir, 1);
    EXPECT_NEAR(out[0].x, 2, 1e-12);
    EXPECT_NEAR(out[90].y, -1, 1e-12);
    EXPECT_NEAR(out[180].x, -2, 1e-12);
}

}  // namespace
