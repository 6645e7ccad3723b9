// Offsets are compared loosely with GEOS' parallel_offset (python3-shapely
// 1.8.5, mitre joins, mitre limit 2): the join and loop-cut rules differ, so
// the check is a discrete Hausdorff distance well below the offset.

#include "util/gfx/zu_offset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "util/gfx/zu_geom.h"

namespace {

const _FPOINT kZigzag[] = {{0.0, 0.0},   {40.0, 0.0},    {60.0, 30.0}, {80.0, 0.0},
                           {120.0, 0.0}, {140.0, -25.0}, {170.0, 0.0}};
// The first segment runs along +x, whose (uy, -ux) side is -y, so an offset of +8 belongs to this
// reference at y = -8 and -8 to the left one at y = 8.
const _FPOINT kZigzag_right[] = {{0.0, -8.0},
                                 {44.28147006790397, -8.0},
                                 {60.0, 15.577794898144042},
                                 {75.71852993209603, -8.0},
                                 {116.15500122010745, -8.0},
                                 {138.85156052464473, -36.37069913067161},
                                 {175.12147519731585, -6.145770236779007}};
const _FPOINT kZigzag_left[] = {{0.0, 8.0},
                                {35.718529932096025, 8.0},
                                {60.0, 44.42220510185596},
                                {84.28147006790397, 8.0},
                                {123.84499877989255, 8.0},
                                {141.14843947535527, -13.62930086932839},
                                {164.87852480268415, 6.145770236779007}};
// Eleven points on a quarter circle of radius 100, counter-clockwise from (100, 0). Its right side
// is the outside, so the two references lie near radius 108 and 92.
const _FPOINT kArc[] = {{100.0, 0.0},
                        {98.7688361350774, 15.643433399424453},
                        {95.10565982955544, 30.90167420035501},
                        {89.10067048939807, 45.3990145084638},
                        {80.90173063230228, 58.778482293254264},
                        {70.71072502792262, 70.71063120935575},
                        {58.778589633205854, 80.90165264524072},
                        {45.399132726738756, 89.10061025413889},
                        {30.9018003860319, 95.10561882928809},
                        {15.643564445398422, 98.76881537936286},
                        {0.00013267948966775328, 99.99999999991198}};
const _FPOINT kArc_right[] = {
    {107.97533871150466, 0.6276722367408303}, {106.69477601212166, 16.898777872906052},
    {102.73763942223557, 33.38145245224269},  {96.25076544786741, 49.042166271222605},
    {87.39388218568814, 63.495301230789465},  {76.38507512826241, 76.38497378100183},
    {63.49541718449049, 87.39379794036955},   {49.04229397620387, 96.25070037888676},
    {33.381588763988944, 102.7375951318044},  {16.898919434975557, 106.69475359081551},
    {0.6278154978686425, 107.9753378786173}};
const _FPOINT kArc_left[] = {
    {92.02466128849534, -0.6276722367408303}, {90.84289625803312, 14.388088925942851},
    {87.4736802368753, 28.42189594846733},    {81.95057553092873, 41.755862745704995},
    {74.40957907891641, 54.06166335571906},   {65.03637492758283, 65.03628863770967},
    {54.061762081921216, 74.40950735011188},  {41.75597147727364, 81.95052012939101},
    {28.422012008074848, 87.47364252677178},  {14.388209455821285, 90.84287716791022},
    {-0.627550138889307, 92.02466212120666}};

double PointToPolyline(const _FPOINT& p, const _FPOINT* l, int n)
{
    double best = 1e300;
    for (int i = 0; i + 1 < n; ++i) {
        _FPOINT near;
        // NearestOnSegment takes a rectangle, here shrunk to the point p.
        const FRect at(p.x, p.y, p.x, p.y);
        ZuGeom::NearestOnSegment(l[i], l[i + 1], at, &near);
        best = std::min(best, std::hypot(near.x - p.x, near.y - p.y));
    }
    return best;
}

// Takes the larger of the two one-way distances: measured from a alone, a result that covers just
// part of b would pass. Distances start from vertices, not from points between them.
double Hausdorff(const _FPOINT* a, int na, const _FPOINT* b, int nb)
{
    double h = 0;
    for (int i = 0; i < na; ++i) h = std::max(h, PointToPolyline(a[i], b, nb));
    for (int i = 0; i < nb; ++i) h = std::max(h, PointToPolyline(b[i], a, na));
    return h;
}

template <size_t N, size_t M>
double HausdorffTo(const ZuArray<_FPOINT>& got, const _FPOINT (&want)[M], const _FPOINT (&)[N])
{
    return Hausdorff(got.GetData(), got.GetSize(), want, int(M));
}

TEST(ZuOffset, CloseToGeosParallelOffset)
{
    const struct {
        const char* name;
        double d;
        double tolerance;
    } runs[] = {{"zigzag right", 8, 3}, {"zigzag left", -8, 3}, {"arc right", 8, 1}, {"arc left", -8, 1}};
    for (const auto& r : runs) {
        ZuArray<_FPOINT> out;
        // The first letter of the name selects the line and the sign of d the reference, so a new
        // row has to keep to both.
        const bool zig = r.name[0] == 'z';
        const int n = zig ? OffsetPolyline(kZigzag, int(std::size(kZigzag)), r.d, r.d, out, 0)
                          : OffsetPolyline(kArc, int(std::size(kArc)), r.d, r.d, out, 0);
        ASSERT_GT(n, 1) << r.name;
        double h = 0;
        if (zig)
            h = r.d > 0 ? HausdorffTo(out, kZigzag_right, kZigzag) : HausdorffTo(out, kZigzag_left, kZigzag);
        else
            h = r.d > 0 ? HausdorffTo(out, kArc_right, kArc) : HausdorffTo(out, kArc_left, kArc);
        EXPECT_LT(h, r.tolerance) << r.name;
    }
}

TEST(ZuOffset, StraightLineAndRightAngle)
{
    // Two points: shifted by d along (uy, -ux), in one or more steps.
    const _FPOINT line[] = {{0, 0, 1}, {10, 0, 2}};
    ZuArray<_FPOINT> out;
    // The step count is RoundToInt(2 * 4.243 / 10) + 1 = 2, so the line moves down by 1.5 twice.
    ASSERT_EQ(OffsetPolyline(line, 2, 3, 3, out, 0), 2);
    EXPECT_NEAR(out[0].x, 0, 1e-12);
    EXPECT_NEAR(out[0].y, -3, 1e-12);
    EXPECT_NEAR(out[1].x, 10, 1e-12);
    EXPECT_NEAR(out[1].y, -3, 1e-12);
    EXPECT_EQ(out[0].z, 1);  // z from the input points by index
    EXPECT_EQ(out[1].z, 2);
    // Flag 0x04 lengthens both ends by the offset.
    ASSERT_EQ(OffsetPolyline(line, 2, 3, 3, out, kOffsetExtendEnds), 2);
    // Each of the two steps adds 1.5 at both ends, 3 in total.
    EXPECT_NEAR(out[0].x, -3, 1e-12);
    EXPECT_NEAR(out[1].x, 13, 1e-12);
    // Outer side of a right angle: the corner at the crossing.
    const _FPOINT l[] = {{0, 0}, {100, 0}, {100, 100}};
    // 2 * 14.14 / 100 rounds to 0, plus 1 makes one step. The shifted segments lie on y = -10 and
    // x = 110 and cross 10 beyond their ends, within the limit of 20.
    ASSERT_EQ(OffsetPolyline(l, 3, 10, 10, out, 0), 3);
    const double want[3][2] = {{0, -10}, {110, -10}, {110, 100}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].x, want[i][0], 1e-9) << i;
        EXPECT_NEAR(out[i].y, want[i][1], 1e-9) << i;
    }
    // Zero offsets fail, whatever the other value.
    EXPECT_EQ(OffsetPolyline(l, 3, 0, 10, out, 0), 0);
    EXPECT_EQ(OffsetPolyline(l, 3, 10, 0, out, 0), 0);
    // Coincident points: no step, the input comes back.
    const _FPOINT same[] = {{5, 5}, {5, 5}};
    // The mean length is 0, so no step runs and the two points are copied to out.
    EXPECT_EQ(OffsetPolyline(same, 2, 1, 1, out, 0), 2);
    EXPECT_EQ(out[1].x, 5);
}

