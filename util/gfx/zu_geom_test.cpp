// Geometry tests. Tables named "Geos" were produced by GEOS through
// python3-shapely 1.8.5 (star polygon, random points and segments, clipped
// areas, convex hull); GEOS' signed area is positive counter-clockwise, the
// opposite of ours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "util/gfx/zu_geom.h"

namespace {

// A query point and the expected PointInPolygon result: 1 inside, 0 on the boundary, -1 outside.
struct PipCase {
    double x, y;
    int want;
};
// rect holds the four FRect arguments in order, smaller x and y first. geosArea is the unsigned
// area left after clipping, and geosParts the number of separate rings.
struct ClipCase {
    double rect[4];
    double geosArea;
    int geosParts;
};
// c holds the ends of two segments as x, y pairs, p1 to p4. x and y are the expected meeting point
// and are not looked at when want is 0.
struct SegCase {
    double c[8];
    int want;
    double x, y;
};

// Seven vertices running clockwise, without a repeated first point. Tests that hand the ring to
// code that does not close it must add that point themselves.
const _FPOINT kStar[] = {{10.0, -0.0},   {2.494, -3.127}, {-2.225, -9.749}, {-3.604, -1.736},
                         {-9.01, 4.339}, {-0.89, 3.9},    {6.235, 7.818}};
const double kStarGeosSignedArea = -132.91265149999998;
// The last fourteen rows alternate the star's vertices with the midpoints of its sides, and all
// expect 0. The final one, (8.1175, 3.909), lies on the closing side, so it holds only if the ring
// gets closed.
const PipCase kStarPip[] = {{-1.05, 1.31, 1},    {9.33, -0.76, -1},
                            {0.17, 1.92, 1},     {-6.94, 0.26, -1},
                            {2.86, 6.45, -1},    {-8.93, -4.33, -1},
                            {-9.01, 6.81, -1},   {4.26, -10.08, -1},
                            {10.61, 10.22, -1},  {3.39, 2.54, 1},
                            {-7.54, -10.67, -1}, {0.62, -9.69, -1},
                            {-6.82, -5.68, -1},  {-10.34, -0.79, -1},
                            {-1.31, 7.53, -1},   {0.42, 3.09, 1},
                            {-0.0, 3.57, 1},     {-0.94, -4.88, 1},
                            {10.95, 10.91, -1},  {7.48, 4.57, 1},
                            {-4.06, -5.95, -1},  {-4.64, -9.46, -1},
                            {5.86, -2.19, -1},   {7.62, -2.5, -1},
                            {10.08, 7.64, -1},   {-10.99, -6.39, -1},
                            {9.03, -0.66, -1},   {10.57, -2.26, -1},
                            {-9.39, 2.85, -1},   {6.13, -5.06, -1},
                            {-9.08, -3.68, -1},  {10.21, 5.68, -1},
                            {-8.4, -5.58, -1},   {-8.78, -9.68, -1},
                            {6.53, -7.09, -1},   {1.3, -1.16, 1},
                            {-6.8, 5.1, -1},     {-8.12, 3.16, -1},
                            {-8.44, -1.74, -1},  {-6.32, -5.06, -1},
                            {10.0, -0.0, 0},     {6.247, -1.5635, 0},
                            {2.494, -3.127, 0},  {0.13450000000000006, -6.438000000000001, 0},
                            {-2.225, -9.749, 0}, {-2.9145000000000003, -5.742500000000001, 0},
                            {-3.604, -1.736, 0}, {-6.307, 1.3015000000000003, 0},
                            {-9.01, 4.339, 0},   {-4.95, 4.1195, 0},
                            {-0.89, 3.9, 0},     {2.6725000000000003, 5.859, 0},
                            {6.235, 7.818, 0},   {8.1175, 3.909, 0}};
// These areas can be checked by hand on the U used below, whose arms span x 0 to 3 and 7 to 10
// above a base 3 high. The first rectangle keeps y from 5 to 10 of both arms, 2 * 3 * 5 = 30 in
// two parts.
const ClipCase kUClip[] = {{{-1.0, 5.0, 11.0, 12.0}, 30.0, 2},    {{1.0, 1.0, 9.0, 9.0}, 40.0, 1},
                           {{-20.0, -20.0, 20.0, 20.0}, 72.0, 1}, {{2.0, 4.0, 8.0, 6.0}, 4.0, 2},
                           {{4.0, -1.0, 6.0, 11.0}, 6.0, 1},      {{20.0, 20.0, 30.0, 30.0}, 0.0, 0}};
const ClipCase kStarClip[] = {
    {{-1.0, 5.0, 11.0, 12.0}, 9.132732654106025, 1}, {{1.0, 1.0, 9.0, 9.0}, 39.07137349331097, 1},
    {{-20.0, -20.0, 20.0, 20.0}, 132.9126515, 1},    {{2.0, 4.0, 8.0, 6.0}, 10.94130828432063, 1},
    {{4.0, -1.0, 6.0, 11.0}, 16.27776, 1},           {{20.0, 20.0, 30.0, 30.0}, 0.0, 0}};
const _FPOINT kHullIn[] = {{97.1, 40.2}, {30.4, 44.2}, {21.1, 19.7}, {85.4, 32.1}, {10.0, 49.5}, {21.3, 12.9},
                           {77.3, 16.4}, {29.6, 3.7},  {9.0, 29.1},  {24.3, 30.1}, {37.2, 22.7}, {95.9, 24.2},
                           {57.5, 43.3}, {18.3, 7.7},  {90.8, 40.9}, {24.9, 9.5},  {73.9, 47.0}, {19.7, 47.5},
                           {88.2, 30.2}, {42.1, 5.2},  {3.9, 48.1},  {23.8, 35.2}, {25.7, 41.2}, {59.6, 14.7},
                           {17.5, 36.0}, {6.9, 11.4},  {55.9, 42.6}, {61.4, 14.0}, {91.7, 10.2}, {1.7, 13.5}};
// The nine hull corners in clockwise order. ConvexHull produces counter-clockwise order from
// another start, so the test compares membership and not positions.
const _FPOINT kHullGeos[] = {{29.6, 3.7},  {6.9, 11.4},  {1.7, 13.5},  {3.9, 48.1}, {10.0, 49.5},
                             {73.9, 47.0}, {97.1, 40.2}, {95.9, 24.2}, {91.7, 10.2}};
const SegCase kSegGeos[] = {
    {{-0.54, -4.4, -3.24, -1.31, 0.72, -3.68, -1.38, 3.91}, 0, 0, 0},
    {{4.8, 1.57, 1.91, 0.84, -3.6, -4.65, -4.82, 4.1}, 0, 0, 0},
    {{2.01, 4.63, -4.79, 1.36, -0.18, 2.3, -1.81, 4.99}, -1, -0.779133904267614, 3.28875472544778},
    {{-4.25, 0.46, 2.37, 4.0, 2.37, 2.04, 2.93, 4.15}, 0, 0, 0},
    {{-1.48, 1.85, 4.01, 3.71, -0.83, 2.91, 3.63, 0.73}, -1, 0.1847348473632784, 2.414008527521985},
    {{1.25, -1.18, 0.83, 1.09, -4.2, 1.39, 4.93, 3.8}, 0, 0, 0},
    {{2.28, -1.12, 2.35, 0.81, -0.59, 3.38, -4.16, 2.5}, 0, 0, 0},
    {{-4.7, 1.01, -0.19, -2.7, 1.98, -0.03, 1.15, 4.2}, 0, 0, 0},
    {{-2.44, -4.89, -1.99, 1.78, -2.97, -3.3, 4.06, 1.6}, -1, -2.30128228425135, -2.833895191014454},
    {{-0.58, 3.92, -1.73, 1.66, -3.01, -0.69, 3.06, 4.14}, 0, 0, 0},
    {{3.8, -1.16, 0.83, -1.84, -3.64, -0.04, 3.37, 3.49}, 0, 0, 0},
    {{2.11, 4.5, -2.23, -3.31, -0.49, -2.25, -2.86, -0.86}, -1, -1.3580494493181159, -1.740890829302877}};

// Copies the points in order and does not close the ring, so each test decides whether the first
// point is repeated.
FPointArray Arr(std::initializer_list<_FPOINT> pts)
{
    FPointArray a;
    for (const auto& p : pts) a.Add(p);
    return a;
}

// Takes the length from the array type, so rows can be added to the tables above without updating
// a count.
template <size_t N>
FPointArray Arr(const _FPOINT (&pts)[N])
{
    FPointArray a;
    for (const auto& p : pts) a.Add(p);
    return a;
}

// Open and counter-clockwise, so its signed area is -1. Tests share it and copy it before changing
// it.
const FPointArray kSquare = Arr({{0, 0}, {1, 0}, {1, 1}, {0, 1}});

TEST(ZuGeomPrimitives, OutCodesAndRectangleRejection)
{
    // The codes add one bit per side passed: 1 for below the x range, 2 above it, 4 below the y
    // range and 8 above it. So (-1, -1) gives 1 + 4 = 5 and (11, 6) gives 2 + 8 = 10. Points on
    // the border, such as (10, 5), give 0.
    const FRect r(0, 0, 10, 5);
    EXPECT_EQ(ZuGeom::OutCode(10, 5, r), 0);
    EXPECT_EQ(ZuGeom::OutCode(-1, -1, r), 5);
    EXPECT_EQ(ZuGeom::OutCode(11, 6, r), 10);
    EXPECT_EQ(ZuGeom::OutCodeLD(0, 6, r), 8);
    EXPECT_EQ(ZuGeom::OutCodeLL(5, -1, RECT{0, 0, 10, 5}), 4);  // top is the smaller y
    // Ends beyond two different sides: no rejection even though it misses.
    EXPECT_EQ(ZuGeom::SegmentOutside(_FPOINT(-1, 4), _FPOINT(2, 7), r), 0);
    // Both ends lie left of x = 0 and share bit 1, which is enough to reject the segment.
    EXPECT_EQ(ZuGeom::SegmentOutside(_FPOINT(-1, 4), _FPOINT(-2, 7), r), 1);
    EXPECT_NE(ZuGeom::RectOutside(FRect(11, 0, 12, 1), r), 0);
    EXPECT_EQ(ZuGeom::RectOutside(FRect(10, 5, 12, 7), r), 0);  // a shared corner touches
    // Growing r by 1 moves its right side from 10 to 11, where the two rectangles touch, and
    // touching is not outside.
    EXPECT_EQ(ZuGeom::RectOutsideExpanded(FRect(11, 0, 12, 1), r, 1), 0);
}

TEST(ZuGeomPrimitives, NearestProjectAndCosine)
{
    _FPOINT n;
    // The target is the rectangle's centre, (3, 3). Its nearest point is 3/10 along the segment,
    // which puts z at 3 too, and the returned vector (0, 3) leads from that point to the centre.
    const _FPOINT d = ZuGeom::NearestOnSegment(_FPOINT(0, 0, 0), _FPOINT(10, 0, 10), FRect(2, 2, 4, 4), &n);
    EXPECT_EQ(n.x, 3);
    EXPECT_EQ(n.z, 3);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 3);
    // Zero-length segment: the point itself with its z.
    ZuGeom::NearestOnSegment(_FPOINT(1, 1, 7), _FPOINT(1, 1, 9), FRect(0, 0, 4, 4), &n);
    EXPECT_EQ(n.z, 7);
    // Clamped at the end.
    ZuGeom::NearestOnSegment(_FPOINT(0, 0), _FPOINT(1, 0), FRect(4, 0, 6, 0), &n);
    EXPECT_EQ(n.x, 1);

