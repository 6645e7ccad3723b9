/*
 * Checks the spline smoothers on small hand-made lines whose sample counts can be worked out in
 * advance, then compares chosen samples with the input points. Several cases share kWave, an open
 * line of six points and so five segments, while a closed square covers the ring case. The output
 * layouts differ: SmoothLine writes an inner knot twice, BezierSmooth once, and the index
 * arithmetic in the tests depends on that. The control point and weight tests check the equations
 * behind the curves directly.
 */
#include "engine/geo/spline_smooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

ZuArray<_FPOINT> Array(std::initializer_list<_FPOINT> pts)
{
    ZuArray<_FPOINT> a;
    for (const _FPOINT& p : pts) a.Add(p);
    return a;
}

// No two neighbours are equal and the ends differ, so all six points survive as knots and the line
// stays open.
const std::vector<_FPOINT> kWave = {{0, 0}, {10, 8}, {20, -3}, {35, 5}, {40, 0}, {52, 9}};

TEST(SmoothLine, FewerThanFourKnotsCopyTheInput)
{
    // Four points, but the repeated one is dropped as a knot, which leaves three, one short of the
    // minimum.
    const _FPOINT three[] = {{0, 0, 1}, {5, 5, 2}, {5, 5, 2}, {10, 0, 3}};
    // The stale point shows that the output is replaced, not appended to.
    ZuArray<_FPOINT> out = Array({{99, 99}});
    EXPECT_EQ(SmoothLine(three, 4, out, 0, 20), 0);
    ASSERT_EQ(out.GetSize(), 4);  // the input as given, repeat included
    EXPECT_EQ(out[2].x, 5);
    EXPECT_EQ(out[3].z, 3);
    EXPECT_EQ(SmoothLine(three, 0, out, 0, 20), 0);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(SmoothLine, SamplesEverySegmentThroughItsKnots)
{
    for (int32_t steps : {20, 0, -3}) {
        ZuArray<_FPOINT> out;
        ASSERT_EQ(SmoothLine(kWave.data(), 6, out, 0, steps), 1);
        const int32_t s = steps > 0 ? steps : 4;
        // Each segment writes its start knot plus s samples, so the fallback of 4 steps gives 5 *
        // 5 = 25 points.
        ASSERT_EQ(out.GetSize(), 5 * (s + 1)) << steps;
        for (int32_t seg = 0; seg < 5; ++seg) {
            // Start knot exact, segment end within rounding.
            const _FPOINT& a = out[seg * (s + 1)];
            const _FPOINT& b = out[seg * (s + 1) + s];
            EXPECT_EQ(a.x, kWave[static_cast<size_t>(seg)].x);
            EXPECT_EQ(a.y, kWave[static_cast<size_t>(seg)].y);
            EXPECT_NEAR(b.x, kWave[static_cast<size_t>(seg + 1)].x, 1e-9);
            EXPECT_NEAR(b.y, kWave[static_cast<size_t>(seg + 1)].y, 1e-9);
        }
    }
}

TEST(SmoothLine, CollinearKnotsStayOnTheirLineAndTheCurveIsSmooth)
{
    // Unevenly spaced knots on y = 2x: every tangent is parallel to the
    // line whatever the Jacobi sweeps left, so every sample lies on it.
    const _FPOINT line[] = {{0, 0}, {1, 2}, {4, 8}, {4.5, 9}, {10, 20}};
    ZuArray<_FPOINT> out;
    ASSERT_EQ(SmoothLine(line, 5, out, 0, 16), 1);
    for (const _FPOINT& p : out) EXPECT_NEAR(p.y, 2 * p.x, 1e-9);

    // At an inner knot of the wave the two sampled directions agree (C1).
    ZuArray<_FPOINT> w;
    ASSERT_EQ(SmoothLine(kWave.data(), 6, w, 0, 200), 1);
    for (int32_t seg = 1; seg < 5; ++seg) {
        const int32_t k = seg * 201;  // start knot of the segment
        // w[k - 1] is the previous segment's end sample, the same place as w[k] within rounding,
        // so a direction needs the sample before it.
        const _FPOINT& before = w[k - 2];
        const _FPOINT& at = w[k];
        const _FPOINT& after = w[k + 1];
        const double a1 = std::atan2(at.y - before.y, at.x - before.x);
        const double a2 = std::atan2(after.y - at.y, after.x - at.x);
        EXPECT_NEAR(a1, a2, 0.05) << "knot " << seg;
    }
}

TEST(SmoothLine, ClosedRing)
{
    const _FPOINT ring[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    ZuArray<_FPOINT> out;
    ASSERT_EQ(SmoothLine(ring, 5, out, 0, 20), 1);
    // Extended by one knot at each end, minus its first and last segment.
    EXPECT_EQ(out.GetSize(), 4 * 21);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, 0);

    ZuArray<_FPOINT> tol;
    ASSERT_EQ(SmoothLine(ring, 5, tol, 0.2, 20), 1);
    ASSERT_GT(tol.GetSize(), 4);
    EXPECT_LT(tol.GetSize(), out.GetSize());
    EXPECT_EQ(tol[tol.GetSize() - 1].x, tol[0].x);
    EXPECT_EQ(tol[tol.GetSize() - 1].y, tol[0].y);
}

TEST(SmoothPolyline, StepsAndSimplification)
{
    ZuArray<_FPOINT> in;
    for (const _FPOINT& p : kWave) in.Add(p);
    ZuArray<_FPOINT> out;
    ASSERT_EQ(SmoothPolyline(in, out, 0, 2, 0), 1);
    EXPECT_EQ(out.GetSize(), 5 * 21);  // steps of 3 or fewer mean 20
    // 32 steps are kept as given and would yield 5 * 33 = 165 points; flag bit 0 with a positive
    // tolerance thins them.
    ASSERT_EQ(SmoothPolyline(in, out, 0.5, 32, 1), 1);
    EXPECT_LT(out.GetSize(), 5 * 33);
    EXPECT_GE(out.GetSize(), 6);

    const ZuArray<_FPOINT> two = Array({{0, 0}, {5, 5}});
    ASSERT_EQ(SmoothPolyline(two, out, 0, 32, 3), 1);
    EXPECT_EQ(out.GetSize(), 2);  // the input itself
    // In place.
    ASSERT_EQ(SmoothPolyline(in, in, 0, 4, 0), 1);
    EXPECT_EQ(in.GetSize(), 25);
}

TEST(BezierSmooth, OpenAndClosed)
{
    std::vector<_FPOINT> out;
    EXPECT_EQ(BezierSmooth({{0, 0}, {1, 1}, {2, 0}}, 20, out), 0);
    EXPECT_EQ(BezierSmooth(kWave, 0, out), 0);
    EXPECT_TRUE(out.empty());

    ASSERT_EQ(BezierSmooth(kWave, 10, out), 1);
    // Joints are shared here: ten points a segment plus the final one, so input point k sits at
    // index 10 * k.
    ASSERT_EQ(out.size(), 5u * 10 + 1);
    for (size_t k = 0; k < kWave.size(); ++k) {
        EXPECT_EQ(out[k * 10].x, kWave[k].x);
        EXPECT_EQ(out[k * 10].y, kWave[k].y);
    }

    const std::vector<_FPOINT> ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<_FPOINT> closed;
    ASSERT_EQ(BezierSmooth(ring, 8, closed), 1);
    ASSERT_EQ(closed.size(), 4u * 8 + 1);
    EXPECT_EQ(closed.front().x, 0);
    EXPECT_EQ(closed.front().y, 0);
    EXPECT_EQ(closed.back().x, 0);
    EXPECT_EQ(closed.back().y, 0);
}

TEST(BezierSmooth, ControlPointsJoinSegmentsSmoothly)
{
    std::vector<_FPOINT> a, b;
    ASSERT_TRUE(BezierControlPoints(kWave, a, b));
    // b[k - 1] and a[k] lie on either side of point k. Equal first derivatives put the point
    // midway between them, so the two add up to twice the point.
    for (size_t k = 1; k < kWave.size(); ++k) {
        // First and second derivatives agree at each inner point.
        EXPECT_NEAR(b[k - 1].x + a[k].x, 2 * kWave[k].x, 1e-9);
        EXPECT_NEAR(b[k - 1].y + a[k].y, 2 * kWave[k].y, 1e-9);
        // With P as point k, the second derivatives a[k - 1] - 2 b[k - 1] + P and P - 2 a[k] +
        // b[k] must be equal, and P cancels.
        EXPECT_NEAR(a[k - 1].x - 2 * b[k - 1].x + 2 * a[k].x - b[k].x, 0, 1e-9);
    }
    // Natural start: no curvature at the first point.
    EXPECT_NEAR(kWave[0].y - 2 * a[0].y + b[0].y, 0, 1e-9);
    EXPECT_NEAR(a[5].x - 2 * b[5].x, -kWave[5].x, 1e-9);

    // A long coastline-sized line: the system is banded, so this is cheap.
    std::vector<_FPOINT> longLine;
    for (int i = 0; i < 50000; ++i) longLine.push_back(_FPOINT(i, std::sin(i * 0.01) * 100, 0));
    ASSERT_TRUE(BezierControlPoints(longLine, a, b));
    for (size_t k : {1ul, 25000ul, 49999ul}) EXPECT_NEAR(b[k - 1].y + a[k].y, 2 * longLine[k].y, 1e-6);
}

TEST(BSpline, WeightsAndResampling)
{
    for (double x : {-0.7, 0.0, 0.25, 0.5, 0.999}) {
        double sum = 0;
        // The weight is zero from |x| = 2 on, so offsets -3 to 3 cover each non-zero term for
        // these x.
        for (int i = -3; i <= 3; ++i) sum += BSplineWeight(x - i);
        EXPECT_NEAR(sum, 1, 1e-15) << x;
    }
    EXPECT_DOUBLE_EQ(BSplineWeight(0), 4.0 / 6);
    EXPECT_DOUBLE_EQ(BSplineWeight(1), 1.0 / 6);
    EXPECT_EQ(BSplineWeight(2), 0);

    ZuArray<_FPOINT> in;
    for (const _FPOINT& p : kWave) in.Add(_FPOINT(p.x, p.y, 7));
    // With the end points repeated, the points weighted at t = -1 are all the first one and at t =
    // 6 all the last, so the curve reaches both ends.
    const _FPOINT first = BSplinePoint(-1, in);
    const _FPOINT last = BSplinePoint(6, in);
    EXPECT_DOUBLE_EQ(first.x, 0);
    EXPECT_DOUBLE_EQ(last.x, 52);
    EXPECT_DOUBLE_EQ(last.z, 7);

    ZuArray<_FPOINT> out;
    ASSERT_EQ(BSplineResample(in, out, 0.5), 1);
    // From -1 to 6 in steps of 0.5 makes 14 steps, hence 15 samples.
    EXPECT_EQ(out.GetSize(), 2 * 6 + 3);
    EXPECT_EQ(BSplineResample(in, out, 0), 0);
    EXPECT_EQ(BSplineResample(in, out, -1), 0);
    EXPECT_EQ(BSplineResample(in, out, std::nan("")), 0);
}

}  // namespace