TEST(ZuOffset, SharpSpikeIsCutAtTheLimit)
{
    // A spike turning back by almost 180 degrees: the outer corner is cut
    // with a point at |a + b| from the first segment's end towards the
    // crossing, never at the far-away crossing itself.
    const _FPOINT spike[] = {{0, 0}, {100, 0}, {0, 5}};
    ZuArray<_FPOINT> step, out;
    ZuArray<_FPOINT> work;
    for (const auto& p : spike) work.Add(p);
    // The shifted lines cross near x = 180, about 80 beyond the shifted end (100, -2). The limit
    // is |2 + 2| = 4, hence the point (104, -2). Loop cutting is off so that it cannot alter the
    // corners.
    ASSERT_GT(OffsetPolylineStep(work, 2, 2, out, kOffsetNoLoopCut), 2);
    EXPECT_NEAR(out[1].x, 104, 1e-9);
    EXPECT_NEAR(out[1].y, -2, 1e-9);
    for (const auto& p : out) EXPECT_LT(p.x, 105);
}

TEST(ZuOffset, InnerLoopsAreCutUnlessAsked)
{
    // A simple polyline whose tight inner bends leave a loop after the
    // corner repair.
    const _FPOINT u[] = {{20, 2}, {0, 1}, {2, 18}, {4, 4}, {7, 8}};
    ZuArray<_FPOINT> cut, kept;
    ASSERT_GT(OffsetPolyline(u, 5, 3, 3, cut, 0), 1);
    // Input and offset are the same as above and only the flag differs, so the crossings found
    // here are ones that CutLoops removes.
    ASSERT_GT(OffsetPolyline(u, 5, 3, 3, kept, kOffsetNoLoopCut), 1);
    auto selfCrossings = [](const ZuArray<_FPOINT>& p) {
        int n = 0;
        // j starts at i + 2 because neighbouring segments always meet at their common point.
        for (int i = 0; i + 1 < p.GetSize(); ++i)
            for (int j = i + 2; j + 1 < p.GetSize(); ++j)
                n += ZuGeom::SegmentIntersection(p[i], p[i + 1], p[j], p[j + 1]) == -1;
        return n;
    };
    EXPECT_EQ(selfCrossings(cut), 0);
    EXPECT_GT(selfCrossings(kept), 0);
}