    _FPOINT f;
    // The foot of (4, 0) on the line y = x is (2, 2), which is the second point itself, and z
    // comes out as that point's 5.
    ZuGeom::ProjectOnLine(f, _FPOINT(0, 0), _FPOINT(2, 2, 5), _FPOINT(4, 0));
    EXPECT_DOUBLE_EQ(f.x, 2);
    EXPECT_DOUBLE_EQ(f.y, 2);
    EXPECT_EQ(f.z, 5);
    // Two equal points define no direction, and the foot is then that point.
    ZuGeom::ProjectOnLine(f, _FPOINT(1, 1), _FPOINT(1, 1, 3), _FPOINT(4, 0));
    EXPECT_EQ(f.x, 1);
    // The foot of (3, 4) on the x axis is (3, 0). The offset from the foot to the point, (0, 4),
    // is added to (5, 1), giving (5, 5).
    ZuGeom::ShiftByFoot(f, _FPOINT(0, 0), _FPOINT(10, 0), _FPOINT(3, 4), _FPOINT(5, 1));
    EXPECT_DOUBLE_EQ(f.x, 5);
    EXPECT_DOUBLE_EQ(f.y, 5);

    EXPECT_DOUBLE_EQ(ZuGeom::CosAngle(_FPOINT(1, 0), _FPOINT(0, 0), _FPOINT(0, 0), _FPOINT(0, -1)), 0);
    EXPECT_DOUBLE_EQ(ZuGeom::CosAngle(_FPOINT(2, 2), _FPOINT(0, 0), _FPOINT(5, 5), _FPOINT(4, 4)), 1);
    // The first pair has zero length and so no direction; 0 is expected in place of a division by
    // zero.
    EXPECT_EQ(ZuGeom::CosAngle(_FPOINT(1, 1), _FPOINT(1, 1), _FPOINT(0, 0), _FPOINT(0, -1)), 0);
}

