#include "engine/base/qem_quad_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/base/qem_routines.h"

namespace {

constexpr double kPi = std::numbers::pi;

_FPOINT Bilinear(const _FPOINT q[4], double u, double v)
{
    return _FPOINT(v * ((1 - u) * q[1].x + u * q[2].x) + (1 - v) * ((1 - u) * q[0].x + u * q[3].x),
                   v * ((1 - u) * q[1].y + u * q[2].y) + (1 - v) * ((1 - u) * q[0].y + u * q[3].y));
}

// A general quadrilateral, a parallelogram and a near-trapezoid: the inverse
// gives back the parameters of points made by the forward form, corner i
// lands on target corner i, and the parallelogram's linear equations count
// no failure.
TEST(QuadBilinearMapTest, InverseAndMapAgainstTheForwardForm)
{
    const _FPOINT quads[][4] = {
        {{10, 20}, {12, 95}, {103, 110}, {95, 15}},
        {{0, 0}, {5, 40}, {65, 40}, {60, 0}},  // parallelogram
        {{-3, -2}, {-1, 7}, {4, 7.5}, {8, -2.5}},
    };
    const _FPOINT target[4] = {{139.1, 35.2}, {139.12, 35.31}, {139.25, 35.33}, {139.27, 35.19}};
    const double cornerUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const auto& quad : quads) {
        QuadBilinearMap map;
        map.SetCorners(quad);
        for (int i = 0; i < 4; ++i) {
            double u = -1, v = -1;
            ASSERT_TRUE(map.Inverse(quad[i].x, quad[i].y, u, v));
            EXPECT_NEAR(u, cornerUV[i][0], 1e-12);
            EXPECT_NEAR(v, cornerUV[i][1], 1e-12);
            _FPOINT out;
            ASSERT_TRUE(map.MapPoint(_FPOINT(quad[i].x, quad[i].y, 5), target, out));
            EXPECT_NEAR(out.x, target[i].x, 1e-12);
            EXPECT_NEAR(out.y, target[i].y, 1e-12);
            EXPECT_EQ(out.z, 5);
        }
        for (int k = 0; k < 200; ++k) {
            const double u = unit(rng), v = unit(rng);
            const _FPOINT p = Bilinear(quad, u, v);
            double gu = -1, gv = -1;
            ASSERT_TRUE(map.Inverse(p.x, p.y, gu, gv));
            EXPECT_NEAR(gu, u, 1e-9);
            EXPECT_NEAR(gv, v, 1e-9);
            _FPOINT out;
            ASSERT_TRUE(map.MapPoint(p, target, out));
            const _FPOINT want = Bilinear(target, u, v);
            EXPECT_NEAR(out.x, want.x, 1e-9);
            EXPECT_NEAR(out.y, want.y, 1e-9);
        }
        EXPECT_EQ(map.failures, 0);
    }
    QuadBilinearMap para;
    para.SetCorners(quads[1]);
    EXPECT_EQ(para.au, 0);
    EXPECT_EQ(para.av, 0);
    EXPECT_EQ(para.c6, para.c4);
    EXPECT_EQ(para.c8, para.c2);
}

