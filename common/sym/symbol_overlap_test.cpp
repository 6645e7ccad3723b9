/*
 * Checks the overlap tests against tabulated reference answers and against small figures worked by
 * hand. PointInFill runs over kInside with the ring kRing, SegmentsCross and LineIntersection over
 * kPairs; the later tests cover distances and pairs of shapes. Line, Circle and Fill build the
 * shapes, which the last test frees at its end. Grain keeps its default of 1 except where scaled
 * figures are tried.
 */
#include "common/sym/symbol_overlap.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A point and what PointInFill must return for it against kRing, a 40 by 30 box with a notch cut
// from the top edge down to (20,12).
struct Inside {
    double x, y;
    int inside;
};
// c holds four points as x, y in turn: the first segment's ends, then the second's. x and y are
// the crossing and are compared only when meet is 1.
struct Pair {
    double c[8];
    int meet;
    double x, y;
};

// From common/sym/testdata/overlap_fixtures.py (GEOS through Shapely).
const std::vector<_FPOINT> kRing = {_FPOINT(0.0, 0.0, 0),   _FPOINT(40.0, 0.0, 0),  _FPOINT(40.0, 30.0, 0),
                                    _FPOINT(25.0, 30.0, 0), _FPOINT(20.0, 12.0, 0), _FPOINT(15.0, 30.0, 0),
                                    _FPOINT(0.0, 30.0, 0),  _FPOINT(0.0, 0.0, 0)};