TEST(ZuGeomPrimitives, SegmentIntersectionClasses)
{
    // The expected value is -1 for a crossing or a contained overlap, 1 for a touch and 0 for no
    // meeting. The touch rows depend on argument order: a shared end p2 = p3 gives 0, so that
    // consecutive polyline segments do not count, while p2 = p4 gives 1.
    const struct {
        double c[8];
        int want;
        double x, y;
    } cases[] = {
        {{0, 0, 4, 4, 0, 4, 4, 0}, -1, 2, 2},  // interiors cross
        {{0, 0, 4, 0, 2, 0, 2, 3}, 1, 2, 0},   // T: p3 on segment 1
        {{0, 0, 2, 0, 2, 0, 3, 1}, 0, 0, 0},   // consecutive polyline segments
        {{0, 0, 2, 2, 0, 0, 2, 2}, -1, 1, 1},  // identical: midpoint
        {{0, 0, 2, 2, 2, 2, 0, 0}, -1, 1, 1},  // identical, reversed
        {{0, 0, 4, 0, 1, 0, 2, 0}, -1, 1, 0},  // collinear inside
        {{0, 0, 2, 0, 1, 0, 3, 0}, 0, 0, 0},   // collinear sticking out
        {{0, 0, 2, 0, 2, 0, 3, 0}, 0, 0, 0},   // shared end p2 = p3
        {{0, 0, 2, 0, 3, 0, 2, 0}, 1, 2, 0},   // segment 2 begins where 1 ends
        {{0, 0, 2, 0, -1, 0, 0, 0}, 1, 0, 0},  // ends where segment 1 begins
        {{0, 0, 2, 0, 0, 1, 2, 1}, 0, 0, 0},   // parallel apart
        {{0, 0, 1, 1, 1, 1, 1, 1}, 0, 0, 0},   // degenerate segment 2
        {{0, 0, 4, 0, 0, 1, 4, 2}, 0, 0, 0},   // box rejection
    };
    for (const auto& c : cases) {
        // The start value lies away from every expected point, so a call that reports a meeting
        // without storing it fails the comparisons.
        _FPOINT m(-99, -99);
        const int got = ZuGeom::SegmentIntersection(_FPOINT(c.c[0], c.c[1]), _FPOINT(c.c[2], c.c[3]),
                                                    _FPOINT(c.c[4], c.c[5]), _FPOINT(c.c[6], c.c[7]), &m);
        EXPECT_EQ(got, c.want) << c.c[0] << "," << c.c[1] << " " << c.c[4] << "," << c.c[5];
        if (got != 0) {
            EXPECT_DOUBLE_EQ(m.x, c.x);
            EXPECT_DOUBLE_EQ(m.y, c.y);
        }
    }
    for (const auto& c : kSegGeos) {
        _FPOINT m;
        const int got = ZuGeom::SegmentIntersection(_FPOINT(c.c[0], c.c[1]), _FPOINT(c.c[2], c.c[3]),
                                                    _FPOINT(c.c[4], c.c[5]), _FPOINT(c.c[6], c.c[7]), &m);
        EXPECT_EQ(got, c.want) << c.c[0];
        if (c.want) {
            // The reference coordinates are rounded decimals from another computation, so they are
            // compared with a tolerance and not bit for bit.
            EXPECT_NEAR(m.x, c.x, 1e-12);
            EXPECT_NEAR(m.y, c.y, 1e-12);
        }
    }
}

