#include "engine/geo/poly_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/geo/testing/lobed_ring.h"
#include "engine/geo/testing/slab_scan_reference.h"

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
    // The box is taken two points at a time: a NaN in either coordinate of
    // the first, an inner, the last of an odd count, or its neighbour fails
    // it just the same.
    std::vector<_FPOINT> star;
    for (int32_t i = 0; i < 41; ++i) {
        const double a = 2 * std::numbers::pi * i / 41, f = i % 2 ? 0.4 : 1.0;
        star.push_back(_FPOINT(100 * f * std::cos(a), 100 * f * std::sin(a)));
    }
    m.SetPlacement(0, 0);
    ASSERT_EQ(m.FindLabelPoint(star.data(), 41, out), 1);
    ASSERT_EQ(m.FindSlabLabelPoint(star.data(), 41, out), 1);
    for (int32_t at : {0, 1, 20, 39, 40}) {
        for (double _FPOINT::*axis : {&_FPOINT::x, &_FPOINT::y}) {
            std::vector<_FPOINT> bad = star;
            bad[static_cast<size_t>(at)].*axis = nan;
            EXPECT_EQ(m.FindLabelPoint(bad.data(), 41, out), 0) << at;
            EXPECT_EQ(m.FindSlabLabelPoint(bad.data(), 41, out), 0) << at;
        }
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

// --- The tuned finders against their plain row-walking form ----------------

struct Shape {
    std::string name;
    std::vector<_FPOINT> points;
    int32_t resolution = 0;  // 0: the table's resolutions
};

std::vector<_FPOINT> Closed(std::vector<_FPOINT> ring)
{
    ring.push_back(ring.front());
    return ring;
}

// Points given on the 8192 grid itself: with the box 0..8192 on both axes
// the grid is the input, so crossings and ties are exactly as designed.
std::vector<_FPOINT> OnGrid(std::vector<_FPOINT> ring)
{
    ring.push_back(_FPOINT(0, 0));
    ring.push_back(_FPOINT(8192, 0));
    ring.push_back(_FPOINT(8192, 8192));
    ring.push_back(_FPOINT(0, 8192));
    return ring;
}

// The random families at a fifth of their size unless KIV_FULL_TESTS is set:
// under the sanitizers the whole set takes minutes, and every constructed
// case below is kept either way.
int RandomShapes(int full) { return std::getenv("KIV_FULL_TESTS") ? full : full / 5; }

std::vector<Shape> ComparisonShapes()
{
    std::vector<Shape> shapes;
    std::mt19937 rng(42);
    auto add = [&](std::string name, std::vector<_FPOINT> pts) { shapes.push_back({std::move(name), pts}); };
    // Coastlines as the bench draws them, holes included as rings of their own.
    std::uniform_int_distribution<int> verts(60, 400);
    for (int i = 0; i < RandomShapes(300); ++i) {
        const double cx = 20000 + 3000.0 * (i % 50), cy = -50000 + 3000.0 * (i / 50);
        add("coast " + std::to_string(i), LobedRing(rng, cx, cy, 1000, verts(rng), 0.6));
        if (i % 2) {
            const int h = i % 3;
            add("hole " + std::to_string(i), LobedRing(rng, cx + 250 * std::cos(2.1 * h),
                                                       cy + 250 * std::sin(2.1 * h), 80, 20 + h * 10, 0.5));
        }
    }
    for (int i = 0; i < 20; ++i)
        add("closed coast " + std::to_string(i), Closed(LobedRing(rng, 0, 0, 1, 120, 0.6)));
    // Random stars, some in very tall or very flat boxes.
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < RandomShapes(150); ++i) {
        const int n = 32 + static_cast<int>(rng() % 200);
        const double sx = i % 5 == 1 ? 1e-6 : (i % 5 == 2 ? 1e6 : 1);
        std::vector<_FPOINT> star;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * std::numbers::pi * (k + 0.8 * unit(rng)) / n;
            const double rad = 0.2 + unit(rng);
            star.push_back(_FPOINT(1000 * sx * rad * std::cos(a), 1000 * rad * std::sin(a)));
        }
        add("star " + std::to_string(i), star);
    }
    // Self-crossing rings of random points, with repeated points thrown in.
    for (int i = 0; i < RandomShapes(100); ++i) {
        std::vector<_FPOINT> ring;
        const int n = 4 + static_cast<int>(rng() % 80);
        for (int k = 0; k < n; ++k) {
            ring.push_back(_FPOINT(std::floor(unit(rng) * 500), std::floor(unit(rng) * 500)));
            if (i % 3 == 0 && k % 7 == 0) ring.push_back(ring.back());
        }
        add("crossing " + std::to_string(i), i % 2 ? ring : OnGrid(ring));
    }
    // Rectilinear combs: horizontal edges, every row equally wide (ties
    // broken by the row nearest the middle, then the leftmost tooth), on
    // the grid and off it.
    for (int i = 0; i < 20; ++i) {
        const int teeth = 2 + i % 6;
        const double tw = 1 + i % 4 * 100;
        std::vector<_FPOINT> comb{{0, 0}, {teeth * 2 * tw, 0}};
        for (int t = teeth - 1; t >= 0; --t) {
            const double x = t * 2 * tw;
            const double deep = i % 2 ? 8192 : 3000 + 500 * (t % 3);
            comb.push_back(_FPOINT(x + tw, deep));
            comb.push_back(_FPOINT(x, deep));
            if (t > 0) {
                comb.push_back(_FPOINT(x, 100));
                comb.push_back(_FPOINT(x - tw, 100));
            }
        }
        for (int k = 0; k < 30; ++k) comb.push_back(_FPOINT(0, 8192.0 * (30 - k) / 31));
        add("comb " + std::to_string(i), comb);
    }
    // Parallelograms and slanted combs: exactly parallel sides, so in
    // binades of different spacing the two edges' increments round apart
    // and the width creeps by units in the last place.
    for (int i = 0; i < RandomShapes(40); ++i) {
        const int32_t dx = 1 + static_cast<int32_t>(rng() % 4000),
                      dy = 3 + static_cast<int32_t>(rng() % 8000);
        const double x0 = static_cast<double>(rng() % 3000);
        const double w = 1 + static_cast<double>(rng() % (i % 2 ? 4 : 2000));
        std::vector<_FPOINT> p;
        for (int k = 0; k <= 16; ++k) p.push_back(_FPOINT(x0 + w + dx * k / 16.0, dy * k / 16.0));
        for (int k = 16; k >= 0; --k) p.push_back(_FPOINT(x0 + dx * k / 16.0, dy * k / 16.0));
        // Second tooth, equally wide, for pairs that tie exactly.
        p.push_back(_FPOINT(x0 - 2 * w, 0));
        p.push_back(_FPOINT(x0 - 2 * w + dx, dy));
        p.push_back(_FPOINT(x0 - 3 * w + dx, dy));
        p.push_back(_FPOINT(x0 - 3 * w, 0));
        add("slanted " + std::to_string(i), OnGrid(p));
        add("slanted off grid " + std::to_string(i), p);
    }
    // Ribbons of exactly parallel sides in binades of different spacing:
    // the width creeps by a fraction of its last place per row, so the
    // widest rows of a slab are a plateau at one end, and the row walk
    // keeps the plateau's row nearest the slab's middle.
    for (int32_t dx : {3, 7, 13, 29, 61}) {
        for (int32_t w : {4100, 5000, 2100}) {
            std::vector<_FPOINT> left, right;
            for (int32_t k = 0; k <= 40; ++k) {
                const double xl = 100 + (k % 2 ? dx : 0);
                left.push_back(_FPOINT(xl, 200.0 * k));
                right.push_back(_FPOINT(xl + w, 200.0 * k));
            }
            std::vector<_FPOINT> ribbon = left;
            ribbon.push_back(_FPOINT(0, 8192));
            ribbon.push_back(_FPOINT(8192, 8192));
            ribbon.insert(ribbon.end(), right.rbegin(), right.rend());
            add("ribbon " + std::to_string(dx) + " " + std::to_string(w), ribbon);
        }
    }
    // Two teeth as wide at their widest, the left one at the bottom row of
    // each slab and the right one at the top, equally far from the middle
    // (slabs of an odd height): the row walk meets the top row first.
    for (int32_t h : {3, 5, 9, 101}) {
        const int32_t l = 1000, g = 2000, r = g + l + h - 1;
        std::vector<_FPOINT> teeth{{0, 8192}, {0, 0}};
        for (int32_t k = 0; k < 20; ++k) {
            teeth.push_back(_FPOINT(l, k * h));
            teeth.push_back(_FPOINT(l + h, (k + 1) * h));
        }
        teeth.push_back(_FPOINT(l, 20 * h));
        teeth.push_back(_FPOINT(l, 8000));
        teeth.push_back(_FPOINT(g, 8000));
        teeth.push_back(_FPOINT(g, 0));
        for (int32_t k = 0; k < 20; ++k) {
            teeth.push_back(_FPOINT(r, k * h));
            teeth.push_back(_FPOINT(r - h, (k + 1) * h));
        }
        teeth.push_back(_FPOINT(8192, 8192));
        add("teeth " + std::to_string(h), teeth);
    }
    // On the finest grid, edges whose dxdy has its last bit at half the
    // spacing of the doubles around x: x enters [2^25, 2^26) as an odd
    // multiple of its spacing, and the next addition is a tie, which rounds
    // to even by the parity of x, not of the increment.
    for (int32_t a : {1, 3}) {
        for (int32_t dx = (1 << 27) + 1; dx < (1 << 27) + 12; dx += 2) {
            const double x0 = (1 << 25) - a, bottom = 1 << 28;
            std::vector<_FPOINT> tie{{0, bottom}};
            for (int32_t k = 40; k >= 0; --k) tie.push_back(_FPOINT(0, 3 * k));
            tie.push_back(_FPOINT(x0, 0));
            tie.push_back(_FPOINT(x0 + dx, bottom));
            tie.push_back(_FPOINT(bottom, bottom));
            shapes.push_back({"tie " + std::to_string(a) + " " + std::to_string(dx), tie, 1 << 28});
        }
    }
    // Slivers narrower than a grid unit: the 8192 grid fails, 32768 may not.
    for (double eps : {1e-3, 1e-4, 5e-5, 1e-6}) {
        std::vector<_FPOINT> s;
        for (int k = 0; k <= 20; ++k) s.push_back(_FPOINT(k / 20.0, k / 20.0));
        for (int k = 20; k >= 0; --k) s.push_back(_FPOINT(k / 20.0 * (1 - eps), k / 20.0));
        add("sliver " + std::to_string(eps), s);
    }
    // Boxes of every aspect with a notch, and a closed one.
    for (double h : {1e-9, 1e-3, 1.0, 1e3, 1e9}) {
        std::vector<_FPOINT> box{{0, 0}, {1, 0}, {1, h}, {0.6, h}, {0.5, h / 2}, {0.4, h}, {0, h}};
        for (int k = 1; k < 30; ++k) box.push_back(_FPOINT(0, h * (30 - k) / 30));
        add("box " + std::to_string(h), box);
        add("closed box " + std::to_string(h), Closed(box));
    }
    // Many slabs without a run: fine spikes above a wide body.
    for (int i = 0; i < 10; ++i) {
        std::vector<_FPOINT> spikes;
        const int n = 40 + 10 * i;
        for (int k = 0; k < n; ++k) {
            spikes.push_back(_FPOINT(10.0 * k, 1000));
            spikes.push_back(_FPOINT(10.0 * k + 0.01 * (1 + i), 3.0 * k + 7 * (k % 5)));
            spikes.push_back(_FPOINT(10.0 * k + 0.02 * (1 + i), 1000));
        }
        spikes.push_back(_FPOINT(10.0 * n, 1000));
        spikes.push_back(_FPOINT(10.0 * n, 2000));
        spikes.push_back(_FPOINT(0, 2000));
        add("spikes " + std::to_string(i), spikes);
    }
    return shapes;
}

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