// Some points fall in the notch, where a plain box test would be wrong: at y = 18.495 the notch
// runs from about x = 18.2 to 21.8, so x = 20.392 is outside.
const Inside kInside[] = {
    {17.619, 17.391, 1}, {41.211, 13.626, 0}, {20.392, 18.495, 0}, {4.233, 15.476, 1},  {26.494, 26.719, 1},
    {-0.294, 7.136, 0},  {-0.466, 27.386, 0}, {29.672, -3.325, 0}, {44.11, 33.59, 0},   {27.696, 19.623, 1},
    {2.875, -4.4, 0},    {21.419, -2.618, 0}, {4.51, 4.678, 1},    {-3.496, 13.557, 0}, {17.027, 28.697, 0},
    {20.956, 20.612, 0}, {19.989, 21.498, 0}, {17.866, 6.127, 1},  {44.883, 34.828, 0}, {37.011, 23.312, 1},
    {10.764, 4.187, 1},  {9.452, -2.191, 0},  {33.314, 11.016, 1}, {37.329, 10.461, 1}, {42.902, 28.892, 0},
    {-4.973, 3.389, 0},  {40.514, 13.799, 0}, {44.018, 10.897, 0}, {-1.348, 20.178, 0}, {33.926, 5.791, 1},
    {-0.643, 8.303, 0},  {43.204, 25.322, 0}, {0.9, 4.856, 1},     {0.052, -2.604, 0},  {34.851, 2.107, 1},
    {22.965, 12.897, 1}, {4.534, 24.276, 1},  {1.548, 20.749, 1},  {0.825, 11.83, 1},   {5.643, 5.792, 1},
};
// The coordinates run to about 1000, so rounding to whole units is small beside them. Rows whose
// segments miss hold 0, 0 as filler.
const Pair kPairs[] = {
    {{970.93, 803.41, 304.15, 884.87, 210.71, 394.27, 854.38, 641.84}, 0, 0, 0},
    {{100.33, 989.3, 213.24, 258.28, 772.69, 328.96, 296.32, 73.4}, 0, 0, 0},
    {{90.12, 582.73, 243.01, 601.28, 371.7, 453.21, 959.13, 483.72}, 0, 0, 0},
    {{574.57, 866.53, 182.83, 154.14, 908.42, 817.8, 249.5, 189.8}, 0, 0, 0},
    {{739.42, 940.4, 196.59, 950.14, 882.19, 603.53, 421.46, 103.84}, 0, 0, 0},
    {{38.7, 962.68, 238.41, 704.58, 256.98, 823.72, 596.47, 293.44}, 0, 0, 0},
    {{175.43, 720.35, 68.78, 228.4, 559.37, 852.4, 614.3, 280.22}, 0, 0, 0},
    {{917.36, 203.98, 16.57, 269.19, 445.71, 60.46, 176.25, 368.79}, 1, 279.957212666, 250.122869883},
    {{572.17, 131.58, 362.15, 890.94, 980.49, 656.93, 691.22, 584.44}, 0, 0, 0},
    {{140.35, 35.08, 17.89, 910.21, 700.97, 962.77, 21.26, 636.18}, 1, 54.032489570, 651.926667503},
    {{482.24, 730.5, 318.9, 999.36, 75.26, 546.1, 737.01, 900.2}, 1, 466.938848468, 755.685916498},
    {{737.09, 703.69, 793.27, 915.0, 351.83, 685.15, 900.84, 871.1}, 1, 769.798380659, 826.716128820},
    {{417.15, 790.53, 863.47, 572.81, 624.96, 382.33, 582.68, 608.87}, 0, 0, 0},
    {{80.2, 639.4, 993.32, 879.79, 728.21, 388.44, 735.04, 580.95}, 0, 0, 0},
    {{440.52, 838.37, 83.78, 750.21, 29.79, 601.29, 480.96, 230.22}, 0, 0, 0},
    {{698.33, 497.25, 614.5, 920.46, 255.83, 11.31, 301.03, 678.14}, 0, 0, 0},
    {{202.57, 169.61, 905.72, 659.99, 441.93, 891.73, 326.96, 665.9}, 0, 0, 0},
    {{198.51, 430.9, 805.99, 914.22, 880.27, 384.42, 583.11, 316.49}, 0, 0, 0},
    {{136.18, 496.47, 837.1, 848.72, 711.22, 950.0, 276.8, 169.13}, 1, 584.155683125, 721.601875793},
    {{450.65, 275.16, 214.08, 413.98, 625.73, 493.88, 315.37, 839.12}, 0, 0, 0},
    {{982.04, 452.48, 74.68, 31.49, 872.83, 41.49, 708.63, 570.58}, 1, 775.081793797, 356.457103653},
    {{309.03, 791.51, 19.11, 135.88, 454.83, 24.73, 829.67, 237.41}, 0, 0, 0},
    {{140.87, 46.94, 629.18, 446.48, 629.96, 655.04, 807.38, 958.46}, 0, 0, 0},
    {{684.49, 199.34, 475.14, 178.69, 10.77, 472.2, 714.17, 179.1}, 1, 669.213099198, 197.833107229},
    {{272.35, 345.74, 697.31, 520.42, 614.45, 756.21, 393.52, 791.93}, 0, 0, 0},
    {{906.24, 87.21, 932.6, 722.38, 129.91, 453.54, 625.55, 909.97}, 0, 0, 0},
    {{376.8, 568.81, 879.32, 796.77, 944.26, 463.71, 651.32, 204.89}, 0, 0, 0},
    {{721.94, 818.35, 641.62, 717.66, 213.3, 899.98, 980.49, 977.36}, 0, 0, 0},
    {{536.96, 790.79, 320.39, 909.99, 855.78, 348.51, 82.77, 440.9}, 0, 0, 0},
    {{550.3, 768.23, 487.45, 28.41, 809.14, 64.06, 799.86, 172.9}, 0, 0, 0},
    {{335.0, 787.91, 140.5, 148.68, 516.52, 723.57, 839.98, 689.37}, 0, 0, 0},
    {{945.75, 492.58, 949.15, 86.02, 221.41, 526.66, 290.17, 728.84}, 0, 0, 0},
    {{638.87, 522.78, 843.62, 559.97, 311.7, 381.22, 845.26, 900.53}, 0, 0, 0},
    {{208.24, 850.77, 968.44, 524.23, 572.99, 200.97, 535.9, 503.17}, 0, 0, 0},
    {{605.23, 27.76, 969.4, 516.02, 400.58, 801.07, 562.87, 491.04}, 0, 0, 0},
    {{690.99, 65.9, 538.72, 413.77, 956.87, 923.42, 269.21, 473.16}, 0, 0, 0},
    {{126.97, 433.68, 815.72, 900.56, 476.53, 317.21, 191.45, 617.89}, 1, 272.543304472, 532.359149752},
    {{925.27, 129.46, 779.29, 22.79, 194.11, 227.26, 687.03, 322.08}, 0, 0, 0},
    {{355.35, 619.77, 104.89, 730.89, 122.78, 510.47, 250.55, 197.73}, 0, 0, 0},
    {{530.35, 436.78, 375.74, 413.4, 529.35, 159.73, 204.27, 631.31}, 0, 0, 0},
};