TEST(ZuGeomPrimitives, Bounds)
{
    FRect b;
    // The result is false because the box has no height, yet the box is still filled in, as the
    // next check shows.
    EXPECT_FALSE(ZuGeom::PointsBounds(Arr({{1, 1}, {3, 1}}), b));
    EXPECT_EQ(b, FRect(1, 1, 3, 1));
    EXPECT_TRUE(ZuGeom::PointsBounds(Arr({{1, 5}, {3, 1}, {-2, 2}}), b));
    EXPECT_EQ(b, FRect(-2, 1, 3, 5));
    // No points give false and also reset b, so the box of the previous call does not survive.
    EXPECT_FALSE(ZuGeom::PointsBounds(FPointArray(), b));
    EXPECT_EQ(b, FRect());
}

TEST(ZuGeomPrimitives, Angles)
{
    const double pi = M_PI;
    // f names the function to run, and a and b are its arguments. The one-argument functions
    // ignore b, which is 0 in their rows. The direction functions take x first: Atan2(-1, 0) is
    // pi. A zero vector gets a fixed angle, pi / 2 or 3 * pi / 2 depending on the function, where
    // std::atan2 would give 0.
    const struct {
        const char* f;
        double a, b, want;
    } cases[] = {
        {"Atan2", 0, 0, pi / 2},
        {"Atan2", 0, -1, -pi / 2},
        {"Atan2", -1, 0, pi},
        {"Angle2Pi", 0, 0, 3 * pi / 2},
        {"Angle2Pi", 1, -1, 7 * pi / 4},
        {"Angle2Pi", -1, -1, 5 * pi / 4},
        {"AnglePositive", 0, 0, pi / 2},
        {"AnglePositive", 1, -1, 7 * pi / 4},
        {"HalfPi", -1, 0, 0},
        {"HalfPi", 0, -1, -pi / 2},
        {"HalfPi", -1, 1, -pi / 4},
        {"Pi", -1, -1, -3 * pi / 4},
        {"FMod", -725, 360, -5},
        {"FMod", 725, 360, 5},
        {"FMod", 5, 0, 5},
        {"FMod", -359, 360, -359},
        {"AngleDistance", 350, 10, 20},
        {"AngleDistance", 10, 350, 20},
        {"AngleDistance", 0, 180, 180},
        {"Normalize", 190, 0, -170},
        {"Normalize", -190, 0, 170},
        {"Normalize", 540, 0, 180},
        {"FoldLat", 100, 0, 80},
        {"FoldLat", 200, 0, -20},
        {"FoldLat", -100, 0, -80},
        {"FoldLat", 300, 0, -60},
        {"FoldLat", -300, 0, 60},
        {"FoldLat", 45, 0, 45},
    };
    // The name picks the function through the chain below. Its last branch takes any name not
    // matched before, so a misspelt row would run FoldLatitudeDegrees; a new function needs a
    // branch of its own.
    for (const auto& c : cases) {
        const std::string f = c.f;
        double got = 0;
        if (f == "Atan2")
            got = ZuGeom::Atan2(c.a, c.b);
        else if (f == "Angle2Pi")
            got = ZuGeom::Angle2Pi(c.a, c.b);
        else if (f == "AnglePositive")
            got = ZuGeom::AnglePositive(c.a, c.b);
        else if (f == "HalfPi")
            got = ZuGeom::LineAngleHalfPi(c.a, c.b);
        else if (f == "Pi")
            got = ZuGeom::LineAnglePi(c.a, c.b);
        else if (f == "FMod")
            got = ZuGeom::FMod(c.a, c.b);
        else if (f == "AngleDistance")
            got = ZuGeom::AngleDistance(c.a, c.b);
        else if (f == "Normalize")
            got = ZuGeom::NormalizeDegrees(c.a);
        else
            got = ZuGeom::FoldLatitudeDegrees(c.a);
        EXPECT_NEAR(got, c.want, 1e-15) << c.f << "(" << c.a << ", " << c.b << ")";
    }
}