TEST(ZuOffset, ClosedSquareComesBackClosed)
{
    // Clockwise in y-up: the (uy, -ux) side is the inside, so outward is -d.
    const _FPOINT sq[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    ZuArray<_FPOINT> out;
    // The mean side is 100, so one step does the whole shift. The ring starts and ends at the
    // closing corner (-10, -10), and its side of 100 + 2 * 10 = 120 gives the area 14400.
    const int n = OffsetPolyline(sq, 5, -10, -10, out, 0);
    ASSERT_GT(n, 3);
    EXPECT_TRUE(FPointEqual2D(out[0], out[n - 1]));
    // GEOS: the square buffered by 10 with mitre joins has area 14400.
    EXPECT_NEAR(std::fabs(ZuGeom::PolygonArea(out)), 14400, 1e-6);
}

TEST(ZuOffset, ThinningKeepsTheLastPoint)
{
    const _FPOINT dense[] = {{0, 0}, {30, 0}, {30.5, 0}, {31, 0}, {60, 0}, {60.2, 0}};
    ZuArray<_FPOINT> work, out;
    for (const auto& p : dense) work.Add(p);
    // The step is called directly because it thins work in place, which OffsetPolyline would hide.
    // The threshold is sqrt(8) / 2 = 1.41: from the end, 60 gives way to 60.2, then 31 and 30.5
    // go, leaving 0, 30 and 60.2.
    ASSERT_GT(OffsetPolylineStep(work, 2, 2, out, 0), 1);
    EXPECT_EQ(work[work.GetUpperBound()].x, 60.2);
    EXPECT_LT(work.GetSize(), 6);
    EXPECT_NEAR(out[out.GetUpperBound()].x, 60.2, 1e-9);
}

TEST(ZuOffset, IntegerFormsRoundHalfAwayFromZero)
{
    const POINT pts[] = {{0, 0}, {10, 0}};
    PointArray out;
    // A leftover point shows that the call replaces the contents of out instead of appending.
    out.Add(POINT{99, 99});
    ASSERT_EQ(OffsetPolylineInt(pts, 2, 2.5, 2.5, out, 0), 2);
    // Two steps of 1.25 add up to exactly -2.5, and rounding comes only after them, giving -3.
    EXPECT_EQ(out[0].y, -3);
    EXPECT_EQ(out[1].x, 10);
    const _LPOINT lp[] = {{0, 0, 4}, {0, 10, 6}};
    ZuArray<_LPOINT> lo;
    // The direction (0, 1) shifts x by +1.5, which rounds to 2; z is carried over by point index.
    ASSERT_EQ(OffsetPolylineLPoint(lp, 2, 1.5, 1.5, lo, 0), 2);
    EXPECT_EQ(lo[0].x, 2);
    EXPECT_EQ(lo[1].z, 6);
    EXPECT_EQ(OffsetPolylineInt(pts, 2, 0, 1, out, 0), 0);
    // out held two points from the call above, so the failing call has to empty it.
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(ZuOffset, LineCrossingAndUnitVector)
{
    _FPOINT x;
    double s, t;
    // The crossing (1, 0) lies outside the second segment, yet the call succeeds: it crosses
    // lines, not segments. A caller that needs a true intersection has to test s and t, as
    // CutLoops does.
    ASSERT_TRUE(LineCrossing(_FPOINT(0, 0), _FPOINT(2, 0), _FPOINT(1, 1), _FPOINT(1, 3), x, &s, &t));
    EXPECT_EQ(x.x, 1);
    EXPECT_EQ(x.y, 0);
    EXPECT_EQ(s, 0.5);
    EXPECT_EQ(t, 1.5);  // beyond p3, measured from p4
    // Refused for the shared end (2, 0); the pair after it is parallel, with a denominator of 0.
    EXPECT_FALSE(LineCrossing(_FPOINT(0, 0), _FPOINT(2, 0), _FPOINT(2, 0), _FPOINT(3, 1), x));
    EXPECT_FALSE(LineCrossing(_FPOINT(0, 0), _FPOINT(2, 0), _FPOINT(0, 1), _FPOINT(2, 1), x));
    const _FPOINT u = UnitVector(_FPOINT(1, 1), _FPOINT(4, 5));
    // The difference (3, 4) has length 5.
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_DOUBLE_EQ(u.y, 0.8);
    EXPECT_EQ(UnitVector(_FPOINT(1, 1), _FPOINT(1, 1)).x, 0);
}

}  // namespace