// The points are asked for with their count before they are filled in. The caller has to hand the
// result to ShapeLineFree.
ShapeLine Line(const std::vector<_FPOINT>& pts, double width)
{
    ShapeLine l;
    _FPOINT* p = ShapeLinePoints(l, int32_t(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
    l.Width = width;
    return l;
}

// A single centre; the width is in millimetres and acts as a radius once multiplied by m.
ShapeCircle Circle(const _FPOINT& c, double width)
{
    ShapeCircle s;
    ShapeCirclePoints(s, 1)[0] = c;
    s.Width = width;
    return s;
}

// The ring is taken as given: the caller repeats the first vertex at the end, since the overlap
// tests add no closing edge.
ShapePolygon Fill(const std::vector<_FPOINT>& pts)
{
    ShapePolygon f;
    _FPOINT* p = ShapePolygonPoints(f, int32_t(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
    return f;
}

TEST(SymbolOverlap, PointsInAFillAsGeosSeesThemWithVerticesOutside)
{
    for (const Inside& c : kInside) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        EXPECT_EQ(PointInFill(_FPOINT(c.x, c.y, 0), kRing.data(), int32_t(kRing.size())), c.inside);
    }
    // A vertex is outside; a point straight below the notch's vertex, or
    // level with the top edge's vertex, goes through the vertex rule.
    const int32_t n = int32_t(kRing.size());
    EXPECT_EQ(PointInFill(_FPOINT(20, 12, 0), kRing.data(), n), 0);
    EXPECT_EQ(PointInFill(_FPOINT(40, 30, 0), kRing.data(), n), 0);
    // Straight above lies the vertex (20,12), shared by two slanted edges. The half-open range
    // gives x = 20 to the edge running to (25,30) alone, so the count is 1 and the point is
    // inside.
    EXPECT_EQ(PointInFill(_FPOINT(20, 5, 0), kRing.data(), n), 1);
    // Same x, but now the point is above that edge, whose height at x = 20 is 12, so nothing is
    // counted.
    EXPECT_EQ(PointInFill(_FPOINT(20, 20, 0), kRing.data(), n), 0);
    // On the line of a vertical edge the ray decides: the edge itself is
    // outside, and so is a point beyond it.
    EXPECT_EQ(PointInFill(_FPOINT(40, 10, 0), kRing.data(), n), 0);
    // The closing edge on x = 0 hands over to the ray. It would pass through (0,0), so it moves to
    // x = 0.1 and then crosses the bottom edge and the left part of the top: 2, even, outside.
    EXPECT_EQ(PointInFill(_FPOINT(0, -3, 0), kRing.data(), n), 0);
}

TEST(SymbolOverlap, SegmentCrossingsAsGeosSeesThem)
{
    for (const Pair& c : kPairs) {
        const _FPOINT p1(c.c[0], c.c[1], 0), p2(c.c[2], c.c[3], 0), p3(c.c[4], c.c[5], 0),
            p4(c.c[6], c.c[7], 0);
        SCOPED_TRACE(testing::Message() << c.c[0] << " " << c.c[1]);
        EXPECT_EQ(SegmentsCross(p1, p2, p3, p4, nullptr), c.meet);
        if (!c.meet) continue;
        _FPOINT x;
        ASSERT_TRUE(LineIntersection(p1, p2, p3, p4, x));
        // The table gives nine decimals, so the tolerance is well above its own rounding.
        EXPECT_NEAR(x.x, c.x, 1e-6);
        EXPECT_NEAR(x.y, c.y, 1e-6);
        // The crossing at the excluded point does not count.
        EXPECT_EQ(SegmentsCross(p1, p2, p3, p4, &x), 0);
    }
    // Parallel lines have no crossing; a crossing just past the end of a
    // level segment rounds onto it.
    _FPOINT x;
    // Both directions are (1,1), so d is 1 * 1 - 1 * 1 = 0.
    EXPECT_FALSE(LineIntersection(_FPOINT(0, 0, 0), _FPOINT(1, 1, 0), _FPOINT(0, 1, 0), _FPOINT(1, 2, 0), x));
    // The crossing at x = 10.4 and the end at 10.3 both round to 10.
    EXPECT_EQ(SegmentsCross(_FPOINT(3, 5, 0), _FPOINT(10.3, 5, 0), _FPOINT(10.4, 0, 0), _FPOINT(10.4, 9, 0),
                            nullptr),
              1);
    // 11.6 rounds to 12, past the end at 10, so the out code is not 0.
    EXPECT_EQ(SegmentsCross(_FPOINT(3, 5, 0), _FPOINT(10.3, 5, 0), _FPOINT(11.6, 0, 0), _FPOINT(11.6, 9, 0),
                            nullptr),
              0);
    // The same figures a hundred thousand times smaller (degrees): rounded
    // to whole units every crossing near them would count; to grains of
    // the figures' own size they count as above.
    const double k = 1e-5;
    // Rebuilds the two figures above at k times their size; at is the x of the upright segment
    // before scaling.
    const auto cross = [k](double at, double grain) {
        return SegmentsCross(_FPOINT(3 * k, 5 * k, 0), _FPOINT(10.3 * k, 5 * k, 0), _FPOINT(at * k, 0, 0),
                             _FPOINT(at * k, 9 * k, 0), nullptr, grain);
    };
    // At grain 1 all these coordinates round to 0, so the crossing and both boxes fall together.
    EXPECT_EQ(cross(11.6, 1), 1);
    // With k as the grain the rounded values are 12 and 10 again.
    EXPECT_EQ(cross(11.6, k), 0);
    EXPECT_EQ(cross(10.4, k), 1);
    // 2.6 grains round to 3, beyond 2, which sets the bit for the right side alone; 2.4 grains
    // round to 2, on the border.
    EXPECT_EQ(PointOutCodeRounded(_FPOINT(2.6 * k, 0, 0), FRect(0, 0, 2 * k, 2 * k), k), 2);
    EXPECT_EQ(PointOutCodeRounded(_FPOINT(2.4 * k, 0, 0), FRect(0, 0, 2 * k, 2 * k), k), 0);
}

TEST(SymbolOverlap, DistancesFromSegments)
{
    // 0.2 from the line y = x, whose squared distance 0.04 must not pass
    // for a distance.
    const double k = 0.2 / std::sqrt(2.0);
    _FPOINT foot;
    // The point is moved by k along each axis, square to the line, so it is k * sqrt(2) = 0.2 away
    // and its foot is (0.5,0.5).
    EXPECT_NEAR(
        PointSegmentDistance(_FPOINT(0.5 - k, 0.5 + k, 0), _FPOINT(0, 0, 0), _FPOINT(1, 1, 0), false, &foot),
        0.2, 1e-12);
    EXPECT_NEAR(foot.x, 0.5, 1e-12);
    // Upright and level lines take their own branches: 3 - 0 in x here, 4 - 1 in y below.
    EXPECT_NEAR(PointSegmentDistance(_FPOINT(3, 4, 0), _FPOINT(0, 0, 0), _FPOINT(0, 10, 0), false), 3, 1e-12);
    EXPECT_NEAR(PointSegmentDistance(_FPOINT(3, 4, 0), _FPOINT(0, 1, 0), _FPOINT(10, 1, 0), false), 3, 1e-12);
    // Clamped: the nearer end, the second on a tie.
    EXPECT_NEAR(PointSegmentDistance(_FPOINT(-3, 4, 0), _FPOINT(0, 0, 0), _FPOINT(10, 0, 0), true, &foot), 5,
                1e-12);
    // The foot on the line is (-3,0), outside the segment's box, so the end (0,0) replaces it;
    // legs of 3 and 4 give the 5.
    EXPECT_EQ(foot.x, 0);
    EXPECT_NEAR(PointSegmentDistance(_FPOINT(5, 1, 0), _FPOINT(4, 0, 0), _FPOINT(6, 0, 0), true), 1, 1e-12);
    // The foot (0,-1) is within the segment, so the two ends, equally far away, are not compared.
    PointSegmentDistance(_FPOINT(0, 0, 0), _FPOINT(-1, -1, 0), _FPOINT(1, -1, 0), true, &foot);
    EXPECT_EQ(foot.x, 0);
    // The foot on the line is (-2.5,2.5), past the first end. The ends are sqrt(17) and sqrt(37)
    // away, so (-1,1) is taken.
    EXPECT_NEAR(PointSegmentDistance(_FPOINT(0, 5, 0), _FPOINT(-1, 1, 0), _FPOINT(1, -1, 0), true, &foot),
                std::sqrt(17.0), 1e-12);
    EXPECT_EQ(foot.x, -1);
}

TEST(SymbolOverlap, PairsOfShapes)
{
    const double m = 0.5;  // working units per millimetre
    // Strokes meeting only at the excluded point, side by side, or lying on
    // one another do not overlap; crossing ones do, and so does one that
    // reaches another within its width.
    ShapeLine a = Line({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0)}, 0.2);
    ShapeLine tick = Line({_FPOINT(5, 0, 0), _FPOINT(5, 4, 0)}, 0.2);
    ShapeLine beside = Line({_FPOINT(0, 0.01, 0), _FPOINT(10, 0.01, 0)}, 1);
    ShapeLine on = Line({_FPOINT(2, 0, 0), _FPOINT(8, 0, 0)}, 1);
    ShapeLine cross = Line({_FPOINT(5, -3, 0), _FPOINT(5, 3, 0)}, 0.2);
    ShapeLine shortOf = Line({_FPOINT(12, -3, 0), _FPOINT(12, 3, 0)}, 0.2);
    const _FPOINT at(5, 0, 0);
    // The start of tick is at the excluded point and is not lengthened; the crossing falls there
    // too and is dropped. With no excluded point the same crossing counts.
    EXPECT_EQ(PolylinesOverlap(tick, a, &at, m), 0);
    EXPECT_EQ(PolylinesOverlap(tick, a, nullptr, m), 1);
    // beside is 0.01 from a and its width gives 0.5, yet that only lengthens it, and parallel
    // lines have no crossing.
    EXPECT_EQ(PolylinesOverlap(beside, a, nullptr, m), 0);
    EXPECT_EQ(PolylinesOverlap(on, a, nullptr, m), 0);
    EXPECT_EQ(PolylinesOverlap(cross, a, nullptr, m), 1);
    // One box ends at x = 10 and the other starts at 12, so the pair is dropped before any
    // lengthening.
    EXPECT_EQ(PolylinesOverlap(shortOf, a, nullptr, m), 0);
    // The lines cross at (5, 5), 1.41 before the stroke's start: its width
    // lengthens it by width times m (3 mm at 0.1 units per mm is 0.3 units,
    // not 3), within the boxes the two already share.
    ShapeLine diagonal = Line({_FPOINT(0, 0, 0), _FPOINT(10, 10, 0)}, 0.2);
    ShapeLine before = Line({_FPOINT(6, 4, 0), _FPOINT(9, 1, 0)}, 3);
    // The start moves by 0.3 to about (5.79,4.21), which rounds to (6,4); the crossing (5,5) stays
    // outside that box.
    EXPECT_EQ(PolylinesOverlap(diagonal, before, nullptr, 0.1), 0);
    before.Width = 15;
    // Now the start moves by 1.5 to about (4.94,5.06), which rounds to (5,5) and takes the
    // crossing in.
    EXPECT_EQ(PolylinesOverlap(diagonal, before, nullptr, 0.1), 1);

    // Circles: by their widths only; a width of 0 never touches.
    ShapeCircle c = Circle(_FPOINT(5, 1, 0), 3);
    ShapeCircle zero = Circle(_FPOINT(5, 0.1, 0), 0);
    ShapeCircle zero2 = Circle(_FPOINT(5, 0.1, 0), 0);
    ShapeCircle far = Circle(_FPOINT(5, 4, 0), 2);
    // c is 1 away from a and reaches 3 * 0.5 = 1.5.
    EXPECT_EQ(PolylineTouchesCircles(a, c, m), 1);
    EXPECT_EQ(CirclesTouchPolyline(zero, a, m), 0);
    // The distance and the reach are both 0, and the comparison is strict.
    EXPECT_EQ(CirclesOverlap(zero, zero2, m), 0);
    EXPECT_EQ(CirclesOverlap(c, far, m), 0);  // 3 apart, reach (3 + 2) * 0.5
    far.Width = 4;
    // The reach is now (3 + 4) * 0.5 = 3.5, more than the distance 3.
    EXPECT_EQ(CirclesOverlap(c, far, m), 1);

    // Fills: a vertex inside, or edges that meet (a shared corner too).
    ShapePolygon box =
        Fill({_FPOINT(0, 0, 0), _FPOINT(4, 0, 0), _FPOINT(4, 4, 0), _FPOINT(0, 4, 0), _FPOINT(0, 0, 0)});
    ShapePolygon inner =
        Fill({_FPOINT(1, 1, 0), _FPOINT(2, 1, 0), _FPOINT(2, 2, 0), _FPOINT(1, 2, 0), _FPOINT(1, 1, 0)});
    ShapePolygon corner =
        Fill({_FPOINT(4, 4, 0), _FPOINT(8, 4, 0), _FPOINT(8, 8, 0), _FPOINT(4, 8, 0), _FPOINT(4, 4, 0)});
    ShapePolygon apart =
        Fill({_FPOINT(6, 6, 0), _FPOINT(8, 6, 0), _FPOINT(8, 8, 0), _FPOINT(6, 8, 0), _FPOINT(6, 6, 0)});
    ShapePolygon across =
        Fill({_FPOINT(-1, 2, 0), _FPOINT(6, 2, 0), _FPOINT(6, 3, 0), _FPOINT(-1, 3, 0), _FPOINT(-1, 2, 0)});
    EXPECT_EQ(FillsOverlap(inner, box, nullptr), 1);
    EXPECT_EQ(FillsOverlap(box, inner, nullptr), 0);  // only A's vertices are tried
    // (4,4) is a vertex of box and so counts as outside; the 1 comes from the edges that meet
    // there, whose boxes touch and are therefore not skipped.
    EXPECT_EQ(FillsOverlap(corner, box, nullptr), 1);
    EXPECT_EQ(FillsOverlap(apart, box, nullptr), 0);
    // No vertex of across lies in box; its long edges cross the sides at x = 0 and x = 4.
    EXPECT_EQ(FillsOverlap(across, box, nullptr), 1);
    ShapeLine through = Line({_FPOINT(-2, 1, 0), _FPOINT(6, 1, 0)}, 0.2);
    // Both ends are outside box, so again the crossings decide.
    EXPECT_EQ(PolylineOverlapsFill(through, box, nullptr, m), 1);
    EXPECT_EQ(FillOverlapsPolyline(box, tick, nullptr, m), 0);
    ShapeLine in = Line({_FPOINT(1, 1, 0), _FPOINT(1.5, 1, 0)}, 0.1);
    // The stroke lies wholly within box and crosses no edge; its first point being inside gives
    // the 1.
    EXPECT_EQ(FillOverlapsPolyline(box, in, nullptr, m), 1);
    ShapeCircle centreIn = Circle(_FPOINT(2, 2, 0), 0.1);
    EXPECT_EQ(CirclesInFill(centreIn, box), 1);
    // The centre of c, (5,1), is outside inner, and its width is not considered.
    EXPECT_EQ(FillContainsCircles(inner, c), 0);

    EXPECT_TRUE(RectsDisjoint(FRect(0, 0, 1, 1), FRect(2, 0, 3, 1)));
    // Boxes that share the side x = 2 are not disjoint.
    EXPECT_FALSE(RectsDisjoint(FRect(0, 0, 2, 1), FRect(2, 0, 3, 1)));
    const FRect b = CircleCentresBounds(c, m);
    // 5 - 1.5 here and 1 + 1.5 below are exact in binary, so plain equality holds.
    EXPECT_EQ(b.x0, 3.5);
    EXPECT_EQ(b.y1, 2.5);
    // The shapes are freed by hand, so one added to this test must also join its list here.
    for (ShapeLine* l : {&a, &tick, &beside, &on, &cross, &shortOf, &diagonal, &before, &through, &in})
        ShapeLineFree(*l);
    for (ShapeCircle* s : {&c, &zero, &zero2, &far, &centreIn}) ShapeCircleFree(*s);
    for (ShapePolygon* f : {&box, &inner, &corner, &apart, &across}) ShapePolygonFree(*f);
}

}  // namespace