TEST(ZuGeomPrimitives, SafeMathGivesZeroForFailures)
{
    EXPECT_EQ(ZuGeom::Sqrt(-1), 0);
    EXPECT_EQ(ZuGeom::Acos(2), 0);
    // 10 to the power 400 is beyond the range of double, and the overflow comes back as 0 and not
    // as infinity.
    EXPECT_EQ(ZuGeom::Pow(10, 400), 0);
    // Not the same function as FMod in the table above: for a zero divisor this one gives 0, while
    // FMod(5, 0) gives back the 5.
    EXPECT_EQ(ZuGeom::Fmod(1, 0), 0);
    EXPECT_EQ(ZuGeom::Sqrt(4), 2);
}

TEST(ZuGeomPolygon, PointInPolygonUnitSquare)
{
    const struct {
        double x, y;
        int want;
    } cases[] = {{0.5, 0.5, 1},
                 {2, 0.5, -1},
                 {1, 0.5, 0},
                 {0, 0, 0},
                 {0.5, 1, 0},
                 {0.5, -0.5, -1},
                 // x of a vertical edge, beyond its y range: the upward ray
                 // from just right of the edge decides.
                 {1, 2, -1},
                 {0, -3, -1}};
    // In the row (0, -3) the point is in line with the left side. The upward ray passes through
    // the bottom side at s = 0 and the top side at s = 1. Both are counted, and the even total
    // means outside.
    for (const auto& c : cases) {
        EXPECT_EQ(ZuGeom::PointInPolygon(_FPOINT(c.x, c.y), kSquare), c.want) << c.x << "," << c.y;
        EXPECT_EQ(ZuGeom::PointInPolygonV(_FPOINT(c.x, c.y), FPointVector(kSquare.begin(), kSquare.end())),
                  c.want);
    }
    // The buffer form does not close: without the closing edge (here the
    // top side) the upward count misses it.
    const FPointArray openTop = Arr({{0, 1}, {0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(ZuGeom::PointInPolygonBuf(_FPOINT(0.5, 0.5), openTop.GetData(), 4), -1);
    // The same points give the opposite answer here, because the ring is closed first and the top
    // side is then above the point.
    EXPECT_EQ(ZuGeom::PointInPolygon(_FPOINT(0.5, 0.5), openTop), 1);
    // An empty ring has no edges to count, and zero crossings mean outside.
    EXPECT_EQ(ZuGeom::PointInPolygon(_FPOINT(0, 0), FPointArray()), -1);
}

TEST(ZuGeomPolygon, PointInPolygonAgainstGeos)
{
    const FPointArray star = Arr(kStar);
    for (const auto& c : kStarPip)
        EXPECT_EQ(ZuGeom::PointInPolygon(_FPOINT(c.x, c.y), star), c.want) << c.x << "," << c.y;
}

TEST(ZuGeomPolygon, RayThroughAVertexIsDecidedTheSameInAnyUnits)
{
    // A ray along +x from inside a diamond passes exactly through its right
    // vertex. Scaled by 1e-6 (degree-like units), the answer must not change.
    for (double k : {1.0, 1e-6, 1e6}) {
        // The first point is repeated because RayCrossings does not add a closing edge.
        const FPointArray d = Arr({{0, -k}, {k, 0}, {0, k}, {-k, 0}, {0, -k}});
        EXPECT_EQ(ZuGeom::RayCrossings(_FPOINT(0, 0), 1, 0, d), 1) << k;
        // From outside, the ray passes through the left and the right vertex. Each adds one
        // crossing, so the total is 2 and the parity 0.
        EXPECT_EQ(ZuGeom::RayCrossings(_FPOINT(-2 * k, 0), 1, 0, d), 0) << k;
        EXPECT_EQ(RayCrossingsV(_FPOINT(0, 0), 1, 0, FPointVector(d.begin(), d.end())), 1);
    }
    // A ray grazing a vertex from outside touches, not crosses.
    const FPointArray tri = Arr({{0, 0}, {2, 1}, {4, 0}, {0, 0}});
    // At the apex (2, 1) the rising side has s = 1 with g > 0 and the falling side s = 0 with g <
    // 0. Both are counted, and two crossings give parity 0.
    EXPECT_EQ(ZuGeom::RayCrossings(_FPOINT(-1, 1), 1, 0, tri), 0);
}

TEST(ZuGeomPolygon, SegmentMeetsRing)
{
    // The segment stops on the right side between its vertices. That is reported as a crossing,
    // although nothing passes to the outside.
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(0.5, 0.5), _FPOINT(1, 0.5), kSquare), -1);
    // Here the end of the segment is a corner of the square, which is a touch.
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(1, 1), _FPOINT(2, 2), kSquare), 1);
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(2, 2), _FPOINT(3, 2), kSquare), 0);
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(-1, 0.5), _FPOINT(2, 0.5), kSquare), -1);
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(-1, 0), _FPOINT(2, 0), kSquare), -1);  // edge inside
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(0, 0), _FPOINT(1, 0), kSquare), 1);    // the edge itself
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(1, 1), _FPOINT(1, 1), kSquare), 0);
    // Without ring edges there is nothing to meet.
    EXPECT_EQ(ZuGeom::SegmentMeetsRing(_FPOINT(0, 0), _FPOINT(1, 1), FPointArray()), 0);
}

