#include "engine/geo/poly_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

struct GridPolygon {
    std::vector<POINT> points;
    std::vector<uint8_t> flags;

    void AddRing(std::initializer_list<POINT> ring)
    {
        if (!points.empty()) {
            points.push_back(POINT{0, 0});
            flags.push_back(1);
        }
        for (const POINT& p : ring) {
            points.push_back(p);
            flags.push_back(0);
        }
    }
    void AddRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        AddRing({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    int32_t Count() const { return static_cast<int32_t>(points.size()); }
};

TEST(IndexQuickSort, SortsThroughCallbacksLikeStdSort)
{
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 5, 17, 64, 1000, 5000}) {
        for (int range : {2, 10, 1000000}) {
            std::vector<int> v(static_cast<size_t>(n));
            for (int& x : v) x = static_cast<int>(rng() % static_cast<unsigned>(range));
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            IndexQuickSort(
                n, [&](int32_t i, int32_t j) { return v[i] > v[j] ? 1 : (v[i] < v[j] ? -1 : 0); },
                [&](int32_t i, int32_t j) { std::swap(v[i], v[j]); });
            EXPECT_EQ(v, expected) << "n=" << n << " range=" << range;
        }
    }
}

TEST(IndexQuickSort, SortedAndReversedInputsStayWithinTheStack)
{
    for (bool reversed : {false, true}) {
        std::vector<int> v(100000);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = reversed ? static_cast<int>(v.size() - i) : static_cast<int>(i);
        IndexQuickSort(
            static_cast<int32_t>(v.size()),
            [&](int32_t i, int32_t j) { return v[i] > v[j] ? 1 : (v[i] < v[j] ? -1 : 0); },
            [&](int32_t i, int32_t j) { std::swap(v[i], v[j]); });
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

TEST(PolyMaskLabel, FewerThanThreePointsFail)
{
    PolyMask m;
    const POINT pts[] = {{0, 0}, {10, 10}};
    _FPOINT out;
    EXPECT_EQ(m.LabelPointOnGrid(pts, nullptr, 2, out), 0);
    EXPECT_EQ(m.LabelPointOnGrid(nullptr, nullptr, 5, out), 0);
    const _FPOINT fp[] = {{0, 0}, {1, 1}};
    EXPECT_EQ(m.FindLabelPoint(fp, 2, out), 0);
    EXPECT_EQ(m.FindSlabLabelPoint(fp, 2, out), 0);
}

TEST(PolyMaskLabel, HoleNeverReceivesThePoint)
{
    // A square with a large square hole: the even-odd rule must put the
    // point in the frame, never in the hole.
    GridPolygon g;
    g.AddRect(0, 0, 100, 100);
    g.AddRect(10, 10, 90, 90);
    for (int32_t code : {0, 2, 5, 8}) {
        PolyMask m;
        m.SetPlacement(code, 0);
        _FPOINT out(0, 0, 7);
        ASSERT_EQ(m.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
        EXPECT_TRUE(out.x >= 0 && out.x <= 100 && out.y >= 0 && out.y <= 100);
        EXPECT_FALSE(out.x > 10 && out.x < 90 && out.y > 10 && out.y < 90)
            << "code " << code << " gave " << out.x << "," << out.y;
        EXPECT_EQ(out.z, 7);
    }
}

TEST(PolyMaskLabel, TwoRunsWithoutPlacementTakeTheSecond)
{
    // Rows 0 and 1 each give the run 0..3; by score the first would win.
    GridPolygon g;
    g.AddRect(0, 0, 3, 2);
    PolyMask m;
    _FPOINT out;
    ASSERT_EQ(m.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
    EXPECT_DOUBLE_EQ(out.x, 1.5);
    EXPECT_DOUBLE_EQ(out.y, 1);
}

TEST(PolyMaskLabel, WideShapesAreScannedTransposedWithMirroredCode)
{
    // 300 x 100: scanned by columns; code 2 then acts as code 6 (middle
    // band, shifted right by an eighth of the run), and the result is
    // exchanged back. Unmirrored code 2 would give (210, 50).
    GridPolygon g;
    g.AddRect(0, 0, 300, 100);
    PolyMask m;
    m.SetPlacement(2, 0);
    _FPOINT out;
    ASSERT_EQ(m.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
    EXPECT_DOUBLE_EQ(out.x, 150);
    EXPECT_DOUBLE_EQ(out.y, 62.5);
    EXPECT_EQ(m.Placement(), 2);
}

TEST(PolyMaskLabel, PlacementBandsAndColumns)
{
    // 100 x 200 rectangle as two rings' worth of flags (no convex
    // shortcut): rows 0..199, one run 0..100 each.
    GridPolygon g;
    g.AddRect(0, 0, 100, 200);
    struct Case {
        int32_t code;
        double x;
        double y;
    };
    const Case cases[] = {
        {1, 37.5, 140}, {2, 50, 140},  {3, 62.5, 140}, {4, 37.5, 100}, {5, 50, 100},
        {6, 62.5, 100}, {7, 37.5, 60}, {8, 50, 60},    {9, 62.5, 60},
    };
    for (const Case& c : cases) {
        PolyMask m;
        m.SetPlacement(c.code, 0);
        _FPOINT out;
        ASSERT_EQ(m.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
        EXPECT_DOUBLE_EQ(out.x, c.x) << "code " << c.code;
        EXPECT_DOUBLE_EQ(out.y, c.y) << "code " << c.code;
    }
}

TEST(PolyMaskLabel, LevelStrideSkipsAlternateRuns)
{
    // Seven separate teeth make 14 active edges on every row; level 1
    // gives a stride of 14 / 6 = 2, so only runs 1, 3 and 5 compete. Tooth
    // 0 is the widest, tooth 3 the widest of those considered.
    const int32_t widths[] = {50, 10, 10, 40, 10, 10, 10};
    GridPolygon g;
    int32_t x = 0;
    double centre3 = 0;
    for (int k = 0; k < 7; ++k) {
        g.AddRect(x, 0, x + widths[k], 100);
        if (k == 3) centre3 = x + widths[k] / 2.0;
        x += widths[k] + 1;
    }
    PolyMask m;
    m.SetPlacement(0, 1);
    _FPOINT out;
    ASSERT_EQ(m.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
    EXPECT_DOUBLE_EQ(out.x, centre3);
    EXPECT_DOUBLE_EQ(out.y, 49);

    PolyMask plain;
    ASSERT_EQ(plain.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
    EXPECT_DOUBLE_EQ(out.x, 25);
}

TEST(PolyMaskLabel, ScanStopsAfterTheRowPassingTenThousandSpans)
{
    // 100 runs a row: the span count passes 10 000 on row 100, so with
    // code 5 the middle span is run 50 of row 50 (row 1000 without the
    // limit).
    GridPolygon g;
    for (int32_t i = 0; i < 100; ++i) g.AddRect(10 * i, 0, 10 * i + 5, 2000);
    PolyMask m;
    m.SetPlacement(5, 0);
    _FPOINT out;
    ASSERT_EQ(m.LabelPointOnGrid(g.points.data(), g.flags.data(), g.Count(), out), 1);
    EXPECT_DOUBLE_EQ(out.x, 502.5);
    EXPECT_DOUBLE_EQ(out.y, 50);
}

std::vector<POINT> ArcWithChord(int32_t arcPoints)
{
    // A convex ring: an arc of a circle with its points crowded on one side
    // plus the two ends of a chord, so the mean lies off the scan's choice.
    std::vector<POINT> pts;
    for (int32_t i = 0; i < arcPoints; ++i) {
        const double a = std::numbers::pi * (0.1 + 0.3 * i / (arcPoints - 1));
        pts.push_back(POINT{static_cast<int32_t>(std::lround(1000 * std::cos(a))),
                            static_cast<int32_t>(std::lround(1000 * std::sin(a)))});
    }
    pts.push_back(POINT{-1000, 0});
    pts.push_back(POINT{1000, 0});
    return pts;
}

TEST(PolyMaskLabel, ConvexShortcutUpToThirtyOnePoints)
{
    for (int32_t n : {31, 32}) {
        const std::vector<POINT> pts = ArcWithChord(n - 2);
        double mx = 0, my = 0;
        for (const POINT& p : pts) {
            mx += p.x;
            my += p.y;
        }
        mx /= n;
        my /= n;
        PolyMask m;
        _FPOINT out;
        ASSERT_EQ(m.LabelPointOnGrid(pts.data(), nullptr, n, out), 1);
        if (n == 31) {
            EXPECT_DOUBLE_EQ(out.x, mx);
            EXPECT_DOUBLE_EQ(out.y, my);
        } else {
            EXPECT_FALSE(out.x == mx && out.y == my);
        }
    }
}

TEST(PolyMaskLabel, SlabFinderAveragesAClosedTriangle)
{
    const _FPOINT tri[] = {{0, 0}, {6, 0}, {0, 3}, {0, 0}};
    PolyMask m;
    _FPOINT out(9, 9, 5);
    ASSERT_EQ(m.FindSlabLabelPoint(tri, 4, out), 1);
    EXPECT_DOUBLE_EQ(out.x, 2);
    EXPECT_DOUBLE_EQ(out.y, 1);
    EXPECT_EQ(out.z, 5);
}

TEST(PolyMaskLabel, FinerGridIsTriedWhenTheFirstHasNoRun)
{
    // A sliver one ten-thousandth of its box wide has no run a grid unit
    // wide on the 8192 grid but has on the 32768 grid; four times thinner
    // fails on both and the finder gives up.
    PolyMask m;
    m.SetPlacement(5, 0);
    const double eps = 1e-4;
    const _FPOINT sliver[] = {{0, 0}, {1, 1}, {1 - eps, 1}};
    _FPOINT out;
    ASSERT_EQ(m.FindLabelPoint(sliver, 3, out, 0), 1);
    EXPECT_GT(out.y, 0);
    EXPECT_LT(out.y, 1);
    EXPECT_LE(out.x, out.y + 1e-9);
    EXPECT_GE(out.x, out.y * (1 - eps) - 1e-4);
    EXPECT_EQ(m.FindLabelPoint(sliver, 3, out, 8192), 1);
    EXPECT_EQ(m.FindLabelPoint(sliver, 3, out, 65536), 1);

    const _FPOINT thinner[] = {{0, 0}, {1, 1}, {1 - 1e-6, 1}};
    EXPECT_EQ(m.FindLabelPoint(thinner, 3, out, 0), 0);
}

TEST(PolyMaskLabel, DegenerateInputFails)
{
    PolyMask m;
    _FPOINT out;
    const double nan = std::nan("");
    const _FPOINT flatX[] = {{0, 0}, {0, 5}, {0, 9}, {0, 2}};
    const _FPOINT flatY[] = {{0, 3}, {5, 3}, {9, 3}};
    const _FPOINT withNan[] = {{0, 0}, {5, nan}, {5, 5}, {0, 5}};
    const _FPOINT repeated[] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    // A triangle a few denormals wide (from a damaged layer file): the grid
    // scale overflows to infinity.
    const _FPOINT tiny[] = {{2.1219957904712067e-314, 0},
                            {0, 5.3114652946463512e-315},
                            {5.3049894774131808e-315, 5.3166459484328875e-315}};
    for (int32_t code : {0, 5}) {
        m.SetPlacement(code, 0);
        _FPOINT at{-1, -1};
        if (m.FindLabelPoint(tiny, 3, at)) {
            EXPECT_TRUE(at.x >= 0 && at.x <= 2.2e-314 && at.y >= 0 && at.y <= 5.4e-315)
                << at.x << " " << at.y;
        }
    }
    for (int32_t code : {0, 5}) {
        m.SetPlacement(code, 0);
        EXPECT_EQ(m.FindLabelPoint(flatX, 4, out), 0);
        EXPECT_EQ(m.FindLabelPoint(flatY, 3, out), 0);
        EXPECT_EQ(m.FindLabelPoint(withNan, 4, out), 0);
        EXPECT_EQ(m.FindLabelPoint(repeated, 4, out), 0);
        EXPECT_EQ(m.FindSlabLabelPoint(withNan, 4, out), 0);
    }
    // A setting of 0 would never grow the grid.
    PolyMask zero(0);
    EXPECT_EQ(zero.GridResolution(), PolyMask::kDefaultGridResolution);
}

TEST(PolyMaskLabel, FindLabelPointMapsBackToUnits)
{
    // A U shape in metres far from the origin: the point is in one arm.
    const _FPOINT u[] = {{500000, 4000000}, {500300, 4000000}, {500300, 4000300}, {500200, 4000300},
                         {500200, 4000100}, {500100, 4000100}, {500100, 4000300}, {500000, 4000300}};
    PolyMask m;
    _FPOINT out;
    ASSERT_EQ(m.FindLabelPoint(u, 8, out), 1);
    const bool inBase = out.y >= 4000000 && out.y <= 4000100;
    const bool inArm = (out.x <= 500100 || out.x >= 500200) && out.y <= 4000300;
    EXPECT_TRUE(out.x >= 500000 && out.x <= 500300 && (inBase || inArm));
    EXPECT_FALSE(out.x > 500100 && out.x < 500200 && out.y > 4000100);
}

}  // namespace