// Outside the real image of a warped quadrilateral neither parameter has a
// real root (the two equations share their discriminant): both are 1000,
// the inverse counts two failures and MapPoint one more, and both say so.
TEST(QuadBilinearMapTest, NoRealRootCountsFailures)
{
    const _FPOINT quad[4] = {{0, 0}, {0, 1}, {10, 2}, {1, 0}};
    const _FPOINT target[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    QuadBilinearMap map;
    map.SetCorners(quad);
    const double x = -20, y = -2.5;  // u: b = -1.5, c = 20, a = 1
    double u = 0, v = 0;
    EXPECT_FALSE(map.Inverse(x, y, u, v));
    EXPECT_EQ(u, QuadBilinearMap::kNoSolution);
    EXPECT_EQ(v, QuadBilinearMap::kNoSolution);
    EXPECT_EQ(map.failures, 2);
    _FPOINT out;
    EXPECT_FALSE(map.MapPoint(_FPOINT(x, y), target, out));
    EXPECT_EQ(map.failures, 5);
    const _FPOINT want = Bilinear(target, 1000, 1000);
    EXPECT_DOUBLE_EQ(out.x, want.x);
    EXPECT_DOUBLE_EQ(out.y, want.y);
    // Inside, nothing more is counted; new corners clear the count.
    EXPECT_TRUE(map.MapPoint(_FPOINT(0.5, 0.5), target, out));
    EXPECT_EQ(map.failures, 5);
    map.SetCorners(quad);
    EXPECT_EQ(map.failures, 0);
}

TEST(QuadBilinearMapTest, SolveQuadratic)
{
    struct {
        double a, b, c;
        bool ok;
        double t;
    } cases[] = {
        {1, -1.5, 0.5, true, 0.5},                               // roots 0.5 and 1: the one inside (0, 1)
        {1, -0.5, 0, true, 0.5},                                 // roots 0 and 0.5
        {1, -3, 2, true, 1},                                     // roots 1 and 2: the nearer
        {1, -5, 6, true, 2},       {1, -0.9, -0.22, true, 1.1},  // roots 1.1 and -0.2: 1.1 is nearer
        {1, 3, 2, true, -1},       {0, 2, -1, true, 0.5},        // linear
        {1, 0, 0, true, 0},                                      // double root 0
        {1, 0, 1, false, 0},                                     // no real root
    };
    for (const auto& k : cases) {
        double t = 99;
        EXPECT_EQ(SolveQuadratic(k.a, k.b, k.c, t), k.ok) << k.a << " " << k.b << " " << k.c;
        if (k.ok) {
            EXPECT_NEAR(t, k.t, 1e-12) << k.a << " " << k.b << " " << k.c;
        }
    }
}

TEST(QuadBilinearMapTest, RotateAndInscribedRectangles)
{
    _FPOINT pts[2] = {{1, 0, 7}, {2, 3, 0}};
    RotatePoints(pts, 2, kPi / 2);
    EXPECT_NEAR(pts[0].x, 0, 1e-15);
    EXPECT_NEAR(pts[0].y, 1, 1e-15);
    EXPECT_EQ(pts[0].z, 7);
    EXPECT_NEAR(pts[1].x, -3, 1e-15);
    EXPECT_NEAR(pts[1].y, 2, 1e-15);

    // An exact rectangle: its own corners lie on the ring, which counts as
    // outside, so the box comes back scaled to 0.9 about its centre.
    const _FPOINT rect[4] = {{0, 0}, {0, 2}, {4, 2}, {4, 0}};
    _FPOINT out[4];
    ASSERT_EQ(LargestInscribedRect(rect, 4, -4, 0, out), 1);
    const _FPOINT want[4] = {{0.2, 0.1}, {0.2, 1.9}, {3.8, 1.9}, {3.8, 0.1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i].x, want[i].x, 1e-12);
        EXPECT_NEAR(out[i].y, want[i].y, 1e-12);
    }
    // The same rectangle turned by 30 degrees, given its long direction.
    _FPOINT turned[4];
    for (int i = 0; i < 4; ++i) turned[i] = _FPOINT(rect[i].x + 100, rect[i].y + 50);
    RotatePoints(turned, 4, kPi / 6);
    _FPOINT wantTurned[4];
    for (int i = 0; i < 4; ++i) wantTurned[i] = _FPOINT(want[i].x + 100, want[i].y + 50);
    RotatePoints(wantTurned, 4, kPi / 6);
    ASSERT_EQ(LargestInscribedRect(turned, 4, turned[1].x - turned[2].x, turned[1].y - turned[2].y, out), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out[i].x, wantTurned[i].x, 1e-9);
        EXPECT_NEAR(out[i].y, wantTurned[i].y, 1e-9);
    }
    // A kite needs more shrinking; every corner ends strictly inside.
    const _FPOINT kite[4] = {{0, 0}, {-3, 5}, {0, 12}, {3, 5}};
    ASSERT_EQ(LargestInscribedRect(kite, 4, 0, 1, out), 1);
    const FPointVector ring(kite, kite + 4);
    for (const _FPOINT& c : out) EXPECT_EQ(PointInPolygon(c, ring), 1);
    // Its 12 x 6 box passes at 0.4 of its size.
    EXPECT_NEAR(std::hypot(out[1].x - out[0].x, out[1].y - out[0].y), 0.4 * 6, 1e-9);
    EXPECT_NEAR(std::hypot(out[3].x - out[0].x, out[3].y - out[0].y), 0.4 * 12, 1e-9);
    // Points on one line leave a box without width.
    const _FPOINT line[4] = {{0, 0}, {0, 1}, {0, 3}, {0, 2}};
    EXPECT_EQ(LargestInscribedRect(line, 4, 1, 0, out), 0);
    EXPECT_EQ(LargestInscribedRect(line, 0, 1, 0, out), 0);
}