TEST(ZuGeomPolygon, RelationsWithHoles)
{
    // G: outer 0..10 square, separator point, hole 4..6; part ends 4 and 9.
    FPointArray g = Arr({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {4, 4}, {6, 4}, {6, 6}, {4, 6}});
    ZuArray<int, int> ends;
    ends.Add(4);
    ends.Add(9);
    FPointArray part;
    EXPECT_TRUE(ZuGeom::GetPart(g, ends, 1, part));
    EXPECT_EQ(part.GetSize(), 4);
    EXPECT_EQ(part[0].x, 4);
    // There are two parts, so index 2 is out of range. The four points left by the previous call
    // must be gone as well.
    EXPECT_FALSE(ZuGeom::GetPart(g, ends, 2, part));
    EXPECT_EQ(part.GetSize(), 0);

    const FPointArray aroundHole = Arr({{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}});
    // (Points on the connector from the outer ring to the hole, such as
    // (1, 1), are on G's boundary when G is taken as one ring.)
    const FPointArray awayFromHole = Arr({{6, 1}, {8, 1}, {8, 3}, {6, 3}, {6, 1}});
    // (3, 3) lies on the connector from (0, 0) to (4, 4), so the point test gives 0. With the edge
    // flag off, that alone makes the relation false.
    EXPECT_FALSE(ZuGeom::PolygonRelation(aroundHole, g, ends, 0, 0));
    EXPECT_TRUE(ZuGeom::PolygonRelation(awayFromHole, g, ends, 0, 0));
    // Touching G at a vertex: inside only with the edge flag. Touching an
    // edge between vertices counts as crossing it, flag or not.
    const FPointArray g1 = Arr({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const FPointArray atVertex = Arr({{0, 0}, {2, 1}, {1, 2}, {0, 0}});
    EXPECT_FALSE(ZuGeom::PolygonRelationSimple(atVertex, g1, 0, 0));
    // With the flag set, the vertex at (0, 0) may lie on the boundary, and the two sides that
    // leave it report a touch and not a crossing.
    EXPECT_TRUE(ZuGeom::PolygonRelationSimple(atVertex, g1, 0, 1));
    const FPointArray onEdge = Arr({{0, 1}, {2, 1}, {2, 2}, {0, 2}, {0, 1}});
    // The side from (0, 1) to (2, 1) starts on the left side of g1, a tenth of the way up and not
    // at a vertex. SegmentMeetsRing gives -1, which the flag does not excuse.
    EXPECT_FALSE(ZuGeom::PolygonRelationSimple(onEdge, g1, 0, 1));
    // Meeting: a line crossing from outside, and one far away.
    EXPECT_TRUE(ZuGeom::PolygonRelationSimple(Arr({{-5, 5}, {5, 5}}), kSquare, 1, 0) == false);
    // Both ends are outside the square, so the point tests find nothing and the edge test must
    // detect the meeting.
    EXPECT_TRUE(ZuGeom::PolygonRelationSimple(Arr({{-5, 0.5}, {5, 0.5}}), kSquare, 1, 0));
    // A single point has no edges; the point test alone decides.
    EXPECT_TRUE(ZuGeom::PolygonRelationSimple(Arr({{0.2, 0.2}}), kSquare, 1, 0));
}

TEST(ZuGeomPolygon, AreasCentroidConvexity)
{
    EXPECT_EQ(ZuGeom::PolygonArea(kSquare), -1);
    FPointArray rev = kSquare;
    rev.Reverse();
    EXPECT_EQ(ZuGeom::PolygonArea(rev), 1);
    // GEOS counts counter-clockwise positive: ours is the negation.
    const FPointArray star = Arr(kStar);
    EXPECT_NEAR(ZuGeom::PolygonArea(star), -kStarGeosSignedArea, 1e-9);
    FPointArray closedStar = star;
    closedStar.Add(star[0]);
    // The added closing point contributes a zero term, so the open and closed forms differ by
    // rounding at most.
    EXPECT_NEAR(PolygonSignedArea(closedStar), PolygonSignedArea(star), 1e-12);
    EXPECT_EQ(ZuGeom::PolygonArea(Arr({{0, 0}, {1, 1}})), 0);
    EXPECT_EQ(ZuGeom::TriangleArea(_FPOINT(0, 0), _FPOINT(0, 1), _FPOINT(1, 0)), 0.5);

    _FPOINT c;
    EXPECT_TRUE(ZuGeom::PolygonCentroid(FPointVector(kSquare.begin(), kSquare.end()), &c));
    EXPECT_DOUBLE_EQ(c.x, 0.5);
    EXPECT_DOUBLE_EQ(c.y, 0.5);
    // z carries the signed area with counter-clockwise positive, so it is 1 here while PolygonArea
    // gives -1 for the same ring.
    EXPECT_DOUBLE_EQ(c.z, 1);
    // Points on one line enclose no area, so there is nothing to divide by. The call fails and
    // clears the values left from the square.
    EXPECT_FALSE(ZuGeom::PolygonCentroid({{0, 0}, {1, 1}, {2, 2}}, &c));
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.z, 0);

    // An L shape: the corner at (1, 1) turns the other way from the rest.
    EXPECT_FALSE(ZuGeom::IsConvex(Arr({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})));
    // The repeated first point must not be taken for a corner of its own.
    EXPECT_TRUE(ZuGeom::IsConvex(Arr({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})));
    EXPECT_TRUE(ZuGeom::IsConvex(Arr({{0, 0}, {1, 0}, {0, 1}})));
    EXPECT_TRUE(ZuGeom::IsConvex(Arr({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}})));  // straight turn
    EXPECT_FALSE(ZuGeom::IsConvex(star));
    EXPECT_TRUE(ZuGeom::IsConvex(FPointArray()));
}