TEST(PolyMaskLabel, SlabAndLabelFindersMatchTheRowWalkToTheBit)
{
    // One object for all shapes, as the layer uses it: working state left
    // by a larger polygon must not leak into the next one.
    PolyMask slab;
    PolyMask label;
    int found = 0, runs = 0;
    for (const Shape& s : ComparisonShapes()) {
        const int32_t n = static_cast<int32_t>(s.points.size());
        const std::vector<int32_t> resolutions =
            s.resolution ? std::vector<int32_t>{s.resolution} : std::vector<int32_t>{0, 1000, 65536};
        for (int32_t resolution : resolutions) {
            _FPOINT want(-1, -1, 3), got(-1, -1, 3);
            const int32_t rw = slabref::FindSlabLabelPoint(s.points.data(), n, want, resolution);
            const int32_t rg = slab.FindSlabLabelPoint(s.points.data(), n, got, resolution);
            ASSERT_EQ(rg, rw) << s.name << " at " << resolution;
            found += rg;
            ++runs;
            if (rw) {
                ASSERT_TRUE(SameBits(got.x, want.x) && SameBits(got.y, want.y) && got.z == 3)
                    << s.name << " at " << resolution << ": " << got.x << "," << got.y << " against "
                    << want.x << "," << want.y;
            }
            _FPOINT wantL(-1, -1), gotL(-1, -1);
            const int32_t lw = slabref::FindLabelPoint(label, s.points.data(), n, wantL, resolution);
            const int32_t lg = label.FindLabelPoint(s.points.data(), n, gotL, resolution);
            ASSERT_EQ(lg, lw) << s.name << " at " << resolution;
            if (lw) {
                ASSERT_TRUE(SameBits(gotL.x, wantL.x) && SameBits(gotL.y, wantL.y))
                    << s.name << " at " << resolution;
            }
        }
    }
    // The table is not vacuous: most shapes have a point.
    EXPECT_GT(found, runs / 2) << found << " of " << runs;
}

}  // namespace