// The fit lines a rectangle up with the longest source edge and maps it;
// afterwards the map runs from that rectangle to the new target corners.
TEST(QuadBilinearMapTest, FitInscribedRect)
{
    const _FPOINT source[4] = {{0, 0}, {1, 50}, {82, 52}, {80, -1}};
    _FPOINT target[4] = {{139.0, 35.0}, {139.0, 35.1}, {139.2, 35.1}, {139.2, 35.0}};
    const _FPOINT before[4] = {target[0], target[1], target[2], target[3]};
    QuadBilinearMap map;
    ASSERT_EQ(map.FitInscribedRect(source, target), 1);
    // Edge 1-2 (1,50)-(82,52) is the longest: the rectangle's sides follow it.
    const double ex = map.P[3].x - map.P[0].x, ey = map.P[3].y - map.P[0].y;
    EXPECT_NEAR(ex * 2 - ey * 81, 0, 1e-9 * std::hypot(ex, ey) * 81);
    QuadBilinearMap check;
    check.SetCorners(source);
    for (int i = 0; i < 4; ++i) {
        _FPOINT want;
        ASSERT_TRUE(check.MapPoint(map.P[i], before, want));
        EXPECT_NEAR(target[i].x, want.x, 1e-12);
        EXPECT_NEAR(target[i].y, want.y, 1e-12);
        _FPOINT again;
        ASSERT_TRUE(map.MapPoint(map.P[i], target, again));
        EXPECT_NEAR(again.x, target[i].x, 1e-12);
    }
    // A flat source fails and leaves the target alone.
    const _FPOINT flat[4] = {{0, 0}, {1, 0}, {3, 0}, {2, 0}};
    _FPOINT keep[4] = {before[0], before[1], before[2], before[3]};
    EXPECT_EQ(map.FitInscribedRect(flat, keep), 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(keep[i].FPointEqual(before[i]));
}

TEST(SegmentCrossPointTest, Cases)
{
    struct {
        _FPOINT p1, p2, p3, p4;
        int want;
        double x, y;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, 5, 5},    {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, 5, 0},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, 0, 0},       // parallel
        {{0, 0}, {10, 0}, {5, 1}, {5, 9}, 0, 0, 0},        // boxes apart
        {{0, 0}, {10, 10}, {0, 10}, {4, 6}, 0, 0, 0},      // stops short
        {{0, 0}, {10, 10}, {0, 0}, {10, 0}, 0, 0, 0},      // shared start
        {{0, 0}, {10, 10}, {10, 10}, {10, 0}, 0, 0, 0},    // second starts at the first's end
        {{0, 0}, {10, 10}, {0, 10}, {10, 10}, 1, 10, 10},  // shared end
        {{0, 0}, {10, 10}, {10, 0}, {0, 0}, 1, 0, 0},      // second ends at the first's start
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, 1, 5, 0},        // touching
        {{3, 3}, {3, 3}, {0, 0}, {9, 9}, 0, 0, 0},         // degenerate
        {{0, 0}, {10, 0}, {4, 0}, {6, 0}, 0, 0, 0},        // overlapping on one line
    };
    for (const auto& k : cases) {
        _FPOINT out(-1, -1, -1);
        EXPECT_EQ(SegmentCrossPoint(k.p1, k.p2, k.p3, k.p4, out), k.want)
            << k.p1.x << "," << k.p1.y << " " << k.p3.x << "," << k.p3.y;
        if (k.want) {
            EXPECT_DOUBLE_EQ(out.x, k.x);
            EXPECT_DOUBLE_EQ(out.y, k.y);
        }
    }
}

_BPOS Point(uint8_t status, uint8_t kind, _FPOINT p, _FPOINT r)
{
    _BPOS b;
    b.status = status;
    b.kind = kind;
    b.P = p;
    b.R = r;
    b.W = 1;
    return b;
}