TEST(ZuGeomPolygon, ConvexHullAgainstGeos)
{
    const FPointArray in = Arr(kHullIn);
    FPointArray out;
    const int n = ZuGeom::ConvexHull(in, out, 1);
    // A wrong count stops the test here, since the membership checks below would not notice extra
    // points in out.
    ASSERT_EQ(n, int(std::size(kHullGeos)));
    for (const auto& h : kHullGeos)
        EXPECT_TRUE(
            std::any_of(out.begin(), out.end(), [&](const _FPOINT& p) { return FPointEqual2D(p, h); }))
            << h.x << "," << h.y;
    EXPECT_TRUE(ZuGeom::IsConvex(out));
    // Three points or fewer come back as given.
    EXPECT_EQ(ZuGeom::ConvexHull(Arr({{0, 0}, {1, 1}}), out, 1), 2);
}

TEST(ZuGeomPolygon, DropRepeatedPointsAndVectors)
{
    // The first two points differ in z alone and count as equal, and the one with z = 0 stays. The
    // last (0, 0) is not next to its equals, so three points remain.
    FPointArray a = Arr({{0, 0, 0}, {0, 0, 5}, {1, 1, 0}, {1, 1, 0}, {0, 0}});
    EXPECT_EQ(ZuGeom::DropRepeatedPoints(a), 3);
    EXPECT_EQ(a[0].z, 0);
    LPointArray l;
    l.Add(_LPOINT(1, 1, 1));
    l.Add(_LPOINT(1, 1, 2));
    EXPECT_EQ(ZuGeom::DropRepeatedPointsL(l), 1);
    FPointVector v;
    ZuGeom::ArrayToVector(a, v);
    EXPECT_EQ(v.size(), 3u);
}

// The reference areas are unsigned, so the sign that comes from a ring's direction is dropped
// before summing.
double RingArea(const FPointVector& r) { return std::fabs(ZuGeom::PolygonAreaV(r)); }

TEST(ZuGeomClip, AreasAndRingCountsAgainstGeos)
{
    const FPointArray u = Arr({{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 3}, {3, 3}, {3, 10}, {0, 10}, {0, 0}});
    FPointArray star = Arr(kStar);
    // The clipping calls below get a bare pointer and a count, so the star is closed by hand; u
    // already repeats its first point.
    star.Add(star[0]);
    const struct {
        const char* name;
        const FPointArray* ring;
        const ClipCase* cases;
        size_t n;
    } sets[] = {{"U", &u, kUClip, std::size(kUClip)}, {"star", &star, kStarClip, std::size(kStarClip)}};
    for (const auto& s : sets) {
        for (size_t i = 0; i < s.n; ++i) {
            const ClipCase& c = s.cases[i];
            const FRect r(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
            FPointArray out;
            const int n = ZuGeom::ClipPolygon(s.ring->GetData(), s.ring->GetSize(), r, out);
            EXPECT_EQ(n, out.GetSize());
            // ClipPolygon returns a single outline even where the shape falls into two parts, and
            // its area must still equal the sum of the parts.
            EXPECT_NEAR(std::fabs(ZuGeom::PolygonArea(out)), c.geosArea, 1e-9) << s.name << " " << i;
            // Code 0 includes the border, so points placed on the rectangle's sides pass.
            for (const auto& p : out) EXPECT_EQ(ZuGeom::PointOutCode(p, r), 0);
            std::vector<FPointVector> rings;
            EXPECT_EQ(ZuGeom::ClipPolygonToRings(s.ring->GetData(), s.ring->GetSize(), r, rings), c.geosParts)
                << s.name << " " << i;
            double sum = 0;
            for (const auto& ring : rings) {
                // Each ring must come back closed, up to rounding.
                EXPECT_TRUE(PointsNear(ring.front(), ring.back(), 1e-13));
                sum += RingArea(ring);
            }
            EXPECT_NEAR(sum, c.geosArea, 1e-9) << s.name << " " << i;
        }
    }
}

TEST(ZuGeomClip, EdgeCases)
{
    const FRect r(0, 0, 10, 10);
    const FPointArray inside = Arr({{1, 1}, {2, 1}, {2, 2}, {1, 1}});
    FPointArray out;
    // A ring wholly inside is passed through unchanged, with its closing point, which makes 4.
    EXPECT_EQ(ZuGeom::ClipPolygon(inside.GetData(), inside.GetSize(), r, out), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(FPointEqual2D(out[i], inside[i]));
    // One distinct point, or wholly outside: nothing.
    const FPointArray dot = Arr({{1, 1}, {1, 1}, {1, 1}});
    EXPECT_EQ(ZuGeom::ClipPolygon(dot.GetData(), 3, r, out), 0);
    EXPECT_EQ(out.GetSize(), 0);
    // Covering the whole rectangle: its outline, and one ring.
    const FPointArray big = Arr({{-5, -5}, {15, -5}, {15, 15}, {-5, 15}, {-5, -5}});
    // Four corners of the rectangle plus the repeated first one.
    EXPECT_EQ(ZuGeom::ClipPolygon(big.GetData(), 5, r, out), 5);
    EXPECT_EQ(std::fabs(ZuGeom::PolygonArea(out)), 100);
    std::vector<FPointVector> rings;
    EXPECT_EQ(ZuGeom::ClipPolygonToRings(big.GetData(), 5, r, rings), 1);
    EXPECT_EQ(rings[0].size(), 5u);
    // A vertex exactly on a side stays once, with no extra crossing.
    const FPointArray touching = Arr({{0, 5}, {5, 2}, {5, 8}, {0, 5}});
    // (0, 5) lies on the side x = 0 and both its neighbours are inside, so the result has the same
    // four points as the input.
    EXPECT_EQ(ZuGeom::ClipPolygon(touching.GetData(), 4, r, out), 4);
    // Integer clipping rounds crossings half away from zero: x = 2.5 -> 3.
    const _LPOINT li[] = {{0, 0}, {5, 10}, {10, 0}, {0, 0}};
    LPointArray lo;
    // The line y = 5 cuts the sloping sides at x = 2.5 and 7.5. The search below looks for the
    // first of these after rounding, (3, 5).
    EXPECT_GT(ZuGeom::ClipPolygonL(li, 4, FRect(0, 0, 10, 5), lo), 0);
    bool found = false;
    for (const auto& p : lo) found = found || (p.x == 3 && p.y == 5);
    EXPECT_TRUE(found);
    // The result names the side that holds both ends: 1 for x = 0, 2 for y = 10 and 4 for y = 0.
    // The point (0, 10) is a corner on two sides and reports 1.
    EXPECT_EQ(ZuGeom::SegmentOnRectBorder(_FPOINT(0, 10), _FPOINT(0, 10), r, 1e-13), 1);
    EXPECT_EQ(ZuGeom::SegmentOnRectBorder(_FPOINT(3, 10), _FPOINT(5, 10), r, 1e-13), 2);
    EXPECT_EQ(ZuGeom::SegmentOnRectBorder(_FPOINT(3, 0), _FPOINT(5, 0), r, 1e-13), 4);
    // One end is off the border, so no side holds the whole segment.
    EXPECT_EQ(ZuGeom::SegmentOnRectBorder(_FPOINT(3, 1), _FPOINT(5, 0), r, 1e-13), 0);
}

}  // namespace