// Two oblique lines of known y and two of known x (one of them from the
// first two of three points with the same key), a dead point, ordinary
// control points and an unpaired point.
TEST(GridControlPointsTest, LinesAndCrossings)
{
    std::vector<_BPOS> nrm(1);                              // element 0 unused
    nrm.push_back(Point(1, 1, {5, 5, 0}, {100, 200, 0}));   // 1: copied
    nrm.push_back(Point(1, 4, {0, 10, 0}, {0, 3000, 0}));   // 2: y = 3000
    nrm.push_back(Point(1, 5, {20, 0, 0}, {500, 0, 0}));    // 3: x = 500
    nrm.push_back(Point(1, 4, {40, 12, 0}, {0, 3000, 0}));  // 4: y = 3000
    nrm.push_back(Point(0, 4, {0, 30, 0}, {0, 2000, 0}));   // 5: dead
    nrm.push_back(Point(1, 5, {22, 40, 0}, {500, 0, 0}));   // 6: x = 500
    nrm.push_back(Point(1, 4, {0, 30, 0}, {0, 1000, 0}));   // 7: y = 1000
    nrm.push_back(Point(1, 4, {40, 31, 0}, {0, 1000, 0}));  // 8: y = 1000
    nrm.push_back(Point(1, 4, {10, 50, 0}, {0, 1000, 0}));  // 9: third, dropped
    nrm.push_back(Point(1, 5, {30, 0, 0}, {600, 0, 0}));    // 10: unpaired
    nrm.push_back(Point(1, 7, {1, 2, 3}, {4, 5, 6}));       // 11: other kind, copied
    std::vector<_BPOS> out;
    std::vector<_FPOINT> ends;
    ASSERT_EQ(CollectGridControlPoints(nrm.data(), static_cast<int32_t>(nrm.size()) - 1, out, &ends), 4);
    EXPECT_EQ(out[0].R.x, 100);
    EXPECT_EQ(out[1].kind, 7);
    EXPECT_EQ(out[1].P.z, 3);
    // y = 1000 comes first (ascending key): its line crosses x = 500 first.
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(out[i].status, 1);
        EXPECT_EQ(out[i].kind, 1);
        EXPECT_EQ(out[i].W, 0);
        EXPECT_EQ(out[i].R.x, 500);
        EXPECT_EQ(out[i].P.z, 0);
    }
    EXPECT_EQ(out[2].R.y, 1000);
    EXPECT_EQ(out[3].R.y, 3000);
    _FPOINT want;
    ASSERT_EQ(SegmentCrossPoint(nrm[7].P, nrm[8].P, nrm[3].P, nrm[6].P, want), 1);
    EXPECT_EQ(out[2].P.x, want.x);
    EXPECT_EQ(out[2].P.y, want.y);
    // Line ends: y-lines (1000, 3000), then the x-line, with the indices.
    ASSERT_EQ(ends.size(), 6u);
    const double wantIndex[6] = {7, 8, 2, 4, 3, 6};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ends[i].z, wantIndex[i]);
        EXPECT_EQ(ends[i].x, nrm[static_cast<size_t>(wantIndex[i])].P.x);
    }

    // The fourth point with the key of the dropped third makes a line of it.
    nrm.push_back(Point(1, 4, {40, 20, 0}, {0, 1000, 0}));  // 12
    ASSERT_EQ(CollectGridControlPoints(nrm.data(), static_cast<int32_t>(nrm.size()) - 1, out, &ends), 5);
    EXPECT_EQ(ends.size(), 8u);
    EXPECT_EQ(ends[2].z, 9);
    EXPECT_EQ(ends[3].z, 12);
}

TEST(GridControlPointsTest, PlainLayersAndSharedEnds)
{
    // Without grid-line points: the live points, unchanged, in index order.
    std::vector<_BPOS> nrm(1);
    for (int i = 1; i <= 5; ++i)
        nrm.push_back(Point(i == 3 ? 0 : 1, 1, {double(i), 0, 0}, {0, double(i), 0}));
    std::vector<_BPOS> out(3);
    ASSERT_EQ(CollectGridControlPoints(nrm.data(), 5, out, nullptr), 4);
    const double order[4] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].P.x, order[i]);
    EXPECT_EQ(CollectGridControlPoints(nullptr, 5, out, nullptr), 0);
    EXPECT_TRUE(out.empty());

    // A y-line and an x-line that start at one point give no crossing; lines
    // that end at one point cross there.
    std::vector<_BPOS> shared(1);
    shared.push_back(Point(1, 4, {0, 0, 0}, {0, 10, 0}));
    shared.push_back(Point(1, 4, {10, 10, 0}, {0, 10, 0}));
    shared.push_back(Point(1, 5, {0, 0, 0}, {7, 0, 0}));
    shared.push_back(Point(1, 5, {10, 0, 0}, {7, 0, 0}));
    EXPECT_EQ(CollectGridControlPoints(shared.data(), 4, out, nullptr), 0);
    shared[3].P = _FPOINT(0, 10, 0);
    shared[4].P = _FPOINT(10, 10, 0);
    ASSERT_EQ(CollectGridControlPoints(shared.data(), 4, out, nullptr), 1);
    EXPECT_EQ(out[0].P.x, 10);
    EXPECT_EQ(out[0].P.y, 10);
    EXPECT_EQ(out[0].R.x, 7);
    EXPECT_EQ(out[0].R.y, 10);
}

}  // namespace
